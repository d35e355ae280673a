/*
 * Serves the counter screen's barcode lookups and the checks and writes of its save. openLines and
 * itemExists read by barcode. requireLinesAsLoaded is called inside a unit before anything is
 * written: it locks the order row, compares each loaded line with its stored row and throws
 * DbError Changed on the first difference. writeConditions then stores the condition notes line by
 * line.
 */
#include "data/counterdata.h"

#include "core/money.h"
#include "data/dm.h"

namespace counterdata {

QVector<OpenLine> openLines(const QString &barcode)
{
    QVector<OpenLine> out;
    // TIP descending puts state 2 before state 1, and then start and key give a fixed order even
    // for equal starts. A NULL ARCH counts as not archived.
    const auto rows = DM->select(
        QStringLiteral("select z.KOD, z.NUM, b.KOD, b.TIP, b.PEROT from TOV t join ZAKTOV b on b.KODTOV=t.KOD and "
                       "b.TIP in (1, 2) join ZAKAZ z on z.KOD=b.KODZAK where t.STRIHKOD=:S and "
                       "coalesce(z.ARCH, 0)=0 order by b.TIP desc, b.PEROT, b.KOD"),
        {{QStringLiteral("S"), barcode}});
    for (const QVariantList &r : rows)
        out << OpenLine{r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt(), r[4].toDateTime()};
    return out;
}

bool itemExists(const QString &barcode)
{
    // Existence is taken from whether scalar's result is valid; the selected value itself is
    // always the constant 1.
    return DM->scalar(QStringLiteral("select first 1 1 from TOV where STRIHKOD=:S"), {{QStringLiteral("S"), barcode}})
        .isValid();
}

namespace {

bool sameAsStored(const rental::TTovar &l, const QVariantList &r)
{
    // The indexes follow the select in requireLinesAsLoaded with KOD dropped. Money is compared in
    // whole kopecks, so a double that rounds to the same kopeck is not a change, while dates and
    // counts must match exactly.
    return r[0].toInt() == l.TIP && r[1].toInt() == l.ZAKCOUNT && r[2].toDateTime() == l.PEROT
           && r[3].toDateTime() == l.PERDO && money::toKopecks(r[4].toDouble()) == money::toKopecks(l.SUMPROK)
           && money::toKopecks(r[5].toDouble()) == money::toKopecks(l.SKID)
           && money::toKopecks(r[6].toDouble()) == money::toKopecks(l.SUMITOG);
}

} // namespace

void requireLinesAsLoaded(int kodZak, const QVector<LoadedLine> &lines)
{
    // An empty result from lockRow means the order row is gone, and the check stops before any
    // line is read.
    if (DM->lockRow(QStringLiteral("ZAKAZ"), kodZak, QStringLiteral("KOD")).isEmpty())
        throw DbError(QStringLiteral("Заказ удалён на другом рабочем месте.\nНичего не сохранено."),
                      DbError::Kind::Changed);
    // Stored lines are keyed by KOD, each holding its columns from TIP on, to match sameAsStored's
    // indexes.
    QHash<int, QVariantList> stored;
    for (const QVariantList &r :
         DM->select(QStringLiteral("select KOD, TIP, ZAKCOUNT, PEROT, PERDO, SUMPROK, SKID, SUMITOG from ZAKTOV "
                                   "where KODZAK=:KODZAK"),
                    {{QStringLiteral("KODZAK"), kodZak}}))
        stored.insert(r[0].toInt(), r.mid(1));
    for (const LoadedLine &l : lines) {
        const auto it = stored.constFind(l.line.KOD);
        // A loaded line whose key is no longer stored counts as changed as well. Stored lines the
        // screen did not load are not compared.
        if (it == stored.cend() || !sameAsStored(l.line, *it))
            throw DbError(QStringLiteral("Строку «%1» этого заказа изменили на другом рабочем месте: её единицы уже "
                                         "выданы, возвращены или их число другое.\nНичего не сохранено.")
                              .arg(l.name),
                          DbError::Kind::Changed);
    }
}

void writeConditions(const QHash<int, QString> &notes)
{
    for (auto it = notes.cbegin(); it != notes.cend(); ++it) {
        // CheckTexts runs first, so a note too long for SOST throws before that line's update.
        DM->CheckTexts(QStringLiteral("ZAKTOV"), {{QStringLiteral("SOST"), it.value()}});
        DM->exec(QStringLiteral("update ZAKTOV set SOST=:SOST where KOD=:KOD"),
                 {{QStringLiteral("SOST"), it.value()}, {QStringLiteral("KOD"), it.key()}});
    }
}

} // namespace counterdata
