#include "ui/datagrid.h"

#include <QHeaderView>
#include <QKeyEvent>

DataGrid::DataGrid(DataSet &ds, QList<DataSetModel::Column> columns, const QString &accessibleName, QWidget *parent)
    : QTableView(parent), m_model(new DataSetModel(ds, std::move(columns), this))
{
    setAccessibleName(accessibleName);
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setFixedWidth(18);
    horizontalHeader()->setSectionsClickable(true);
    for (int i = 0; i < m_model->columns().size(); ++i)
        if (m_model->columns()[i].width > 0)
            setColumnWidth(i, m_model->columns()[i].width);
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex &idx) {
        if (idx.isValid())
            emit openRow();
    });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &cur) {
        if (cur.row() < 0)
            return;
        dataSet().setRecNo(cur.row());
        m_model->setCurrentRow(cur.row());
        emit rowChanged(cur.row());
    });
}

void DataGrid::showRows()
{
    const int rec = dataSet().recNo();
    m_model->reload();
    if (rec >= 0 && dataSet().rowCount() > 0) {
        const QModelIndex idx = m_model->index(rec, 0);
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(idx);
    }
}

void DataGrid::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && dataSet().rowCount() > 0) {
        emit openRow();
        return;
    }
    QTableView::keyPressEvent(event);
}
