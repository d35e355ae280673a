#pragma once
#include "data/latefees.h"
#include "data/ordersave.h"
#include "data/settlement.h"
#include "documents/returnact.h"

#include <QDateTime>
#include <QHash>
#include <QString>

// The return act of an order as the editor or the return screen holds it: the act's data taken from the
// EditedOrder and the settled figures, and the act printed into Tmp/.
namespace returnactdata {

// The service whose lines are the order's late fees; the act lists them.
inline const QString &LateFeeService = latefees::FeeServiceName;

// The act of the order: its returned goods lines (state 3, in the order's line order) with the condition noted for
// each (conditions by ZAKTOV.KOD; none: blank), its late-fee lines, the total and what was paid before the
// settlement, and the figures as compute() gave them before apply().
returnact::Act act(const ordersave::EditedOrder &order, const settlement::Figures &figures, const QDateTime &returned,
                   const orderprint::Company &company, const QHash<int, QString> &conditions = {});

// Reads the company details, fills the shipped template into Tmp/ and returns the file (not opened). Throws DbError,
// DocError.
QString print(const ordersave::EditedOrder &order, const settlement::Figures &figures, const QDateTime &returned,
              const QHash<int, QString> &conditions = {});

} // namespace returnactdata
