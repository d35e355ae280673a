/*
 * Reads one goods item with its stock counters and open bookings in a single query, and reads or
 * writes the period-check flag in the NASTR row KOD=1. read() turns the joined rows into an Item:
 * the first row gives the name and counters, and each row with a line key adds one Booking. An
 * item with no open lines still yields one row, so it comes back with an empty list.
 * setPeriodCheck runs its update inside the data module's runUnit.
 */
#include "data/bookings.h"

#include "data/dm.h"

namespace bookings {

// An exceptOrder of 0 or less binds a typed NULL to EXCEPT. "is distinct from NULL" then holds for
// every line that has an order, so no order is left out of either the sold sum or the joined
// lines.
std::optional<Item> read(int kodTov, int exceptOrder)
{
    // The item's row joined with its open lines through the (KODTOV, TIP) index: returned lines are never read.
    const auto rows = DM->select(
        QStringLiteral(
            "select t.NAZV, t.COUNTTOVAR, t.REMONTCOUNT, t.SPISANCOUNT, "
            "(select coalesce(sum(s.ZAKCOUNT), 0) from ZAKTOV s where s.KODTOV = t.KOD and s.TIP = 4 "
            "and s.KODZAK is distinct from :EXCEPT), "
            "z.KOD, z.KODZAK, o.NUM, k.NAME, z.TIP, z.PEROT, z.PERDO, z.ZAKCOUNT "
            "from TOV t left join ZAKTOV z on z.KODTOV = t.KOD and z.TIP in (1, 2) "
            "and z.KODZAK is distinct from :EXCEPT "
            "left join ZAKAZ o on o.KOD = z.KODZAK left join KLIENT k on k.KOD = o.KLKOD "
            "where t.KOD = :KODTOV order by z.PEROT, z.KOD"),
        {{QStringLiteral("KODTOV"), kodTov}, {QStringLiteral("EXCEPT"), exceptOrder > 0 ? QVariant(exceptOrder) : QVariant(QMetaType(QMetaType::Int))}});
    if (rows.isEmpty())
        return std::nullopt;
    // Only an empty result means the item is missing, because the left join keeps the item's row
    // even when no line matches.
    Item item;
    item.kod = kodTov;
    const QVariantList &first = rows.first();
    item.name = first[0].toString();
    // The counters and the sold sum repeat on every joined row, so the first row is enough. The
    // fourth value is the ZAKCOUNT sum of the state-4 lines, which the header calls stock.sold.
    item.stock = {first[1].toInt(), first[2].toInt(), first[3].toInt(), first[4].toInt()};
    for (const QVariantList &r : rows) {
        if (r[5].isNull())
            continue; // the item without open lines
        availability::Booking b;
        b.lineKod = r[5].toInt();
        b.kodZak = r[6].toInt();
        b.num = r[7].toInt();
        b.client = r[8].toString();
        b.tip = r[9].toInt();
        b.from = r[10].toDateTime();
        b.to = r[11].toDateTime();
        b.count = r[12].toInt();
        item.lines << b;
    }
    return item;
}

bool periodCheck()
{
    // Any value other than 1 reads as off, including a NULL or a missing row, since an invalid
    // QVariant converts to 0.
    return DM->scalar(QStringLiteral("select PERIODCHECK from NASTR where KOD=1")).toInt() == 1;
}

void setPeriodCheck(bool on)
{
    DM->runUnit([&] {
        DM->exec(QStringLiteral("update NASTR set PERIODCHECK=:ON where KOD=1"), {{QStringLiteral("ON"), on ? 1 : 0}});
    });
}

} // namespace bookings
