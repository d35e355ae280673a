/*
 * Checks, describes and computes late-return fees by a shop rule. compute moves both moments to
 * local time and first tests whether the goods were late at all, then whether they came back
 * within the grace. It counts started steps from the end of the grace through startedSteps,
 * multiplies them by the rate and the units, and applies the cap. Along the way it builds an
 * explanation for the operator. The helpers numberText, spanText and moneyText format every number
 * that appears in those texts.
 */
#include "core/latefee.h"

#include "core/money.h"
#include "core/numbers.h"
#include "core/rental.h"

#include <QLocale>

#include <cmath>

namespace latefee {

// The first failing check's message is returned. std::isfinite is needed because NaN compares
// false with "< 0" and would otherwise pass.
QString validate(const Rule &rule)
{
    if (rule.name.trimmed().isEmpty())
        return QStringLiteral("Укажите название правила.");
    if (rule.graceMinutes < 0)
        return QStringLiteral("Льготное время не может быть отрицательным.");
    if (!std::isfinite(rule.amount) || rule.amount < 0)
        return rule.kind == Kind::Percent ? QStringLiteral("Процент от цены суток не может быть отрицательным.")
                                          : QStringLiteral("Плата за шаг не может быть отрицательной.");
    if (rule.capDays && (!std::isfinite(*rule.capDays) || *rule.capDays < 0))
        return QStringLiteral("Предел платы (в ценах суток) не может быть меньше нуля.");
    return {};
}

// Uses 12 significant digits with no group separator, so 1500 shows as "1500", and 3.333 as
// "3,333" under a comma locale.
QString numberText(double value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', 12);
}

// 3195 minutes gives 2 days (2880), 315 left for 5 h, and 3195 % 60 = 15, so "2 дн. 5 ч 15 мин".
// Zero gives "0 мин" because parts is still empty, and 120 gives "2 ч" alone.
QString spanText(qint64 minutes)
{
    QStringList parts;
    if (minutes >= 1440)
        parts << QStringLiteral("%1 дн.").arg(minutes / 1440);
    if (minutes % 1440 >= 60)
        parts << QStringLiteral("%1 ч").arg(minutes % 1440 / 60);
    if (minutes % 60 != 0 || parts.isEmpty())
        parts << QStringLiteral("%1 мин").arg(minutes % 60);
    return parts.join(QLatin1Char(' '));
}

namespace {

QString moneyText(qint64 kopecks)
{
    return numbers::formatMoney(money::fromKopecks(kopecks));
}

// The started steps from the end of the grace to the return: real minutes for hours, wall-clock days for days.
int startedSteps(Step step, const QDateTime &from, const QDateTime &to)
{
    if (step == Step::Hour) {
        // Seconds are dropped, then a partial hour counts as whole: 60 minutes gives 1 step and 61
        // gives (61 + 59) / 60 = 2.
        const qint64 minutes = from.secsTo(to) / 60;
        return int((minutes + 59) / 60);
    }
    const rental::Period p = rental::PeriodParts(from, to);
    // A period of 1 day 0 h 0 min is 1 step, and 1 day 0 h 1 min is 2.
    return p.days + ((p.hours != 0 || p.minutes != 0) ? 1 : 0);
}

} // namespace

QString describe(const Rule &rule)
{
    QString text = rule.graceMinutes > 0 ? QStringLiteral("после %1: ").arg(spanText(rule.graceMinutes)) : QString();
    text += rule.kind == Kind::Percent ? QStringLiteral("%1 % цены суток").arg(numberText(rule.amount))
                                       : moneyText(money::toKopecks(rule.amount));
    text += rule.step == Step::Hour ? QStringLiteral(" за начатый час") : QStringLiteral(" за начатые сутки");
    if (rule.capDays)
        text += QStringLiteral(", не более %1 цен суток").arg(numberText(*rule.capDays));
    return text;
}

Fee compute(const Rule &rule, const QDateTime &due, const QDateTime &returned, double dayPrice, int units)
{
    Fee fee;
    // An invalid moment or no units gives a zero fee with an empty explanation.
    if (!due.isValid() || !returned.isValid() || units <= 0)
        return fee;
    // Local time makes day steps follow the wall clock, as rental::PeriodParts expects.
    const QDateTime dueLocal = due.toLocalTime();
    const QDateTime back = returned.toLocalTime();
    const QDateTime graceEnd = dueLocal.addSecs(qint64(rule.graceMinutes) * 60);
    const QString grace = rule.graceMinutes > 0
                              ? QStringLiteral(" сверх %1 льготы").arg(spanText(rule.graceMinutes))
                              : QString();
    // Only whole minutes late count: due at 10:00:00 and back at 10:00:59 gives 0 minutes, so the
    // return is on time.
    if (dueLocal.secsTo(back) / 60 <= 0) {
        fee.explanation = QStringLiteral("Возвращено в срок");
        return fee;
    }
    // For example, with a 15-minute grace and hourly steps, due 10:00 and back 11:20, the grace
    // ends at 10:15 and the 65 minutes left give 2 steps.
    fee.steps = graceEnd.secsTo(back) / 60 > 0 ? startedSteps(rule.step, graceEnd, back) : 0;
    if (fee.steps == 0) {
        fee.explanation = QStringLiteral("Возвращено в пределах льготы %1").arg(spanText(rule.graceMinutes));
        return fee;
    }

    // The day price is taken in whole kopecks so that the rate, the cap and their texts all use
    // the same number.
    const qint64 dayKopecks = money::toKopecks(dayPrice);
    const QString steps = rule.step == Step::Hour ? QStringLiteral("%1 ч").arg(fee.steps)
                                                  : QStringLiteral("%1 дн.").arg(fee.steps);
    const QString perUnits = units > 1 ? QStringLiteral(" x %1 шт.").arg(units) : QString();
    QString rate;
    if (rule.kind == Kind::Percent) {
        // For example, 2 steps × 1 unit × 50000 kopecks × 10 / 100 = 10000 kopecks; llround
        // settles a half kopeck away from zero.
        fee.kopecks = std::llround(double(fee.steps) * units * double(dayKopecks) * rule.amount / 100.0);
        rate = QStringLiteral("%1 % от %2").arg(numberText(rule.amount), moneyText(dayKopecks));
    } else {
        // A fixed amount is multiplied as integer kopecks, so no rounding happens after the amount
        // itself.
        fee.kopecks = qint64(fee.steps) * units * money::toKopecks(rule.amount);
        rate = moneyText(money::toKopecks(rule.amount));
    }
    fee.explanation = QStringLiteral("%1%2 x %3%4 = %5").arg(steps, grace, rate, perUnits, moneyText(fee.kopecks));
    if (rule.capDays) {
        // The cap is capDays day prices per unit: with 2 × 50000 × 1, fees above 100000 kopecks
        // are cut to it. A cap of 0 makes any fee zero.
        const qint64 cap = std::llround(*rule.capDays * double(dayKopecks) * units);
        if (fee.kopecks > cap) {
            fee.kopecks = cap;
            fee.capped = true;
            fee.explanation += QStringLiteral(", не более %1 x %2%3 = %4")
                                   .arg(numberText(*rule.capDays), moneyText(dayKopecks), perUnits, moneyText(cap));
        }
    }
    return fee;
}

} // namespace latefee
