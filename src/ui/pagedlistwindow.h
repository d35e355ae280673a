#pragma once
#include "ui/pagedlist.h"
#include "ui/pickbar.h"

#include <QDialog>
#include <QPushButton>
#include <functional>
#include <optional>

class QHBoxLayout;
class RecordEditor;

// A list window over a PagedList (a window over its query, for a list that may be large): "Добавить",
// "Редактировать", "Удалить", "Обновить данные" and the pick bar of a catalogue that another window picks from, as a
// TListWindow has them, all on the current row by key. The window makes its list with makeList, lays out the buttons,
// connects its handlers with connectRows and reads its query with PagedList::read.
class TPagedListWindow : public QDialog {
    Q_OBJECT
public:
    TPagedListWindow(const QString &caption, QWidget *parent);

    QString From_Mod = pick::Menu;

    QPushButton *addButton;               // "Добавить"
    QPushButton *editButton;              // "Редактировать"
    QPushButton *deleteButton;            // "Удалить"
    QPushButton *refreshButton = nullptr; // "Обновить данные", in the windows that have it
    PickBar *pickBar = nullptr;           // in the catalogues other windows pick from
    QPushButton *chooseButton = nullptr;  // "ВЫБРАТЬ"

    // Scrolls the current row into view.
    void showList();
    // "Обновить данные": the same query again; rows added or changed meanwhile appear, the current row stays (by key).
    void refreshList();
    // Makes the row with this key current; false when the list does not hold it (its filter leaves it out).
    bool standOnKey(const QVariant &key);
    // Sets From_Mod and the opener's receiver; shows the pick bar in a pick mode.
    virtual void SetPickMode(const QString &fromMod, pick::Receiver receiver);
    // "ВЫБРАТЬ": hands the current row (read afresh by its key) to the opener.
    virtual void choose();

    // Reads the list with `open` (a failure is shown and the window is not shown: no result), then shows the
    // window modally and returns its result.
    std::optional<int> run(const std::function<bool()> &open);

protected:
    PagedList *makeList(DataSet &definition, const QList<DataSetModel::Column> &columns, const QString &name);
    PagedList *pagedList() const { return m_list; }
    QPushButton *makeRefreshButton();
    // The pick bar handing over the current row as `rowByKey` reads it (may throw DbError: shown, nothing handed).
    PickBar *makePickBar(std::function<pick::Row(const QVariant &key)> rowByKey);
    static QHBoxLayout *buttonRow(const QList<QPushButton *> &buttons);
    void setTabChain(const QList<QWidget *> &widgets);

    template <class W>
    void connectRows(void (W::*add)(), void (W::*edit)(), void (W::*remove)())
    {
        W *w = static_cast<W *>(this);
        connect(addButton, &QPushButton::clicked, w, add);
        connect(editButton, &QPushButton::clicked, w, edit);
        connect(deleteButton, &QPushButton::clicked, w, remove);
        connectOpenRow([w, edit] { (w->*edit)(); });
    }

    // Prepares the editor with `load` (a DbError is shown and the editor is not opened), runs it modally and, when
    // it saved, reads the list again standing on the saved row (by key; on the row number when the filter leaves the
    // saved row out). False when load failed.
    bool runEditor(RecordEditor &editor, const std::function<void()> &load);
    // The change right (the refusal shown when not allowed).
    static bool mayChange(bool allowed);

    // Deleting the current row, in this order: the change right, a row to delete, a refusal found before asking
    // (shown as a warning: nothing is deleted), the question, the unit (which may still refuse), the list read
    // again. A DbError is shown.
    struct Deletion {
        bool allowed = false;
        QString question;                        // asked with the caption "Внимание"
        std::function<QString(int kod)> refusal; // optional; may throw DbError
        std::function<QString(int kod)> remove;  // the unit; a refusal text when it found one
    };
    void deleteCurrent(const Deletion &d);

private:
    void connectOpenRow(std::function<void()> edit);
    PagedList *m_list = nullptr;
};
