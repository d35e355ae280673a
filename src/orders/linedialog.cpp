/*
 * Holds the shared plumbing of the order editor's line dialogs: the "Принять"/"Отмена" row, the
 * prepare-then-run step, the right and item check that opens "Принять", the item card, and the
 * parsing of money fields. Subclasses supply saveLine, NewLine, LoadLine and line(). The header's
 * editLine joins them through runPrepared.
 */
#include "orders/linedialog.h"

#include "core/money.h"
#include "core/numbers.h"
#include "core/rental.h"
#include "core/session.h"
#include "data/dberror.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

const QString LineDialog::BadValues = QStringLiteral("Введены неверные значения!");

LineDialog::LineDialog(const QString &title, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(title);
}

QHBoxLayout *LineDialog::makeButtons()
{
    const dialogparts::AcceptRow r = dialogparts::acceptRow(this);
    saveButton = r.save;
    cancelButton = r.cancel;
    // Only "Принять" is connected here; it calls the subclass's saveLine.
    connect(saveButton, &QPushButton::clicked, this, &LineDialog::saveLine);
    return r.row;
}

// When prepare throws DbError the dialog is never shown and the result is false, as for a cancel.
bool LineDialog::runPrepared(const std::function<void()> &prepare)
{
    try {
        prepare();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return false;
    }
    return ModalRunner::exec(this) == QDialog::Accepted;
}

bool LineDialog::mayAccept(int kod, const QString &noneText) const
{
    // The right is checked first, so without it no "nothing chosen" warning appears.
    if (!Messages::CheckRight(Session::rights().OrdersChange()))
        return false;
    if (kod <= 0) {
        Messages::Warning(noneText);
        return false;
    }
    return true;
}

void LineDialog::showCard(bool allowed, int kod, const std::function<void(QWidget *, int)> &show)
{
    if (!Messages::CheckRight(allowed))
        return;
    // Without an item (kod <= 0) or without a show function, nothing happens, and no message is
    // shown.
    if (kod > 0 && show)
        show(this, kod);
}

std::optional<LineDialog::TypedMoney> LineDialog::typedMoney(const QLineEdit *sum, const QLineEdit *discount,
                                                             const QLineEdit *total)
{
    const auto s = amount(sum);
    const auto d = numbers::parseNumber(discount->text());
    const auto t = amount(total);
    // Fails when any field is not a number, when sum or total is negative, or when the discount is
    // one rental::validDiscount rejects. The discount is not rounded.
    if (!s || !d || !rental::validDiscount(*d) || !t)
        return std::nullopt;
    return TypedMoney{*s, *d, *t};
}

std::optional<double> LineDialog::amount(const QLineEdit *e)
{
    const auto v = numbers::parseNumber(e->text());
    if (!v || *v < 0)
        return std::nullopt;
    // A negative number such as "-5" gives nullopt; any other parsed value is rounded by
    // money::round.
    return money::round(*v);
}
