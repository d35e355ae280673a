/*
 * Works out a client's accumulative discount from their order payments and the SKID tiers.
 * SkidRefresh locks the client row, then calls paidTotal and readTiers, picks the percent with
 * tierPercent and writes KLIENT.SKIDVAL only when it changed.
 */
#include "data/skidka.h"

#include "core/money.h"
#include "data/dm.h"

namespace skidka {

double tierPercent(double paid, const QVector<Tier> &tiers)
{
    // The first matching tier wins. With tiers [0,10000) at 3 and [10000,50000) at 5, a total of
    // 10000 gives 5.
    for (const Tier &t : tiers)
        if (money::compare(t.OTS, paid) <= 0 && money::compare(paid, t.DOS) < 0)
            return t.PROC;
    return 0;
}

QVector<Tier> readTiers(TDM &dm)
{
    QVector<Tier> tiers;
    for (const QVariantList &r : dm.select(QStringLiteral("select OTS, DOS, PROC from SKID order by OTS, DOS, PROC")))
        tiers.append({r[0].toDouble(), r[1].toDouble(), r[2].toDouble()});
    return tiers;
}

double paidTotal(int klKod, TDM &dm)
{
    // Summed in kopecks row by row, as the order's remainder is: no binary residue decides a tier.
    money::Sum paid;
    for (const QVariantList &r : dm.select(QStringLiteral("select SUMMA from KASSA where KODKL=:KODKL and TIP=1"),
                                           {{QStringLiteral("KODKL"), klKod}}))
        paid.add(r[0].toDouble());
    return paid.value();
}

std::optional<double> SkidRefresh(int klKod, TDM &dm)
{
    std::optional<double> percent;
    dm.runUnit([&] {
        // The result is cleared at the start of the body, so only a pass that reaches the end sets
        // it.
        percent.reset();
        const QVariantMap client = dm.lockRow(QStringLiteral("KLIENT"), klKod, QStringLiteral("KOD,SKID,SKIDVAL"));
        if (client.isEmpty() || client.value(QStringLiteral("SKID")).toInt() != 1)
            return;
        const double value = tierPercent(paidTotal(klKod, dm), readTiers(dm));
        const QVariant stored = client.value(QStringLiteral("SKIDVAL"));
        // A null SKIDVAL counts as changed, so the first refresh always writes a value.
        if (stored.isNull() || stored.toDouble() != value)
            dm.UpdSkid(klKod, value);
        percent = value;
    });
    return percent;
}

std::optional<double> SkidRefresh(int klKod)
{
    return SkidRefresh(klKod, *DM);
}

} // namespace skidka
