/*
 * Turns an amount of money into Russian words. split reads whole roubles and rounded kopecks from
 * the shortest decimal text of the absolute value. SumNumToFull cuts the roubles into three-digit
 * groups and spells them from the highest non-zero one down through groupText, which adds each
 * group's noun in the form its last digits ask for. kopeckWord picks the kopeck noun. Every table
 * word ends in a space, so group texts join without separators.
 */
#include "core/amountwords.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace {

// Tables indexed by one digit; kTens leaves 0 and 1 empty because a tens digit of 1 is spelled
// through kTeens by the units digit.
const char *const kHundreds[] = {"", "сто ", "двести ", "триста ", "четыреста ", "пятьсот ", "шестьсот ",
                                 "семьсот ", "восемьсот ", "девятьсот "};
const char *const kTeens[] = {"десять ", "одиннадцать ", "двенадцать ", "тринадцать ", "четырнадцать ",
                              "пятнадцать ", "шестнадцать ", "семнадцать ", "восемнадцать ", "девятнадцать "};
const char *const kTens[] = {"", "", "двадцать ", "тридцать ", "сорок ", "пятьдесят ", "шестьдесят ",
                             "семьдесят ", "восемьдесят ", "девяносто "};
const char *const kUnits[] = {"", "один ", "два ", "три ", "четыре ", "пять ", "шесть ", "семь ", "восемь ",
                              "девять "};

// Group words by the form the last digit asks for: 1, 2 to 4, the rest. Index 0 is the roubles group.
struct GroupWords {
    const char *one;
    const char *few;
    const char *many;
};
const GroupWords kGroups[] = {
    {"рубль ", "рубля ", "рублей "},
    {"тысяча ", "тысячи ", "тысяч "},
    {"миллион ", "миллиона ", "миллионов "},
    {"миллиард ", "миллиарда ", "миллиардов "},
    {"триллион ", "триллиона ", "триллионов "},
    {"квадриллион ", "квадриллиона ", "квадриллионов "},
};
constexpr int kGroupCount = int(sizeof kGroups / sizeof kGroups[0]);
// Six groups of three digits hold every whole part below 10^18, so groups[] in SumNumToFull never
// loses a digit: 999 999 999 999 999 999 fills all six.
constexpr double kLimit = 1e18; // 10^(3 * kGroupCount)

// Words of one three-digit group; group 0 is the roubles, 1 the thousands (feminine), and so on.
QString groupText(int group, int q)
{
    // A zero group says nothing, except group 0, which still carries the roubles noun after the
    // higher groups: 5000 gives "пять тысяч рублей".
    if (q == 0)
        return group == 0 ? QString::fromUtf8(kGroups[0].many) : QString();
    const GroupWords &w = kGroups[group];
    QString s = QString::fromUtf8(kHundreds[q / 100]);
    const int tens = q / 10 % 10;
    const int u = q % 10;
    // 10 to 19 always take the "many" form: 312 gives "триста двенадцать" plus the many word.
    if (tens == 1)
        return s + QString::fromUtf8(kTeens[u]) + QString::fromUtf8(w.many);
    s += QString::fromUtf8(kTens[tens]);
    // Thousands are feminine: 21 000 gives "двадцать одна тысяча", 2 000 "две тысячи".
    if (group == 1 && u == 1)
        s += QStringLiteral("одна ");
    else if (group == 1 && u == 2)
        s += QStringLiteral("две ");
    else
        s += QString::fromUtf8(kUnits[u]);
    // The form follows the last digit: 1 the one form, 2 to 4 the few form, 0 and 5 to 9 the many
    // form; 23 gives "двадцать три рубля".
    const char *word = u == 1 ? w.one : (u >= 2 && u <= 4) ? w.few : w.many;
    return s + QString::fromUtf8(word);
}

QString kopeckWord(int k)
{
    const int last = k % 10;
    // k is 0 to 99: 21 gives копейка and 11 gives копеек. 22 gives копейки, while 12 to 14 fall to
    // копеек.
    if (last == 1 && k != 11)
        return QStringLiteral("копейка");
    if (last >= 2 && last <= 4 && !(k >= 5 && k <= 14))
        return QStringLiteral("копейки");
    return QStringLiteral("копеек");
}

// Whole roubles and kopecks of a non-negative finite amount below kLimit, rounded on its shortest decimal text.
void split(double amount, unsigned long long *roubles, int *kopecks)
{
    // The shortest fixed text of a double below 10^18 (or a tiny one like 5e-324) fits easily.
    char buf[400];
    // Fixed format with no precision writes the shortest text that reads back as the same double,
    // so 2.675 comes out as "2.675".
    const auto res = std::to_chars(buf, buf + sizeof buf, amount, std::chars_format::fixed);
    const std::string_view text(buf, res.ptr - buf);
    const auto dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view frac = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);

    unsigned long long r = 0;
    for (char c : whole)
        r = r * 10 + unsigned(c - '0');
    int k = 0;
    // The first two fraction digits are the kopecks, padded with zeros: "1.5" gives 50, and "3"
    // with no dot gives 0.
    for (int i = 0; i < 2; ++i)
        k = k * 10 + (i < int(frac.size()) ? frac[i] - '0' : 0);

    // Only digits past the second decide rounding. For 2.675, k is 67 and rest is "5" with nothing
    // after it, so it rounds up to 68 because 67 is odd. For 1.005, k stays 00. For 2.999, k
    // rounds to 100.
    if (frac.size() > 2) {
        const std::string_view rest = frac.substr(2);
        bool up;
        if (rest[0] != '5')
            up = rest[0] > '5';
        else if (rest.find_first_not_of('0', 1) != std::string_view::npos)
            up = true;
        else
            up = k % 2 == 1; // an exact half: to the even kopeck
        // 100 kopecks become a rouble: 2.999 ends as 3 roubles 0 kopecks.
        if (up && ++k == 100) {
            k = 0;
            ++r;
        }
    }
    *roubles = r;
    *kopecks = k;
}

} // namespace

QString SumNumToFull(double amount)
{
    if (!std::isfinite(amount) || std::fabs(amount) >= kLimit)
        return QString();

    unsigned long long r;
    int k;
    // The sign is left out here and put back as a word at the end.
    split(std::fabs(amount), &r, &k);

    // Taken before the group loop below divides r down to zero.
    const bool zero = r == 0 && k == 0;
    QString text;
    if (r > 0) {
        int groups[kGroupCount];
        int highest = 0;
        for (int g = 0; g < kGroupCount; ++g) {
            groups[g] = int(r % 1000);
            r /= 1000;
            if (groups[g] != 0)
                highest = g;
        }
        // Zero groups in the middle add nothing: 1 000 005 gives "один миллион пять рублей".
        for (int g = highest; g >= 0; --g)
            text += groupText(g, groups[g]);
    }
    // Kopecks are always two digits, as a number: 5 gives "05 копеек".
    text += QStringLiteral("%1 ").arg(k, 2, 10, QLatin1Char('0')) + kopeckWord(k);
    // signbit is also set for -0.0 and for small negatives. The zero test keeps "минус" off any
    // amount that rounds to nothing, such as -0.004.
    if (std::signbit(amount) && !zero)
        text.prepend(QStringLiteral("минус "));
    return text;
}
