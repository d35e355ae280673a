/*
 * Sends a letter synchronously through smtp::SendWaiting, treating an empty result as accepted,
 * and reports it in a message box.
 */
#include "ui/sendletter.h"

#include "ui/messages.h"
#include "ui/widgets.h"

#include <QWidget>

namespace ui {

bool SendAndTell(QWidget *window, const smtp::Letter &letter, const smtp::Options &options,
                 const std::function<void(bool accepted)> &settle)
{
    QString result;
    {
        BusyCursor busy;
        window->setEnabled(false); // no second click while the server answers
        result = smtp::SendWaiting(letter, options);
        // Re-enabled inside the scope, so the busy cursor goes only after the window takes input
        // again.
        window->setEnabled(true);
    }
    if (settle)
        settle(result.isEmpty());
    if (!result.isEmpty()) {
        Messages::Error(QStringLiteral("Ошибка: ") + result);
        return false;
    }
    Messages::Information(QStringLiteral("Успешная отправка"));
    return true;
}

} // namespace ui
