/*
 * Dispatches each event through QApplication::notify; an exception escaping a handler becomes an
 * error message instead of leaving notify.
 */
#include "ui/application.h"

#include "data/dberror.h"
#include "ui/messages.h"

#include <exception>

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const DbError &e) {
        Messages::Error(e.text());
    } catch (const std::exception &e) {
        Messages::Error(QStringLiteral("Внутренняя ошибка программы: ") + QString::fromLocal8Bit(e.what())
                        + QStringLiteral("\nОперация не выполнена, программа продолжает работу."));
    } catch (...) {
        Messages::Error(QStringLiteral("Внутренняя ошибка программы.\nОперация не выполнена, программа продолжает "
                                       "работу."));
    }
    // Reached only after a caught exception, so the event counts as not handled.
    return false;
}
