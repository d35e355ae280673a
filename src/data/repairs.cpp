/*
 * Records goods units sent to repair in REMONT and releases them again, keeping each item's
 * REMONTCOUNT and DOST in step. sendToRepair opens no unit of its own; release runs its reads and
 * writes in one unit through runUnit. Both change the counter and recompute DOST in a single
 * update using followingDost. That expression is given the new REMONTCOUNT, because a SET
 * expression reads the old row.
 */
#include "data/repairs.h"

#include "data/dm.h"
#include "data/orderstock.h"

namespace repairs {

void sendToRepair(const QVector<Damage> &damages, const QDateTime &moment, const QString &user)
{
    for (const Damage &d : damages) {
        // A damage of zero or fewer units writes nothing.
        if (d.units <= 0)
            continue;
        const QVariantMap values{{QStringLiteral("KODTOV"), d.kodTov}, {QStringLiteral("KODZAK"), d.kodZak},
                                 {QStringLiteral("KOL"), d.units},     {QStringLiteral("PRIM"), d.note},
                                 {QStringLiteral("DAT"), moment},      {QStringLiteral("USR"), user}};
        // The texts are checked against REMONT's columns before anything is inserted.
        DM->CheckTexts(QStringLiteral("REMONT"), values);
        DM->exec(QStringLiteral("insert into REMONT (KOD, KODTOV, KODZAK, KOL, PRIM, DAT, USR, RELEASED) values "
                                "(gen_id(REMONT_ID, 1), :KODTOV, :KODZAK, :KOL, :PRIM, :DAT, :USR, 0)"),
                 values);
        // The statement is built once, on first use, and then reused for every damage and every
        // call; the single :KOL parameter feeds both the counter and the DOST expression.
        static const QString raise =
            QStringLiteral("update TOV set REMONTCOUNT=REMONTCOUNT+:KOL, DOST=%1 where KOD=:KOD")
                .arg(orderstock::followingDost(QStringLiteral("(REMONTCOUNT+:KOL)")));
        DM->exec(raise, {{QStringLiteral("KOL"), d.units}, {QStringLiteral("KOD"), d.kodTov}});
    }
}

QVector<Record> recordsOf(int kodTov)
{
    QVector<Record> out;
    // The left join keeps records whose order is gone; their NUM arrives null and toInt gives 0.
    // Newest records come first.
    const auto rows = DM->select(
        QStringLiteral("select r.KOD, r.KODZAK, z.NUM, r.KOL, r.PRIM, r.DAT, r.USR, r.RELEASED, r.RELDAT, r.RELUSR "
                       "from REMONT r left join ZAKAZ z on z.KOD=r.KODZAK where r.KODTOV=:KODTOV "
                       "order by r.DAT desc, r.KOD desc"),
        {{QStringLiteral("KODTOV"), kodTov}});
    for (const QVariantList &r : rows)
        out << Record{r[0].toInt(),  r[1].toInt(),       r[2].toInt(),          r[3].toInt(),
                      r[4].toString(), r[5].toDateTime(), r[6].toString(),       r[7].toInt() != 0,
                      r[8].toDateTime(), r[9].toString()};
    return out;
}

void release(int repairKod, const QDateTime &moment, const QString &user)
{
    DM->runUnit([&] {
        const auto rows = DM->select(QStringLiteral("select KODTOV, KOL, RELEASED from REMONT where KOD=:KOD"),
                                     {{QStringLiteral("KOD"), repairKod}});
        // A missing record, or one already released, stops the unit as Changed before anything is
        // written.
        if (rows.isEmpty() || rows[0][2].toInt() != 0)
            throw DbError(QStringLiteral("Запись о ремонте изменена на другом рабочем месте."),
                          DbError::Kind::Changed);
        const int kodTov = rows[0][0].toInt();
        // The item's row is locked before any update; an empty answer means the item is gone.
        if (DM->lockRow(QStringLiteral("TOV"), kodTov, QStringLiteral("KOD")).isEmpty())
            throw DbError(QStringLiteral("Товар удалён на другом рабочем месте."), DbError::Kind::Changed);
        const QVariantMap values{{QStringLiteral("KOD"), repairKod}, {QStringLiteral("D"), moment},
                                 {QStringLiteral("U"), user}};
        // Only RELUSR is checked, since it is the only text this update writes.
        DM->CheckTexts(QStringLiteral("REMONT"), {{QStringLiteral("RELUSR"), user}});
        // The record's own update conflicts with a release on another workstation: the unit runs again and stops
        // above.
        DM->exec(QStringLiteral("update REMONT set RELEASED=1, RELDAT=:D, RELUSR=:U where KOD=:KOD"), values);
        // maxvalue keeps the counter from going below zero: REMONTCOUNT 2 minus KOL 3 gives 0.
        static const QString lower =
            QStringLiteral("update TOV set REMONTCOUNT=maxvalue(REMONTCOUNT-:KOL, 0), DOST=%1 where KOD=:KOD")
                .arg(orderstock::followingDost(QStringLiteral("maxvalue(REMONTCOUNT-:KOL, 0)")));
        // KOL comes from the record read at the start of this unit, not from the caller.
        DM->exec(lower, {{QStringLiteral("KOL"), rows[0][1].toInt()}, {QStringLiteral("KOD"), kodTov}});
    });
}

} // namespace repairs
