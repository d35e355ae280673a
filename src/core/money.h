#pragma once
#include <QtGlobal>
#include <initializer_list>

// Money in whole kopecks. Amounts stay DOUBLE PRECISION in the database, but every amount is rounded to kopecks
// where it is computed, summed or compared: 0.1 + 0.2 is 0.3, and a residue such as 1e-12 is zero.
namespace money {

// The largest amount either way, in roubles: 10^13 is far beyond any amount of the shop, a double still tells its
// kopecks apart (up to about 9 * 10^13 it does), and sums of many of them fit a 64-bit count of kopecks. Typed
// numbers beyond it are refused (numbers::parseNumber).
inline constexpr double MaxAmount = 1e13;

// The amount in kopecks, half a kopeck away from zero (0.285 is 29 kopecks despite its binary form). An amount
// beyond MaxAmount counts as MaxAmount with its sign; NaN as 0.
qint64 toKopecks(double amount);
double fromKopecks(qint64 kopecks);
// The amount rounded to kopecks.
double round(double amount);
bool isZero(double amount);
// -1, 0, 1 as a < b, a == b, a > b after rounding both to kopecks.
int compare(double a, double b);
// The sum of the amounts, each rounded to kopecks first.
double sum(std::initializer_list<double> amounts);

// Running sum in kopecks for loops over rows.
class Sum {
public:
    void add(double amount) { m_kopecks += toKopecks(amount); }
    double value() const { return fromKopecks(m_kopecks); }
    qint64 kopecks() const { return m_kopecks; }

private:
    qint64 m_kopecks = 0;
};

} // namespace money
