#include "catalogues/counter.h"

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

} // namespace catalogues
