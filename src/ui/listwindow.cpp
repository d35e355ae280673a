#include "ui/listwindow.h"

#include "data/dberror.h"
#include "ui/datagrid.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QDialog>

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

} // namespace listwindow
