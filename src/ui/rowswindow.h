#pragma once
#include "ui/pickbar.h"

#include <QDialog>
#include <QPushButton>
#include <functional>

class QHBoxLayout;

// What every list window has, whatever its list is (a dataset read whole, or a window over a query): "Добавить",
// "Редактировать", "Удалить", "Обновить данные" and the pick bar of a catalogue that another window picks from, the
// handlers connected to them, and deleting the current row. The list itself is the subclass's: its current key, its
// emptiness, opening a row and reading it again.
class TRowsWindow : public QDialog {
    Q_OBJECT
public:
    TRowsWindow(const QString &caption, QWidget *parent);

    QString From_Mod = pick::Menu;

    QPushButton *addButton;               // "Добавить"
    QPushButton *editButton;              // "Редактировать"
    QPushButton *deleteButton;            // "Удалить"
    QPushButton *refreshButton = nullptr; // "Обновить данные", in the windows that have it
    PickBar *pickBar = nullptr;           // in the catalogues other windows pick from
    QPushButton *chooseButton = nullptr;  // "ВЫБРАТЬ"

    // "Обновить данные": the list read again, the current row kept.
    virtual void refreshList() = 0;
    // Sets From_Mod and the opener's receiver; shows the pick bar in a pick mode.
    virtual void SetPickMode(const QString &fromMod, pick::Receiver receiver);
    // "ВЫБРАТЬ": hands the current row to the opener.
    virtual void choose();

protected:
    // "Обновить данные", connected to refreshList.
    QPushButton *makeRefreshButton();
    // The pick bar handing over what `source` gives (the current row), "ВЫБРАТЬ" going through choose().
    PickBar *makePickBar(std::function<pick::Row()> source);
    // A row of buttons, stretched after them.
    static QHBoxLayout *buttonRow(const QList<QPushButton *> &buttons);
    // The tab order along these widgets.
    void setTabChain(const QList<QWidget *> &widgets);

    // "Добавить", "Редактировать" (also Enter or a double click on the list) and "Удалить" to the window's handlers.
    template <class W>
    void connectRows(void (W::*add)(), void (W::*edit)(), void (W::*remove)())
    {
        W *w = static_cast<W *>(this);
        connect(addButton, &QPushButton::clicked, w, add);
        connect(editButton, &QPushButton::clicked, w, edit);
        connect(deleteButton, &QPushButton::clicked, w, remove);
        connectOpenRow([w, edit] { (w->*edit)(); });
    }

    // Deleting the current row, in this order: the change right, a row to delete, a refusal found before asking
    // (shown as a warning: nothing is deleted), the question, the unit (which may still refuse), the list read
    // again. A DbError is shown.
    struct Deletion {
        bool allowed = false;
        QString question;                        // asked with the caption "Внимание"
        std::function<QString(int kod)> refusal; // optional; may throw DbError
        std::function<QString(int kod)> remove;  // the unit; a refusal text when it found one
        QString refusalCaption;                  // the warning's caption; empty: the program's
    };
    void deleteCurrent(const Deletion &d);
    // Messages::CheckRight: the refusal shown when not allowed.
    static bool mayChange(bool allowed);

    // The list's own: the key of its current row (invalid when none), Enter or a double click on it, reading it
    // again after a deletion (on the row that took the deleted one's place).
    virtual QVariant currentRowKey() const = 0;
    virtual void connectOpenRow(std::function<void()> edit) = 0;
    virtual void rereadAfterDeletion() = 0;
};
