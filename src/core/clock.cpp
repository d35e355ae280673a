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
    // Midnight may not exist on a day whose clocks jump at 00:00; Qt then gives the first moment after the gap.
    return QDateTime(day, QTime(0, 0));
}

QDateTime nextDayStart(const QDate &day)
{
    return dayStart(day.addDays(1));
}

} // namespace Clock
