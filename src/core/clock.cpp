#include "core/clock.h"

namespace Clock {
namespace {
QDateTime g_fixed;
} // namespace

QDateTime now()
{
    return g_fixed.isValid() ? g_fixed : QDateTime::currentDateTime();
}

QDate today()
{
    return now().date();
}

void setNow(const QDateTime &moment)
{
    g_fixed = moment;
}

QDateTime dayStart(const QDate &day)
{
    // Midnight does not exist on a day whose clocks jump forward at 00:00 (Qt gives an invalid moment): the day
    // then begins with its first minute that exists.
    for (int minute = 0; minute < 24 * 60; ++minute) {
        const QDateTime moment(day, QTime(minute / 60, minute % 60));
        if (moment.isValid())
            return moment;
    }
    return QDateTime(day, QTime(0, 0));
}

QDateTime nextDayStart(const QDate &day)
{
    return dayStart(day.addDays(1));
}

} // namespace Clock
