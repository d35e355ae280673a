/*
 * Turns a dataset into a read-only, row-selecting list view and keeps three things in step: the
 * view's selection, the dataset's current record (recNo) and the model's row marker. Selection
 * changes flow from the view to the dataset through the currentRowChanged handler. Reloads flow
 * the other way: the model is reset, then showCurrent puts the selection back on recNo. Rows are
 * recognised by their KOD field, which topKey and showRowsAt use to keep the same row at the top
 * across a reload.
 */
#include "ui/datagrid.h"

#include <QHeaderView>
#include <QKeyEvent>

void setUpListGrid(QTableView &view, const QList<DataSetModel::Column> &columns, const QString &accessibleName)
{
    view.setAccessibleName(accessibleName);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setWordWrap(false);
    // Rows are one text line plus 6 pixels, so a 13-pixel font gives 19-pixel rows.
    view.verticalHeader()->setDefaultSectionSize(view.fontMetrics().height() + 6);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setFixedWidth(18);
    view.horizontalHeader()->setSectionsClickable(true);
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].width > 0)
            view.setColumnWidth(i, columns[i].width);
}

DataGrid::DataGrid(DataSet &ds, QList<DataSetModel::Column> columns, const QString &accessibleName, QWidget *parent)
    : QTableView(parent), m_model(new DataSetModel(ds, std::move(columns), this))
{
    setModel(m_model);
    setUpListGrid(*this, m_model->columns(), accessibleName);
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex &idx) {
        if (idx.isValid())
            emit openRow();
    });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &cur) {
        // An invalid current index has row -1; the dataset's record is then left as it is.
        if (cur.row() < 0)
            return;
        dataSet().setRecNo(cur.row());
        m_model->setCurrentRow(cur.row());
        emit rowChanged(cur.row());
    });
}

void DataGrid::showRows()
{
    m_model->reload();
    showCurrent(true);
}

void DataGrid::showRowsAt(const QVariant &topKey)
{
    m_model->reload();
    const int top = topKey.isValid() ? dataSet().find(QStringLiteral("KOD"), topKey) : -1;
    if (top < 0) {
        showCurrent(true);
        return;
    }
    // The selection goes first because selecting may scroll the view; the scroll after it decides
    // which row stands at the top.
    showCurrent(false);
    scrollTo(m_model->index(top, 0), QAbstractItemView::PositionAtTop);
}

QVariant DataGrid::topKey() const
{
    const int row = rowAt(0);
    return row < 0 ? QVariant() : dataSet().value(row, QStringLiteral("KOD"));
}

void DataGrid::rowsAppended(int rowsBefore, const QVariant &topBefore)
{
    if (!dataSet().indexName().isEmpty()) {
        // In a column sort the new rows fall among the old ones: the same top row, the same current row.
        showRowsAt(topBefore);
        return;
    }
    m_model->rowsAppended();
    if (rowsBefore == 0 || !currentIndex().isValid())
        showCurrent(false);
}

void DataGrid::showCurrent(bool scroll)
{
    const int rec = dataSet().recNo();
    if (rec < 0 || dataSet().rowCount() == 0)
        return;
    const QModelIndex idx = m_model->index(rec, 0);
    selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (scroll)
        scrollTo(idx);
}

void DataGrid::keyPressEvent(QKeyEvent *event)
{
    // Enter on an empty list falls through to the base class, so openRow never fires without rows.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && dataSet().rowCount() > 0) {
        emit openRow();
        return;
    }
    QTableView::keyPressEvent(event);
}
