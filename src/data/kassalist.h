#pragma once
#include "data/dm.h"
#include "data/keyset.h"
#include "data/listloader.h"

// The cash list (DM->Kassa's rows under the cash filter) read a page at a time, and its totals read in one
// aggregate select over the same filter: the list never has to be held whole to be shown, summed or exported.
namespace kassalist {

// The operations under the filter whose client and order exist, newest first (DAT desc, KOD desc). The engine walks
// KASSA's index of (DAT, KOD) from the period's end, so a page costs the same whatever the period.
KeysetQuery query(const TDM::KassaFilter &f);
// The list sorted by a column's field: the date and the amount have an index of (column, KOD) each way; the others
// have none (false, the list keeps its order).
bool sort(KeysetQuery &q, const QString &field, bool descending);
// One row of four sums over the filter: cash in, non-cash in, cash out, non-cash out, each in whole kopecks (every
// amount rounded to kopecks first, as money::Sum adds them).
ListLoader::Statement totals(const TDM::KassaFilter &f);
// The totals of that row (NULL sums count as 0).
TDM::KassaTotals totalsOf(const QVariantList &row);

} // namespace kassalist
