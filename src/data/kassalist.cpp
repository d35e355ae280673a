/*
 * Builds the cash list's keyset query over KASSA inner-joined to its client and order, lets the
 * list re-sort only on the date or the amount, and makes one aggregate statement whose four kopeck
 * sums reuse that query's from, where and parameters, so the totals cover exactly the rows the
 * list shows. totalsOf turns the row that statement returns back into money.
 */
#include "data/kassalist.h"

#include "core/money.h"

#include <cmath>

namespace kassalist {

namespace {
// The amount in kopecks as money::toKopecks rounds it: to a millionth first, then half a kopeck away from zero.
const char *const Kopecks = "round(round(kas.SUMMA*1000000)/10000)";
} // namespace

// The joins are inner, so an operation whose client or order row is missing is not listed or
// summed. The name filter lowers both sides, so the like match ignores case.
KeysetQuery query(const TDM::KassaFilter &f)
{
    KeysetQuery q;
    q.columns = QStringLiteral("kas.*, z.NUM as ZAKNUM, z.DAT as ZAKDAT, kl.NAME as KLNTNAME");
    q.from = QStringLiteral("KASSA kas join KLIENT kl on kl.KOD=kas.KODKL join ZAKAZ z on z.KOD=kas.KODZAK");
    q.where = QStringLiteral("kas.DAT>=:D1 and kas.DAT<:D2 and kas.TIP>=:TIP1 and kas.TIP<=:TIP2 "
                             "and z.NUM>=:NUM1 and z.NUM<=:NUM2 "
                             "and lower(kl.NAME) like lower(cast(:NAME as varchar(120))) "
                             "and kas.NAL>=:NAL1 and kas.NAL<=:NAL2");
    // The where names :D1 to :NAL2, so f.params() must bind each of them by that name.
    q.params = f.params();
    // Each column has a field twin: the column is used in SQL, and the field reads the same value
    // back from a result row by name (kas.* yields KOD and DAT).
    q.keyColumn = QStringLiteral("kas.KOD");
    q.keyField = QStringLiteral("KOD");
    q.sortColumn = QStringLiteral("kas.DAT");
    q.sortField = QStringLiteral("DAT");
    q.descending = true;
    return q;
}

bool sort(KeysetQuery &q, const QString &field, bool descending)
{
    // The columns with an index of (column, KOD) each way (schema: the list indexes).
    const QString f = field.toUpper();
    // Any other field leaves q untouched. For example, "summa" becomes "SUMMA" and sorts on
    // kas.SUMMA.
    if (f != QLatin1String("DAT") && f != QLatin1String("SUMMA"))
        return false;
    q.sortColumn = QStringLiteral("kas.") + f;
    q.sortField = f;
    q.descending = descending;
    return true;
}

ListLoader::Statement totals(const TDM::KassaFilter &f)
{
    // Only from, where and params are taken from the list query. Its order and paging play no part
    // in a sum.
    const KeysetQuery q = query(f);
    const QString k = QLatin1String(Kopecks);
    // A case with no else yields NULL for rows of the other kinds, and sum skips them. A zero
    // amount counts as incoming. For example, NAL=1 with SUMMA -3.50 lands in the third sum, cash
    // out.
    return {QStringLiteral("select "
                           "sum(case when kas.NAL=1 and kas.SUMMA>=0 then %1 end), "
                           "sum(case when kas.NAL=0 and kas.SUMMA>=0 then %1 end), "
                           "sum(case when kas.NAL=1 and kas.SUMMA<0 then %1 end), "
                           "sum(case when kas.NAL=0 and kas.SUMMA<0 then %1 end) "
                           "from %2 where %3")
                .arg(k, q.from, q.where),
            q.params};
}

TDM::KassaTotals totalsOf(const QVariantList &row)
{
    const auto sum = [&row](int i) {
        // llround rather than truncation, so a sum that comes back as 1234.9999 still gives 1235
        // kopecks.
        return money::fromKopecks(static_cast<qint64>(std::llround(row.value(i).toDouble())));
    };
    return {sum(0), sum(1), sum(2), sum(3)};
}

} // namespace kassalist
