#pragma once
#include <QDate>
#include <QDateTime>

// The workstation's clock and calendar days. Every "now" and "today" of the program's rules comes from here, so a
// test can stand on any moment (a summer-time change, midnight) without waiting for it.
namespace Clock {

QDateTime now();
QDate today();
// Fixes the clock at a moment (tests); an invalid moment gives the real clock back.
void setNow(const QDateTime &moment);

// The first moment of a calendar day and of the day after it: a day is from dayStart(d) up to dayStart(d + 1),
// which is 23 or 25 hours long on a summer-time change, never "24 hours later".
QDateTime dayStart(const QDate &day);
QDateTime nextDayStart(const QDate &day);

} // namespace Clock
