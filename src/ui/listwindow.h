#pragma once
#include <QVariant>
#include <functional>

class DataGrid;
class DbError;
class DataSet;
class QDialog;

// The one shape of every list window over a dataset: read the list, show it, open an editor, come back to the
// saved row. A database failure is shown through Messages and the window stays usable with the rows it has.
namespace listwindow {

// Runs a reading step on the grid's dataset (reopen with new parameters, refresh) under a busy cursor; a
// DbError is shown. The grid shows the dataset's rows afterwards in either case. False when the step failed.
bool read(DataGrid *grid, const std::function<void()> &step);
// "Обновить данные": the same parameters again, keeping the sort and the current row by key.
bool refresh(DataGrid *grid);
// Prepares an editor with load (which may throw DbError: shown, the editor is not opened), runs it modally
// and shows the grid's rows again (a saving editor has reopened the list on the saved row, see reopenAt).
// False when load failed.
bool edit(QDialog &editor, const std::function<void()> &load, DataGrid *grid);
// After a save: reopens the dataset with its parameters and makes the row with this key current. False when the
// row is not in the list (the filter leaves it out). Throws DbError.
bool reopenAt(DataSet &ds, const QVariant &key);

// The message of a save that failed: "Введены неверные значения!" with the database's reason, or the reason alone
// when another workstation caused it (the operator's input is not at fault then).
QString saveFailedText(const DbError &e);

} // namespace listwindow
