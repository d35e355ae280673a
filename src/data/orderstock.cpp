/*
 * Reads goods items' counts, prices and extra-day prices from TOV, DOPRAS and ZAKTOV, and locks
 * and recounts the items' stock counters through the TOV_LOCK and TOV_RECOUNT procedures. Every
 * key list first goes through ascending, which sorts it and drops duplicates, and then through
 * pieces, which splits it into runs of at most 500. Statements with an in list bind each key as
 * its own parameter (keyList), while the procedures take one comma-joined text (keyText).
 * lockItems and recountLocked refuse to run outside a unit of the data module. recountStock calls
 * them in that order, so each counter is written while its row is locked.
 */
#include "data/orderstock.h"

#include "core/clock.h"
#include "core/stock.h"
#include "data/dm.h"

#include <algorithm>

namespace orderstock {
namespace {

// Keys per call of the stock procedures: their keys text holds 8000 characters.
constexpr int KeysPerList = 500;

// The distinct keys in ascending order.
QList<int> ascending(const QList<int> &keys)
{
    // Sorting comes first because unique only drops adjacent duplicates; for example, 5,1,5
    // becomes 1,5.
    QList<int> out = keys;
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The keys in consecutive pieces of at most KeysPerList.
QList<QList<int>> pieces(const QList<int> &keys)
{
    // mid clamps the last piece, so 1200 keys give pieces of 500, 500 and 200, and an empty list
    // gives no pieces at all.
    QList<QList<int>> out;
    for (qsizetype i = 0; i < keys.size(); i += KeysPerList)
        out << keys.mid(i, KeysPerList);
    return out;
}

// ":K0, :K1, ..." for the keys, each bound in params.
QString keyList(const QList<int> &keys, QVariantMap &params)
{
    // Names restart at K0 on every call, so each statement needs a map of its own; readPrices and
    // readExtraDays each start from an empty one.
    QStringList names;
    for (int i = 0; i < keys.size(); ++i) {
        const QString name = QStringLiteral("K%1").arg(i);
        params.insert(name, keys[i]);
        names << QLatin1Char(':') + name;
    }
    return names.join(QStringLiteral(", "));
}

// "1,5,9": the keys as the stock procedures (TOV_LOCK, TOV_RECOUNT) take them, one bound text.
QString keyText(const QList<int> &keys)
{
    QStringList out;
    out.reserve(keys.size());
    for (int k : keys)
        out << QString::number(k);
    return out.join(QLatin1Char(','));
}

// Throws DbError naming the operation when the data module has no unit running.
void requireUnit(const char *what)
{
    if (!DM->inUnit())
        throw DbError(QStringLiteral("%1 вне операции.").arg(QString::fromUtf8(what)));
}

void readPrices(const QList<int> &keys, QHash<int, rental::Item> &items)
{
    QVariantMap params;
    const auto rows = DM->select(QStringLiteral("select KOD, CENCH, CEND, CENP, RECZ_DOC, RECZ_SUM, RECZ_SUMV "
                                                "from TOV where KOD in (%1)")
                                     .arg(keyList(keys, params)),
                                 params);
    // Only rows found in TOV get an entry; RECZ_DOC and RECZ_SUM count as set only when they are
    // exactly 1.
    for (const QVariantList &r : rows) {
        rental::Item item;
        item.prices.cench = r[1].toDouble();
        item.prices.cend = r[2].toDouble();
        item.prices.cenp = r[3].toDouble();
        item.deposit.document = r[4].toInt() == 1;
        item.deposit.money = r[5].toInt() == 1;
        item.deposit.amount = r[6].toDouble();
        items.insert(r[0].toInt(), item);
    }
}

void readExtraDays(const QList<int> &keys, QHash<int, rental::Item> &items)
{
    QVariantMap params;
    const auto rows = DM->select(QStringLiteral("select KODTOV, DNOT, CENA from DOPRAS where KODTOV in (%1) "
                                                "order by KODTOV, DNOT, KOD")
                                     .arg(keyList(keys, params)),
                                 params);
    // Rows come ordered by item, DNOT and KOD, so each item's extra days are appended in ascending
    // DNOT. Rows of an item that readPrices did not add are dropped.
    for (const QVariantList &r : rows) {
        const auto item = items.find(r[0].toInt());
        if (item != items.end())
            item->prices.extraDays.append({r[1].toInt(), r[2].toDouble()});
    }
}

} // namespace

std::optional<rental::ItemUnits> itemUnits(int kodTov, int kodZak)
{
    // The subquery sums the units on lines in states 1, 2 and 4 of every order other than kodZak;
    // coalesce gives 0 when there are none. "is distinct from" also counts lines whose KODZAK is
    // null.
    const auto rows = DM->select(
        QStringLiteral("select t.COUNTTOVAR, t.REMONTCOUNT, t.SPISANCOUNT, "
                       "(select coalesce(sum(z.ZAKCOUNT), 0) from ZAKTOV z where z.KODTOV=t.KOD "
                       "and z.TIP in (1, 2, 4) and z.KODZAK is distinct from :KODZAK) "
                       "from TOV t where t.KOD=:KODTOV"),
        {{QStringLiteral("KODTOV"), kodTov}, {QStringLiteral("KODZAK"), kodZak}});
    // No TOV row for kodTov gives nullopt rather than zero counts.
    if (rows.isEmpty())
        return std::nullopt;
    const QVariantList &r = rows.first();
    return rental::ItemUnits{r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt()};
}

QList<int> lockItems(const QList<int> &kodTovs)
{
    requireUnit("Блокировка товаров");
    QList<int> out;
    QList<qlonglong> keys;
    for (int k : ascending(kodTovs))
        keys << k;
    DM->noteLocks(QStringLiteral("TOV"), keys);
    // A procedure locks the rows one by one in the order of the keys: compiled once per connection, where a
    // statement with a list of the keys would be compiled again in every unit.
    for (const QList<int> &piece : pieces(ascending(kodTovs))) {
        // Pieces are taken in ascending key order, so every caller locks the rows in the same
        // order. The returned KODs are the items that exist, so a missing key is simply absent
        // from out.
        const auto rows =
            DM->select(QStringLiteral("select KOD from TOV_LOCK(:KEYS)"), {{QStringLiteral("KEYS"), keyText(piece)}});
        for (const QVariantList &r : rows)
            out << r[0].toInt();
    }
    return out;
}

void recountStock(const QList<int> &kodTovs)
{
    recountLocked(lockItems(kodTovs));
}

void recountLocked(const QList<int> &kodTovs)
{
    // The keys are sorted and deduplicated again here, since a caller may pass any list, not only
    // what lockItems returned.
    requireUnit("Пересчёт остатков товаров");
    // One call per piece: the procedure sums each item's lines per state through the (item, state) index and
    // writes the counters that differ from the sums.
    for (const QList<int> &piece : pieces(ascending(kodTovs)))
        DM->exec(QStringLiteral("execute procedure TOV_RECOUNT(:KEYS)"), {{QStringLiteral("KEYS"), keyText(piece)}});
}

// The case tests CountedStates from last to first, so the first branch that matches is the last
// counted state with units; with no units in any of them, the result is InStock. The whole
// expression leaves DOST alone unless COUNTTOVAR is 1.
QString followingDost(const QString &remontCount)
{
    QString cases;
    for (auto it = stock::CountedStates.crbegin(); it != stock::CountedStates.crend(); ++it) {
        // Repair's column is replaced by remontCount, so an update that changes REMONTCOUNT judges
        // DOST by the new value.
        const QString column =
            *it == stock::State::Repair ? remontCount : QString::fromLatin1(stock::column(*it));
        cases += QStringLiteral(" when %1 > 0 then %2").arg(column).arg(static_cast<int>(*it));
    }
    return QStringLiteral("iif(COUNTTOVAR = 1, case%1 else %2 end, DOST)")
        .arg(cases)
        .arg(static_cast<int>(stock::State::InStock));
}

// Any line of another order whose PEROT is later than now counts, whatever its state; first 1
// stops at the first match.
bool InReserv(int kodZak, int kodTov)
{
    return !DM->select(QStringLiteral("select first 1 KOD from ZAKTOV where KODTOV=:KODTOV and KODZAK<>:KODZAK "
                                      "and PEROT>:PEROT"),
                       {{QStringLiteral("KODTOV"), kodTov},
                        {QStringLiteral("KODZAK"), kodZak},
                        {QStringLiteral("PEROT"), Clock::now()}})
                .isEmpty();
}

QHash<int, rental::Item> readItems(const QList<int> &kodTovs)
{
    QHash<int, rental::Item> items;
    // Both reads fill the same map, piece by piece; readExtraDays can only extend items that
    // readPrices added for that piece.
    for (const QList<int> &piece : pieces(ascending(kodTovs))) {
        readPrices(piece, items);
        readExtraDays(piece, items);
    }
    return items;
}

double CenaTovara(int kodTov, bool prod, int mn, int ch, int dn)
{
    // Keys of 0 or less return without a query; otherwise one item is read and priced by
    // rental::CenaTovara with prod, mn, ch and dn unchanged.
    if (kodTov <= 0)
        return 0;
    const auto items = readItems({kodTov});
    const auto item = items.constFind(kodTov);
    return item == items.constEnd() ? 0.0 : rental::CenaTovara(item->prices, prod, mn, ch, dn);
}

} // namespace orderstock
