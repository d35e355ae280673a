// Feeds typed number texts and any double to the number parser, the money formatter, kopecks and the amount in words.
#include "core/amountwords.h"
#include "core/money.h"
#include "core/numbers.h"
#include "fuzzsupport.h"

#include <QLocale>
#include <cmath>
#include <cstring>

namespace {

// Non-finite values still go through the three conversions above, but the checks below hold only
// for finite ones.
void amount(double v)
{
    const QString shown = numbers::formatMoney(v);
    const QString words = SumNumToFull(v);
    const qint64 k = money::toKopecks(v);
    money::round(v);
    if (!std::isfinite(v))
        return;
    // Amounts under one kopeck in size may round to zero either way, so the sign is checked only
    // from 0.01 up.
    fuzz::expect(!(v >= 0.01 && k < 0) && !(v <= -0.01 && k > 0), "kopecks keep the sign");
    // Near the largest amount the checks stop; below it, words must exist and the money text must
    // parse back to the same kopecks.
    if (std::fabs(v) < money::MaxAmount - 1) {
        fuzz::expect(!words.isEmpty(), "an amount below 10^15 has words");
        const auto back = numbers::parseNumber(shown);
        fuzz::expect(back && money::toKopecks(*back) == k, "the money text reads back as the same kopecks");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    FuzzedDataProvider in(data, size);
    // The formatting and parsing below run under both the Russian and the C default locale.
    QLocale::setDefault(in.ConsumeBool() ? russian : QLocale::c());
    double raw = 0;
    // Up to sizeof raw bytes become the double's bit pattern, reaching NaNs, infinities and
    // subnormals; fewer bytes leave the rest zero.
    const std::vector<uint8_t> bits = in.ConsumeBytes<uint8_t>(sizeof raw);
    if (!bits.empty())
        std::memcpy(&raw, bits.data(), bits.size());
    amount(raw);

    const QString typed = fuzz::rest(in);
    numbers::DelPr(typed);
    if (const auto v = numbers::parseNumber(typed))
        amount(*v);
    return 0;
}
