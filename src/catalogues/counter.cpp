#include "catalogues/counter.h"

#include "data/dm.h"

namespace catalogues {

std::optional<QString> NextCounter(const QString &counter, int digits)
{
    const QString t = counter.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    // Decimal addition on the digits themselves: any length, no overflow.
    QString s = t;
    int i = static_cast<int>(s.size()) - 1;
    while (i >= 0 && s[i] == QLatin1Char('9'))
        s[i--] = QLatin1Char('0');
    if (i >= 0)
        s[i] = QChar(s[i].unicode() + 1);
    else
        s.prepend(QLatin1Char('1'));
    // The digits of the number itself, without the counter's own leading zeros.
    while (s.size() > 1 && s.startsWith(QLatin1Char('0')))
        s.remove(0, 1);
    if (digits > s.size())
        s = QString(digits - s.size(), QLatin1Char('0')) + s;
    return s;
}

QString TakeCounter(const QString &column, const QString &digitsColumn, const QString &offered, const QString &typed)
{
    const QVariantMap nastr = DM->lockRow(QStringLiteral("NASTR"), 1, column + QLatin1Char(',') + digitsColumn);
    if (nastr.isEmpty())
        return typed;
    const QString current = nastr.value(column).toString();
    const QString given = typed == offered ? current : typed;
    // The counter advances once per new record, whatever number the record was given.
    if (const auto next = NextCounter(current, nastr.value(digitsColumn).toInt()))
        DM->exec(QStringLiteral("update NASTR set %1=:V where KOD=1").arg(column), {{QStringLiteral("V"), *next}});
    return given;
}

} // namespace catalogues
