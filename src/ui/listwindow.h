#pragma once
#include "ui/datasetmodel.h"
#include "ui/rowswindow.h"

#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

class DataGrid;
class DbError;
class QComboBox;
class DataSet;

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

// A filter drop-down: "Все" first, then the name of every row (its key, its name). Returns the keys as text,
// parallel to the names after "Все".
QStringList fillChoices(QComboBox *combo, const QVector<QVariantList> &rows);

// Opens one row's editor from another window, without the list: `open` reads the list, the row with this key is
// made current and `run` shows its editor. A DbError is shown. False when the row is not there or reading failed.
bool editByKey(DataSet &ds, int kod, const std::function<void()> &open, const std::function<void()> &run);

} // namespace listwindow

// A list window: a grid over one dataset with "Добавить", "Редактировать", "Удалить" (and, where the window has
// them, "Обновить данные" and the pick bar of a catalogue that another window picks from). A window makes its grid
// with makeGrid, lays out the buttons, and connects its own add, edit and delete handlers with connectRows.
class TListWindow : public TRowsWindow {
    Q_OBJECT
public:
    TListWindow(const QString &caption, QWidget *parent);

    // Shows the dataset's rows in the grid and selects its current row.
    void showList();
    // "Обновить данные": the same filter again; rows added or changed meanwhile appear, the current row stays.
    void refreshList() override;

    // Reads the list with `open` (a DbError is shown and the window is not shown: no result), then shows the
    // window modally and returns its result.
    std::optional<int> run(const std::function<void()> &open);

protected:
    // The window's grid over ds, named for screen readers; everything the window does acts on it.
    DataGrid *makeGrid(DataSet &ds, const QList<DataSetModel::Column> &columns, const QString &name);
    DataGrid *listGrid() const { return m_grid; }
    DataSet &listData() const;
    // The pick bar handing over the current row of the grid's dataset.
    PickBar *makePickBar();

    // Adding a row needs the change right; then the editor prepared with `load` (its new row), see listwindow::edit.
    template <class Editor>
    void addWith(bool allowed, void (Editor::*load)())
    {
        if (!mayChange(allowed))
            return;
        Editor editor(this);
        listwindow::edit(editor, [&] { (editor.*load)(); }, m_grid);
    }
    // The editor on the current row (none without rows), prepared with `load`.
    template <class Editor>
    void editWith(void (Editor::*load)())
    {
        if (listIsEmpty())
            return;
        Editor editor(this);
        listwindow::edit(editor, [&] { (editor.*load)(); }, m_grid);
    }

    QVariant currentRowKey() const override;
    void connectOpenRow(std::function<void()> edit) override;
    void rereadAfterDeletion() override;

private:
    bool listIsEmpty() const;
    DataGrid *m_grid = nullptr;
};
