/*
 * Takes and releases an order's open lock for a window, turning lock states and database errors
 * into messages to the operator. take returns the lock key, or 0 when the window must not open.
 * When the first attempt finds the lock held elsewhere, the operator is asked, an administrator
 * may clear locks, and takeLock is called again with its second argument true.
 */
#include "orders/orderlock.h"

#include "core/session.h"
#include "data/dberror.h"
#include "data/dm.h"
#include "data/ordersave.h"
#include "ui/messages.h"

namespace orderlock {

namespace {
const QString Attention = QStringLiteral("Внимание");
const QString ClearLocksQuestion = QStringLiteral(
    "Программа не может проверить, открыт ли заказ на других рабочих местах на самом деле: у пользователя базы "
    "данных нет прав видеть чужие подключения.\r\nСнять блокировки заказа, оставленные другими рабочими местами? "
    "Отвечайте «Да», только если на них заказ точно закрыт.");
} // namespace

int take(int kodZak)
{
    try {
        // The first attempt passes false. takeLock is repeated with true only after the operator
        // agrees.
        ordersave::OpenLock lock = ordersave::takeLock(kodZak, false);
        if (lock.state == ordersave::OpenLock::State::HeldElsewhere) {
            if (!Messages::Question(ordersave::LockWarningText, Attention))
                return 0;
            // Where the program cannot tell a live workstation's lock from one left behind, an administrator may
            // clear them, so the order stops warning once its workstations are really gone.
            if (lock.unverifiable && Session::rights().UsersChange()
                && Messages::Question(ClearLocksQuestion, Attention, Messages::Buttons::YesNo))
                ordersave::clearLocks(kodZak, 0, *DM);
            lock = ordersave::takeLock(kodZak, true);
        }
        // This is checked after the retry too, so an order deleted while the question was open
        // still yields 0.
        if (lock.state == ordersave::OpenLock::State::OrderGone) {
            Messages::Warning(QStringLiteral("Заказ удалён на другом рабочем месте."));
            return 0;
        }
        return lock.kod;
    } catch (const DbError &e) {
        Messages::Error(e.text());
        // Every failure path returns 0, the same value as a refusal, so a caller only has to test
        // for 0.
        return 0;
    }
}

void release(int lockKod)
{
    try {
        ordersave::releaseLock(lockKod);
    } catch (const DbError &e) {
        // A release failure is shown but not rethrown, so the window that calls this goes on
        // closing.
        Messages::Error(e.text());
    }
}

} // namespace orderlock
