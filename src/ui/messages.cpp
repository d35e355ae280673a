/*
 * Routes every message and question either to an installed test handler or to a QMessageBox
 * parented to the active window. Only a question returns a real answer; the three message kinds
 * return true, and their public wrappers drop it.
 */
#include "ui/messages.h"

#include "core/rights.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace Messages {
namespace {
Handler *g_handler = nullptr;

bool showBox(Kind kind, const QString &caption, const QString &text, Buttons buttons)
{
    if (g_handler)
        return g_handler->show(kind, caption, text, buttons);
    QWidget *parent = QApplication::activeWindow();
    switch (kind) {
    case Kind::Information:
        QMessageBox::information(parent, caption, text);
        return true;
    case Kind::Warning:
        QMessageBox::warning(parent, caption, text);
        return true;
    case Kind::Error:
        QMessageBox::critical(parent, caption, text);
        return true;
    case Kind::Question: {
        // OkCancel asks with OK and Cancel, YesNo with Yes and No; the button texts are then
        // replaced by the program's own.
        const auto yes = buttons == Buttons::OkCancel ? QMessageBox::Ok : QMessageBox::Yes;
        const auto no = buttons == Buttons::OkCancel ? QMessageBox::Cancel : QMessageBox::No;
        // The program's own words on the buttons, whatever translations of Qt the computer has.
        QMessageBox box(QMessageBox::Question, caption, text, yes | no, parent);
        // The negative answer is the default, so Enter alone declines.
        box.setDefaultButton(no);
        box.button(yes)->setText(buttons == Buttons::OkCancel ? QStringLiteral("ОК") : QStringLiteral("Да"));
        box.button(no)->setText(buttons == Buttons::OkCancel ? QStringLiteral("Отмена") : QStringLiteral("Нет"));
        // Closing the box without pressing the positive button, Escape included, gives false.
        return box.exec() == yes;
    }
    }
    return false;
}
} // namespace

void setHandler(Handler *handler) { g_handler = handler; }
QString appCaption() { return QStringLiteral("Вельмора"); }
void Information(const QString &text, const QString &caption) { showBox(Kind::Information, caption, text, Buttons::OkCancel); }
void Warning(const QString &text, const QString &caption) { showBox(Kind::Warning, caption, text, Buttons::OkCancel); }
void Error(const QString &text, const QString &caption) { showBox(Kind::Error, caption, text, Buttons::OkCancel); }
bool Question(const QString &text, const QString &caption, Buttons buttons)
{
    return showBox(Kind::Question, caption, text, buttons);
}

bool CheckRight(bool allowed)
{
    // Only a refusal shows the warning; the flag itself is passed back unchanged.
    if (!allowed)
        Warning(RightsRefusedText());
    return allowed;
}

} // namespace Messages
