#include "ui/sendletter.h"

#include "ui/messages.h"
#include "ui/widgets.h"

#include <QWidget>

namespace ui {

void SendAndTell(QWidget *window, const smtp::Letter &letter, const smtp::Options &options)
{
    QString result;
    {
        BusyCursor busy;
        window->setEnabled(false); // no second click while the server answers
        result = smtp::SendWaiting(letter, options);
        window->setEnabled(true);
    }
    if (!result.isEmpty())
        Messages::Error(QStringLiteral("Ошибка: ") + result);
    else
        Messages::Information(QStringLiteral("Успешная отправка"));
}

} // namespace ui
