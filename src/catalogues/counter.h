#pragma once
#include <QString>
#include <optional>

namespace catalogues {

// The next value of a number counter of the settings row (the client card NASTR.KARTA with KARTAN digits, the
// goods barcode NASTR.STRIH with STRIHN digits): the counter read as a whole number, plus 1, padded with
// leading zeros to `digits` (never cut: 999 with 3 digits gives 1000). No value when the counter is not a
// whole number of decimal digits; the counter then stays as it is.
std::optional<QString> NextCounter(const QString &counter, int digits);

} // namespace catalogues
