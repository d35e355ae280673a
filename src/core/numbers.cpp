#include "core/numbers.h"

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
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString formatMoney(double value)
{
    double r = std::round(value * 100.0) / 100.0;
    if (r == 0.0)
        r = 0.0; // no "-0"
    QString s = QString::number(r, 'f', 2);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    const QString dec = QLocale().decimalPoint();
    if (dec != QLatin1String("."))
        s.replace(QLatin1Char('.'), dec);
    return s;
}

QString moneyText(const QVariant &value)
{
    return value.isNull() ? QString() : formatMoney(value.toDouble());
}

} // namespace numbers
