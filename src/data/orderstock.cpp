#include "data/orderstock.h"

#include "core/clock.h"
#include "data/dm.h"

#include <algorithm>

namespace orderstock {
namespace {

// Keys per "in (...)" list; Firebird takes at most 1500 values in one list.
constexpr int KeysPerList = 500;

// The distinct keys in ascending order.
QList<int> ascending(const QList<int> &keys)
{
    QList<int> out = keys;
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The keys in consecutive pieces of at most KeysPerList.
QList<QList<int>> pieces(const QList<int> &keys)
{
    QList<QList<int>> out;
    for (qsizetype i = 0; i < keys.size(); i += KeysPerList)
        out << keys.mid(i, KeysPerList);
    return out;
}

// ":K0, :K1, ..." for the keys, each bound in params.
QString keyList(const QList<int> &keys, QVariantMap &params)
{
    QStringList names;
    for (int i = 0; i < keys.size(); ++i) {
        const QString name = QStringLiteral("K%1").arg(i);
        params.insert(name, keys[i]);
        names << QLatin1Char(':') + name;
    }
    return names.join(QStringLiteral(", "));
}

void requireUnit(const char *what)
{
    if (!DM->inUnit())
        throw DbError(QStringLiteral("%1 вне операции.").arg(QString::fromUtf8(what)));
}

struct Sums {
    int reserv = 0, procat = 0, prodan = 0;
};

// The units on the lines of all orders by item and state, for the items of one piece.
QHash<int, Sums> lineSums(const QList<int> &keys)
{
    QVariantMap params;
    const QString list = keyList(keys, params);
    const auto rows = DM->select(
        QStringLiteral("select KODTOV, sum(iif(TIP=1, ZAKCOUNT, 0)), sum(iif(TIP=2, ZAKCOUNT, 0)), "
                       "sum(iif(TIP=4, ZAKCOUNT, 0)) from ZAKTOV where KODTOV in (%1) group by KODTOV")
            .arg(list),
        params);
    QHash<int, Sums> out;
    for (const QVariantList &r : rows)
        out.insert(r[0].toInt(), {r[1].toInt(), r[2].toInt(), r[3].toInt()});
    return out;
}

// The locked row already holds these counters (a NULL counter never does).
bool storedAs(const QVariantMap &row, const Sums &s)
{
    const auto is = [&](const char *column, int value) {
        const QVariant v = row.value(QLatin1String(column));
        return !v.isNull() && v.toInt() == value;
    };
    return is("RESERVCOUNT", s.reserv) && is("PROCATCOUNT", s.procat) && is("PRODANCOUNT", s.prodan);
}

void readPrices(const QList<int> &keys, QHash<int, rental::Item> &items)
{
    QVariantMap params;
    const auto rows = DM->select(QStringLiteral("select KOD, CENCH, CEND, CENP, RECZ_DOC, RECZ_SUM, RECZ_SUMV "
                                                "from TOV where KOD in (%1)")
                                     .arg(keyList(keys, params)),
                                 params);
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
    for (const QVariantList &r : rows) {
        const auto item = items.find(r[0].toInt());
        if (item != items.end())
            item->prices.extraDays.append({r[1].toInt(), r[2].toDouble()});
    }
}

} // namespace

std::optional<rental::ItemUnits> itemUnits(int kodTov, int kodZak)
{
    const auto rows = DM->select(
        QStringLiteral("select t.COUNTTOVAR, t.REMONTCOUNT, t.SPISANCOUNT, "
                       "(select coalesce(sum(z.ZAKCOUNT), 0) from ZAKTOV z where z.KODTOV=t.KOD "
                       "and z.TIP in (1, 2, 4) and z.KODZAK is distinct from :KODZAK) "
                       "from TOV t where t.KOD=:KODTOV"),
        {{QStringLiteral("KODTOV"), kodTov}, {QStringLiteral("KODZAK"), kodZak}});
    if (rows.isEmpty())
        return std::nullopt;
    const QVariantList &r = rows.first();
    return rental::ItemUnits{r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt()};
}

void lockItems(const QList<int> &kodTovs)
{
    requireUnit("Блокировка товаров");
    for (int kod : ascending(kodTovs))
        DM->lockRow(QStringLiteral("TOV"), kod, QStringLiteral("KOD"));
}

void recountStock(const QList<int> &kodTovs)
{
    requireUnit("Пересчёт остатков товаров");
    const QList<int> keys = ascending(kodTovs);
    QHash<int, QVariantMap> stored;
    for (int kod : keys)
        stored.insert(kod, DM->lockRow(QStringLiteral("TOV"), kod,
                                       QStringLiteral("RESERVCOUNT,PROCATCOUNT,PRODANCOUNT")));
    for (const QList<int> &piece : pieces(keys)) {
        const QHash<int, Sums> sums = lineSums(piece);
        for (int kod : piece) {
            const QVariantMap &row = stored[kod];
            if (row.isEmpty())
                continue; // the item no longer exists
            const Sums s = sums.value(kod);
            if (!storedAs(row, s))
                DM->UpdStat(kod, s.reserv, s.procat, s.prodan);
        }
    }
}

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
    for (const QList<int> &piece : pieces(ascending(kodTovs))) {
        readPrices(piece, items);
        readExtraDays(piece, items);
    }
    return items;
}

double CenaTovara(int kodTov, bool prod, int mn, int ch, int dn)
{
    if (kodTov <= 0)
        return 0;
    const auto items = readItems({kodTov});
    const auto item = items.constFind(kodTov);
    return item == items.constEnd() ? 0.0 : rental::CenaTovara(item->prices, prod, mn, ch, dn);
}

} // namespace orderstock
