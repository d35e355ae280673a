#pragma once
#include "ui/dialogparts.h"
#include <QDialog>
#include <QList>
#include <functional>
#include <optional>

class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;


// What the goods line and the service line of the order editor share: the dialog edits a copy of one line and
// the line changes only on "Принять"; the start of "Принять" (the orders right, a chosen item), the money it
// checks (sum, discount, total), the card of the chosen item, the run from the order editor.
class LineDialog : public QDialog {
    Q_OBJECT
public:
    bool INS = true; // a new line

    QPushButton *saveButton = nullptr;   // "Принять"
    QPushButton *cancelButton = nullptr; // "Отмена"

    // "Принять": checks, writes the line, closes.
    virtual void saveLine() = 0;

    static const QString BadValues; // "Введены неверные значения!"

protected:
    LineDialog(const QString &title, QWidget *parent);

    // "Принять" and "Отмена" made and connected; the row to place under the fields.
    QHBoxLayout *makeButtons();
    // Prepares the dialog (a database error is shown and nothing opens), then runs it modally. True when the
    // line was accepted.
    bool runPrepared(const std::function<void()> &prepare);
    // The run from the order editor: a new line or `line` prepared, the dialog modally, and on "Принять" its
    // values written into `line`.
    template <class Dialog, class Line>
    static bool editLine(Dialog &dialog, Line &line, bool newLine)
    {
        if (!dialog.runPrepared([&] { newLine ? dialog.NewLine() : dialog.LoadLine(line); }))
            return false;
        line = dialog.line();
        return true;
    }
    // The start of "Принять": the orders right, then an item chosen (kod > 0) or noneText.
    bool mayAccept(int kod, const QString &noneText) const;
    // "Инфо": the right to view, then the card of the chosen item (kod > 0) when the editor gave one.
    void showCard(bool allowed, int kod, const std::function<void(QWidget *, int)> &show);

    // The money of the line as typed: no negative amount, a discount the line may hold.
    struct TypedMoney {
        double sum = 0;
        double discount = 0;
        double total = 0;
    };
    static std::optional<TypedMoney> typedMoney(const QLineEdit *sum, const QLineEdit *discount,
                                                const QLineEdit *total);
    // The typed number, if it is one that a money field may hold.
    static std::optional<double> amount(const QLineEdit *e);

    // The copy of the stored line that "Принять" fills: a new line has no key and no order yet.
    template <class Line>
    Line lineToFill(const Line &stored) const
    {
        Line line = stored;
        if (INS) {
            line.KOD = 0;
            line.KODZAK = 0;
        }
        return line;
    }
};
