#include "data/dm.h"

#include "core/clock.h"
#include "core/money.h"
#include "data/kassalist.h"
#include "data/likepattern.h"

#include <iterator>

// The lists of the main window and the catalogues: the orders and their colouring flags, the cash list and its
// totals, the goods list and its filters.

KeysetQuery TDM::ZakazKeyset(const ZakazFilter &f)
{
    // "ARCH+0": the archive flag is no index key here, so the engine walks the orders in the sort order's index
    // and the first rows come at once.
    KeysetQuery q;
    q.columns = QStringLiteral(
        "z.KOD, z.NUM, z.TIP, z.ARCH, z.DAT, z.PEROT, z.PERDO, z.PERCH, z.PERDN, z.KLKOD, z.ZAL, z.ZALPRIM, "
        "z.ZALSUM, z.ZALDENSOST, z.ZALDOCSOST, z.SUMITOG, z.SUMOST, k.NAME as KLNTNAME, k.MOBTEL as KLNTTEL, "
        // The colours' open goods lines (reserved or on hire), read with each row shown: the earliest return and
        // the earliest one from the start of the reading day on. "PERDO+0" keeps the engine on the order's lines
        // (KODZAK's index): walking the index of PERDO for the minimum cost 25 times as much.
        "(select min(zt.PERDO+0) from ZAKTOV zt where zt.KODZAK=z.KOD and zt.TIP<3) as OPENPERDO, "
        "(select min(zt.PERDO+0) from ZAKTOV zt where zt.KODZAK=z.KOD and zt.TIP<3 and zt.PERDO+0>=:DAY0) as DUEPERDO");
    q.from = QStringLiteral("ZAKAZ z join KLIENT k on k.KOD=z.KLKOD");
    QString where = QStringLiteral("z.ARCH+0>=:ARCH1 and z.ARCH+0<=:ARCH2");
    if (f.num1 != ZakazFilter{}.num1 || f.num2 != ZakazFilter{}.num2)
        where += QStringLiteral(" and z.NUM>=:NUM1 and z.NUM<=:NUM2");
    if (!likepattern::matchesAll(f.karta))
        where += QStringLiteral(" and lower(coalesce(k.KARTA,'')) like lower(cast(:KARTA as varchar(120)))");
    if (!likepattern::matchesAll(f.name))
        where += QStringLiteral(" and lower(k.NAME) like lower(cast(:NAME as varchar(120)))");
    // An order is listed when it has a goods line matching the goods filters (any goods line when they are empty).
    QString goods;
    if (!likepattern::matchesAll(f.strihkod))
        goods += QStringLiteral(" and lower(coalesce(t.STRIHKOD,'')) like lower(cast(:STRIHKOD as varchar(120)))");
    if (!likepattern::matchesAll(f.nazv))
        goods += QStringLiteral(" and lower(t.NAZV) like lower(cast(:NAZV as varchar(120)))");
    if (goods.isEmpty())
        where += QStringLiteral(" and exists(select 1 from ZAKTOV zt where zt.KODZAK=z.KOD)");
    else
        where += QStringLiteral(" and exists(select 1 from ZAKTOV zt join TOV t on t.KOD=zt.KODTOV where zt.KODZAK=z.KOD")
               + goods + QLatin1Char(')');
    q.where = where;
    q.params = {{"NUM1", f.num1}, {"NUM2", f.num2}, {"STRIHKOD", f.strihkod}, {"NAZV", f.nazv},
                {"KARTA", f.karta}, {"NAME", f.name}, {"ARCH1", f.arch1}, {"ARCH2", f.arch2},
                {"DAY0", Clock::dayStart(Clock::today())}};
    return q;
}

bool TDM::SortZakazKeyset(KeysetQuery &q, const QString &field, bool descending)
{
    // The columns of the list and what the engine sorts them on; each of ZAKAZ's own has an index of its own with
    // the key (ascending and descending) in ListIndexStatements. The client's name and phone are sorted on their
    // copies on the order (KLNAME and KLTEL, kept equal to KLIENT's by triggers).
    static const QHash<QString, QString> columns{
        {"DAT", "z.DAT"},         {"NUM", "z.NUM"},         {"PEROT", "z.PEROT"},   {"PERDO", "z.PERDO"},
        {"SUMITOG", "z.SUMITOG"}, {"SUMOST", "z.SUMOST"},   {"ZALSUM", "z.ZALSUM"}, {"ZALDEN", "z.ZALDENSOST"},
        {"ZALDOC", "z.ZALDOCSOST"}, {"KLNTNAME", "z.KLNAME"}, {"KLNTTEL", "z.KLTEL"}};
    const auto it = columns.constFind(field.toUpper());
    if (it == columns.cend())
        return false;
    q.sortColumn = *it;
    q.sortField = field.toUpper();
    // The codes are listed under the names of their texts; the value sorted on is the code.
    if (q.sortField == QLatin1String("ZALDEN"))
        q.sortField = QStringLiteral("ZALDENSOST");
    else if (q.sortField == QLatin1String("ZALDOC"))
        q.sortField = QStringLiteral("ZALDOCSOST");
    q.descending = descending;
    return true;
}

QString TDM::ZakazSelect(const ZakazFilter &f)
{
    const KeysetQuery q = ZakazKeyset(f);
    return QStringLiteral("select %1 from %2 where %3 order by z.DAT desc").arg(q.columns, q.from, q.where);
}

void TDM::SetZakazFilter(const ZakazFilter &f)
{
    m_zakazFilter = f;
    Zakaz.SelectSQL = ZakazSelect(f);
    const QVariantMap params = ZakazKeyset(f).params;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        Zakaz.setParam(it.key(), it.value());
}

int TDM::ZakazFlags(const QVariant &openPerdo, const QVariant &duePerdo) const
{
    // A line due back earlier today is both due today and overdue.
    int flags = 0;
    const QDateTime due = duePerdo.toDateTime();
    if (!duePerdo.isNull() && due >= m_dayStart && due < m_dayEnd)
        flags |= 1;
    if (!openPerdo.isNull() && openPerdo.toDateTime() < m_now)
        flags |= 2;
    return flags;
}

void TDM::SetZakazClock()
{
    const QDateTime now = Clock::now();
    m_dayStart = Clock::dayStart(now.date());
    m_dayEnd = Clock::nextDayStart(now.date());
    m_now = now;
}

void TDM::RecomputeZakazFlags()
{
    SetZakazClock();
    Zakaz.recomputeCalc(QStringLiteral("DUETODAY"));
    Zakaz.recomputeCalc(QStringLiteral("OVERDUE"));
}

QString TDM::ListStampSQL()
{
    // The newest change and the count of the thousand numbers below it: a change that took its number before the
    // newest one but committed after it still changes the count.
    return QStringLiteral("select m.NEWEST, (select count(*) from CHANGES c where c.KOD > m.NEWEST - 1000) "
                          "from (select max(KOD) as NEWEST from CHANGES) m");
}

TDM::ListStamp TDM::ListStampOf(const QVariantList &row)
{
    if (row.size() < 2)
        return {};
    return {row[0], row[1].toLongLong()};
}

TDM::ListStamp TDM::ReadListStamp()
{
    const auto rows = select(ListStampSQL());
    return rows.isEmpty() ? ListStamp{} : ListStampOf(rows.first());
}

bool TDM::SortCustomClientDataSet(DataSet &ds, const QString &fieldName)
{
    return ds.sortToggle(fieldName);
}

QVariantMap TDM::ZakazRow(const QVariant &kod)
{
    // The row as the list shows it, whatever the filter: the actions read the one order they act on.
    KeysetQuery q = ZakazKeyset(ZakazFilter{});
    QVariantMap params{{QStringLiteral("KOD"), kod}, {QStringLiteral("DAY0"), q.params.value(QStringLiteral("DAY0"))}};
    DataSet row(this, QStringLiteral("ZakazRow"));
    Zakaz.copyDefinitionTo(row);
    row.clearParams();
    row.SelectSQL = QStringLiteral("select %1 from %2 where z.KOD=:KOD").arg(q.columns, q.from);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        row.setParam(it.key(), it.value());
    row.open();
    QVariantMap out;
    if (row.rowCount() > 0)
        for (const QString &f : row.fields())
            out.insert(f, row.value(0, f));
    return out;
}

QVariantMap TDM::KassaFilter::params() const
{
    return {{"D1", periodFrom}, {"D2", Clock::nextDayStart(periodTo.date())}, {"TIP1", tip1}, {"TIP2", tip2}, {"NUM1", num1},
            {"NUM2", num2}, {"NAME", name}, {"NAL1", nal1}, {"NAL2", nal2}};
}

void TDM::SetKassaFilter(const KassaFilter &f)
{
    m_kassaFilter = f;
    const QVariantMap p = f.params();
    for (auto it = p.cbegin(); it != p.cend(); ++it)
        Kassa.setParam(it.key(), it.value());
}

double TDM::KassaTotals::inSum() const
{
    return money::sum({nalIn, beznalIn});
}

double TDM::KassaTotals::outSum() const
{
    return money::sum({nalOut, beznalOut});
}

double TDM::KassaTotals::balance() const
{
    return money::sum({inSum(), outSum()});
}

TDM::KassaTotals TDM::ITOGSUMMA(const KassaFilter &f)
{
    // One query for the four sums instead of four: the same filter, split by means and sign.
    const ListLoader::Statement totals = kassalist::totals(f);
    const auto rows = select(totals.sql, totals.params);
    return rows.isEmpty() ? KassaTotals{} : kassalist::totalsOf(rows.first());
}

void TDM::OpenOrderLines(int kodZak)
{
    ZakTov.setParam("KODZAK", kodZak);
    ZakTov.open();
    ZakUsl.setParam("KODZAK", kodZak);
    ZakUsl.open();
}

QString TDM::TovarSelect()
{
    return QStringLiteral(
        "select a.KOD,a.KODKAT,a.STRIHKOD,a.ART,a.NAZV,a.GOD,a.KODHRAN,a.CENCH,a.CEND,a.CENZ,a.CENP,"
        "a.RECZ_DOC,a.RECZ_SUM,a.RECZ_SUMV,a.DOST,a.STRANA,a.PROIZV,a.CVET,a.RAZM,a.PRIM,a.KODFIL,"
        "a.RESERVCOUNT,a.PROCATCOUNT,a.REMONTCOUNT,a.SPISANCOUNT,a.PRODANCOUNT,a.COUNTTOVAR,"
        "h.NAZV as HRAN, k.NAZV as KAT, "
        "a.COUNTTOVAR-a.RESERVCOUNT-a.PROCATCOUNT-a.REMONTCOUNT-a.SPISANCOUNT-a.PRODANCOUNT as NALICHCOUNT "
        "from TOV a left join HRAN h on h.KOD=a.KODHRAN left join KAT k on k.KOD=a.KODKAT");
}

namespace {
// The goods state filter's conditions by TovarFilter::state.
const char *const TovarStateClause[] = {
    "",
    " and ((a.COUNTTOVAR-a.RESERVCOUNT-a.PROCATCOUNT-a.REMONTCOUNT-a.SPISANCOUNT-a.PRODANCOUNT)>0 or a.RESERVCOUNT>0)",
    " and a.RESERVCOUNT>0",
    " and a.PROCATCOUNT>0",
    " and a.REMONTCOUNT>0",
    " and a.SPISANCOUNT>0",
    " and a.PRODANCOUNT>0",
};
QString likePattern(const QString &text)
{
    return QLatin1Char('%') + text.trimmed() + QLatin1Char('%');
}
} // namespace

QString TDM::TovarFilterSQL(const TovarFilter &f)
{
    QString sql = TovarSelect() + QStringLiteral(" where lower(a.NAZV) like lower(cast(:NAZV as varchar(120)))");
    if (!f.kodKat.isNull())
        sql += QStringLiteral(" and a.KODKAT=:KK");
    if (!f.kodHran.isNull())
        sql += QStringLiteral(" and a.KODHRAN=:KH");
    if (!f.art.trimmed().isEmpty())
        sql += QStringLiteral(" and lower(a.ART) like lower(cast(:ART as varchar(120)))");
    if (f.state > 0 && f.state < int(std::size(TovarStateClause)))
        sql += QLatin1String(TovarStateClause[f.state]);
    if (!f.strihkod.trimmed().isEmpty())
        sql += QStringLiteral(" and lower(a.STRIHKOD) like lower(cast(:STRIHKOD as varchar(120)))");
    return sql + QStringLiteral(" order by a.NAZV");
}

QVariantMap TDM::TovarParams(const TovarFilter &f)
{
    QVariantMap p{{"NAZV", likePattern(f.nazv)}};
    if (!f.kodKat.isNull())
        p.insert("KK", f.kodKat.toInt());
    if (!f.kodHran.isNull())
        p.insert("KH", f.kodHran.toInt());
    if (!f.art.trimmed().isEmpty())
        p.insert("ART", likePattern(f.art));
    if (!f.strihkod.trimmed().isEmpty())
        p.insert("STRIHKOD", likePattern(f.strihkod));
    return p;
}

void TDM::OpenTovar(const TovarFilter &f)
{
    Tovar.close();
    Tovar.SelectSQL = TovarFilterSQL(f);
    Tovar.clearParams();
    const QVariantMap p = TovarParams(f);
    for (auto it = p.begin(); it != p.end(); ++it)
        Tovar.setParam(it.key(), it.value());
    Tovar.open();
}
