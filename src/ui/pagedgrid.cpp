/*
 * Enter or a double click on a valid row raises openRow. currentKey reads the current row's value
 * of the query's key field through the model. setCurrentRow clamps the wanted row into the model's
 * rows and keeps the current column.
 */
#include "ui/pagedgrid.h"

#include "ui/datagrid.h"

#include <QKeyEvent>
#include <algorithm>

PagedGrid::PagedGrid(PagedListModel *model, const QString &accessibleName, QWidget *parent)
    : QTableView(parent), m_model(model)
{
    setModel(m_model);
    // Fixed row heights among them: the view asks only for the pages on screen.
    setUpListGrid(*this, m_model->columns(), accessibleName);
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex &idx) {
        if (idx.isValid())
            emit openRow();
    });
}

QVariant PagedGrid::currentValue(const QString &field) const
{
    const int row = currentIndex().row();
    return row < 0 ? QVariant() : m_model->value(row, field);
}

QVariant PagedGrid::currentKey() const
{
    return currentValue(m_model->query().keyField);
}

void PagedGrid::setCurrentRow(int row)
{
    const int rows = m_model->rowCount();
    if (rows == 0) {
        setCurrentIndex(QModelIndex());
        return;
    }
    // For example, with 10 rows, a request for row 15 lands on row 9. With no current column (-1),
    // column 0 is used.
    const QModelIndex idx = m_model->index(std::clamp(row, 0, rows - 1), std::max(currentIndex().column(), 0));
    setCurrentIndex(idx);
    scrollTo(idx);
}

void PagedGrid::keyPressEvent(QKeyEvent *event)
{
    // Enter with no current row falls through to the base class's key handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        emit openRow();
        return;
    }
    QTableView::keyPressEvent(event);
}
