#pragma once
#include <QString>
#include <optional>

namespace catalogues {

// The next value of a number counter of the settings row (the client card NASTR.KARTA with KARTAN digits, the
// goods barcode NASTR.STRIH with STRIHN digits): the counter read as a whole number, plus 1, padded with
// leading zeros to `digits` (never cut: 999 with 3 digits gives 1000). No value when the counter is not a
// whole number of decimal digits; the counter then stays as it is.
std::optional<QString> NextCounter(const QString &counter, int digits);

// Inside a unit that adds a client or a goods item: locks the settings row and advances its counter (KARTA with
// KARTAN digits, or STRIH with STRIHN). Returns the number the new record gets: what the operator typed, or -
// when they kept the number offered as the editor opened - the counter's value now, which another workstation may
// have taken meanwhile. So two workstations adding at once never give out one number twice. Throws DbError.
QString TakeCounter(const QString &column, const QString &digitsColumn, const QString &offered, const QString &typed);

} // namespace catalogues
