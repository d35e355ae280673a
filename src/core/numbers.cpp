#include "core/numbers.h"

#include "core/money.h"

#include <QLocale>
#include <cmath>

namespace numbers {

QString DelPr(const QString &text)
{
    const QLocale loc;
    QString s = text;
    s.remove(loc.groupSeparator());
    // Locales that group with a no-break space: remove every kind of blank.
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (!c.isSpace() && c != QChar(0x00A0) && c != QChar(0x202F))
            out += c;
    return out;
}

std::optional<double> parseNumber(const QString &text)
{
    const QLocale loc;
    QString s = DelPr(text);
    if (s.isEmpty())
        return std::nullopt;
    const QString dec = loc.decimalPoint();
    if (dec != QLatin1String("."))
        s.replace(dec, QStringLiteral("."));
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(s, &ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) >= money::MaxAmount)
        return std::nullopt;
    return v;
}

QString formatMoney(double value)
{
    // The kopecks the amount counts as, so that what is shown is what is summed and compared.
    const qint64 kopecks = money::toKopecks(value);
    QString s = QString::number(std::llabs(kopecks) / 100);
    if (const qint64 part = std::llabs(kopecks) % 100) {
        s += QLocale().decimalPoint();
        s += QLatin1Char(char('0' + part / 10));
        if (part % 10)
            s += QLatin1Char(char('0' + part % 10));
    }
    return kopecks < 0 ? QLatin1Char('-') + s : s;
}

QString moneyText(const QVariant &value)
{
    return value.isNull() ? QString() : formatMoney(value.toDouble());
}

} // namespace numbers
