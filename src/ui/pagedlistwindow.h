#pragma once
#include "ui/pagedlist.h"
#include "ui/rowswindow.h"

#include <functional>
#include <optional>

class RecordEditor;

// A list window over a PagedList (a window over its query, for a list that may be large), with the buttons and
// the pick bar of every list window (TRowsWindow), all on the current row by key. The window makes its list with
// makeList, lays out the buttons, connects its handlers with connectRows and reads its query with PagedList::read.
class TPagedListWindow : public TRowsWindow {
    Q_OBJECT
public:
    TPagedListWindow(const QString &caption, QWidget *parent);

    // Scrolls the current row into view.
    void showList();
    // "Обновить данные": the same query again; rows added or changed meanwhile appear, the current row stays (by key).
    void refreshList() override;
    // Makes the row with this key current; false when the list does not hold it (its filter leaves it out).
    bool standOnKey(const QVariant &key);

    // Reads the list with `open` (a failure is shown and the window is not shown: no result), then shows the
    // window modally and returns its result.
    std::optional<int> run(const std::function<bool()> &open);

protected:
    PagedList *makeList(DataSet &definition, const QList<DataSetModel::Column> &columns, const QString &name);
    PagedList *pagedList() const { return m_list; }
    // The pick bar handing over the current row as `rowByKey` reads it (may throw DbError: shown, nothing handed).
    PickBar *makePickBar(std::function<pick::Row(const QVariant &key)> rowByKey);

    // Prepares the editor with `load` (a DbError is shown and the editor is not opened), runs it modally and, when
    // it saved, reads the list again standing on the saved row (by key; on the row number when the filter leaves the
    // saved row out). False when load failed.
    bool runEditor(RecordEditor &editor, const std::function<void()> &load);

    QVariant currentRowKey() const override;
    void connectOpenRow(std::function<void()> edit) override;
    void rereadAfterDeletion() override;

private:
    PagedList *m_list = nullptr;
};
