/*
 * Gives list windows one way of reading, editing and reopening a dataset shown in a DataGrid, with
 * every DbError caught and shown through Messages rather than leaving the window. TListWindow
 * keeps the single grid that makeGrid creates; listData, the pick bar, the current key and
 * refreshes all go through it, so makeGrid must run before any of them.
 */
#include "ui/listwindow.h"

#include "data/dberror.h"
#include "ui/datagrid.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

namespace listwindow {

bool read(DataGrid *grid, const std::function<void()> &step)
{
    bool ok = true;
    try {
        ui::BusyCursor busy;
        step();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        ok = false;
    }
    // Reached after a failure too, so the grid matches whatever the dataset holds after the step.
    grid->showRows();
    return ok;
}

bool refresh(DataGrid *grid)
{
    return read(grid, [grid] { grid->dataSet().refresh(); });
}

bool edit(QDialog &editor, const std::function<void()> &load, DataGrid *grid)
{
    try {
        load();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return false;
    }
    ModalRunner::exec(&editor);
    // The grid is reloaded whatever result the editor returned.
    grid->showRows();
    return true;
}

bool reopenAt(DataSet &ds, const QVariant &key)
{
    ds.refresh();
    return ds.locate(QStringLiteral("KOD"), key);
}

QString saveFailedText(const DbError &e)
{
    if (e.elsewhere())
        return e.text();
    return QStringLiteral("Введены неверные значения!\n\n") + e.text();
}

QStringList fillChoices(QComboBox *combo, const QVector<QVariantList> &rows)
{
    combo->clear();
    combo->addItem(QStringLiteral("Все"));
    QStringList keys;
    for (const QVariantList &r : rows) {
        combo->addItem(r[1].toString());
        // Column 0 of each row is its key and column 1 its name; keys[i] belongs to combo item i +
        // 1, item 0 being Все.
        keys << r[0].toString();
    }
    return keys;
}

bool editByKey(DataSet &ds, int kod, const std::function<void()> &open, const std::function<void()> &run)
{
    try {
        open();
        // A missing row returns false without a message, and run is not called.
        if (!ds.locate(QStringLiteral("KOD"), kod))
            return false;
        run();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return false;
    }
    return true;
}

} // namespace listwindow

TListWindow::TListWindow(const QString &caption, QWidget *parent) : TRowsWindow(caption, parent)
{
}

DataGrid *TListWindow::makeGrid(DataSet &ds, const QList<DataSetModel::Column> &columns, const QString &name)
{
    m_grid = new DataGrid(ds, columns, name, this);
    return m_grid;
}

DataSet &TListWindow::listData() const
{
    return m_grid->dataSet();
}

PickBar *TListWindow::makePickBar()
{
    // An empty list hands over an empty row.
    DataSet *ds = &listData();
    // The lambda keeps a pointer to the dataset, so it reads the current row at the moment of the
    // pick.
    return TRowsWindow::makePickBar([ds] { return pick::currentRow(*ds); });
}

void TListWindow::connectOpenRow(std::function<void()> edit)
{
    connect(m_grid, &DataGrid::openRow, this, std::move(edit));
}

void TListWindow::showList()
{
    m_grid->showRows();
}

void TListWindow::refreshList()
{
    listwindow::refresh(m_grid);
}

std::optional<int> TListWindow::run(const std::function<void()> &open)
{
    try {
        open();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return std::nullopt;
    }
    // The list is shown only after a successful read; on a DbError the window is never executed.
    showList();
    return ModalRunner::exec(this);
}

bool TListWindow::listIsEmpty() const
{
    return listData().isEmpty();
}

QVariant TListWindow::currentRowKey() const
{
    return listIsEmpty() ? QVariant() : listData().field(QStringLiteral("KOD"));
}

void TListWindow::rereadAfterDeletion()
{
    listwindow::refresh(m_grid);
}
