#pragma once
#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <optional>

// The fee for goods brought back after their due moment, by a rule of the shop (FEERULE), without SQL: after the
// grace minutes every started hour or started day costs a percent of the line's day price or a fixed amount, per
// unit, up to an optional cap of a number of day prices per unit. Hours are real elapsed time; days count on the
// workstation's wall clock (a day runs from a time of one day to the same time of the next, 23 or 25 hours on a
// summer-time change), as the rental periods do.
namespace latefee {

enum class Step { Hour = 0, Day = 1 };       // FEERULE.STEP
enum class Kind { Percent = 0, Fixed = 1 };  // FEERULE.KIND

struct Rule {
    int kod = 0;
    QString name;
    int graceMinutes = 0;
    Step step = Step::Day;
    Kind kind = Kind::Percent;
    double amount = 0;               // percent of the day price, or money per unit and step
    std::optional<double> capDays;   // at most this many day prices per unit; none: no cap
    bool isDefault = false;          // the rule of goods whose category has none
    int kodKat = 0;                  // KAT.KOD of the goods category; 0: none
};

// Why the rule cannot be stored (a text for the operator), empty when it can.
QString validate(const Rule &rule);

struct Fee {
    qint64 kopecks = 0;
    int steps = 0;        // started hours or days after the grace
    bool capped = false;
    QString explanation;  // how the amount came about, for the operator and the service line's note
};

// The fee of `units` units of a line due at `due` and brought back at `returned`, dayPrice being the line's price of
// one unit for a day. Brought back before the due moment or within the grace: no fee. Whole minutes count (the
// seconds are dropped).
Fee compute(const Rule &rule, const QDateTime &due, const QDateTime &returned, double dayPrice, int units);

// The rule in a line for lists: "после 15 мин: 10 % цены суток за начатый час, не более 2 цен суток".
QString describe(const Rule &rule);

// A rule's percent or number of day prices as the operator types it: the workstation's decimal separator, every
// significant digit ("10,5", "3,333").
QString numberText(double value);

// "2 дн. 3 ч 15 мин" of a span in minutes (days of 1440 minutes), for the texts of the fee.
QString spanText(qint64 minutes);

} // namespace latefee
