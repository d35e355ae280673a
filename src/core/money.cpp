#include "core/money.h"

#include <algorithm>
#include <cmath>

namespace money {

qint64 toKopecks(double amount)
{
    if (std::isnan(amount))
        return 0;
    amount = std::clamp(amount, -MaxAmount, MaxAmount);
    // Six decimals first take away the noise of the binary form (0.285 * 100 = 28.499999...), then half a kopeck
    // rounds away from zero.
    return std::llround(std::round(amount * 1e6) / 1e4);
}

double fromKopecks(qint64 kopecks)
{
    return double(kopecks) / 100.0;
}

double round(double amount)
{
    return fromKopecks(toKopecks(amount));
}

bool isZero(double amount)
{
    return toKopecks(amount) == 0;
}

int compare(double a, double b)
{
    const qint64 x = toKopecks(a), y = toKopecks(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

double sum(std::initializer_list<double> amounts)
{
    Sum s;
    for (double a : amounts)
        s.add(a);
    return s.value();
}

} // namespace money
