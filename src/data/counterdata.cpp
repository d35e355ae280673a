#include "data/counterdata.h"

#include "data/dm.h"

namespace counterdata {

QVector<OpenLine> openLines(const QString &barcode)
{
    QVector<OpenLine> out;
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
    return DM->scalar(QStringLiteral("select first 1 1 from TOV where STRIHKOD=:S"), {{QStringLiteral("S"), barcode}})
        .isValid();
}

void requireLinesAsLoaded(int kodZak, const QVector<LoadedLine> &lines)
{
    if (DM->lockRow(QStringLiteral("ZAKAZ"), kodZak, QStringLiteral("KOD")).isEmpty())
        throw DbError(QStringLiteral("Заказ удалён на другом рабочем месте.\nНичего не сохранено."),
                      DbError::Kind::Changed);
    QHash<int, QPair<int, int>> stored; // KOD -> (TIP, ZAKCOUNT)
    for (const QVariantList &r : DM->select(QStringLiteral("select KOD, TIP, ZAKCOUNT from ZAKTOV where KODZAK=:KODZAK"),
                                            {{QStringLiteral("KODZAK"), kodZak}}))
        stored.insert(r[0].toInt(), {r[1].toInt(), r[2].toInt()});
    for (const LoadedLine &l : lines)
        if (stored.value(l.kod, {0, 0}) != qMakePair(l.tip, l.units))
            throw DbError(QStringLiteral("Строку «%1» этого заказа изменили на другом рабочем месте: её единицы уже "
                                         "выданы, возвращены или их число другое.\nНичего не сохранено.")
                              .arg(l.name),
                          DbError::Kind::Changed);
}

void writeConditions(const QHash<int, QString> &notes)
{
    for (auto it = notes.cbegin(); it != notes.cend(); ++it) {
        DM->CheckTexts(QStringLiteral("ZAKTOV"), {{QStringLiteral("SOST"), it.value()}});
        DM->exec(QStringLiteral("update ZAKTOV set SOST=:SOST where KOD=:KOD"),
                 {{QStringLiteral("SOST"), it.value()}, {QStringLiteral("KOD"), it.key()}});
    }
}

} // namespace counterdata
