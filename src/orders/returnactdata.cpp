/*
 * Builds a return act from an edited order and the settlement figures, then prints it. act copies
 * the header and client, collects the returned goods lines with their condition notes and the
 * late-fee lines, and derives what was paid before the settlement. print reads the company details
 * inside a database unit and passes the act to returnact::print.
 */
#include "orders/returnactdata.h"

#include "core/money.h"
#include "data/dm.h"

namespace returnactdata {

returnact::Act act(const ordersave::EditedOrder &order, const settlement::Figures &figures, const QDateTime &returned,
                   const orderprint::Company &company, const QHash<int, QString> &conditions)
{
    returnact::Act a;
    a.NUM = order.header.NUM;
    a.DAT = order.header.DAT;
    a.returned = returned;
    a.clientName = order.client.NAME;
    a.clientPhone = order.client.MOBTEL;
    a.company = company;
    for (const rental::TTovar &l : order.order.goods) {
        // Only lines with TIP 3 go on the act.
        if (l.TIP != 3)
            continue;
        // value() gives a default GoodsText for a missing goods code, which prints as a blank name
        // and barcode. A missing condition is likewise blank.
        const ordersave::GoodsText g = order.goods.value(l.KODTOV);
        a.lines << returnact::ReturnedLine{g.NAZV, g.STRIHKOD, l.ZAKCOUNT, l.PEROT, l.PERDO, l.SUMITOG,
                                           conditions.value(l.KOD)};
    }
    for (const rental::TUslug &u : order.order.services)
        if (order.services.value(u.KODUSL) == LateFeeService)
            a.fees << returnact::FeeLine{LateFeeService, u.SUMITOG, u.PRIM};
    // The remainder before the settlement was owed, or less the overpayment: what was paid follows from it.
    a.orderTotal = rental::CalcSum(order.order, order.items).SUMITOG;
    // Total 1000 and owed 300 give 700 paid. Total 1000, owed 0 and overpaid 200 give 1200.
    a.paidBefore = money::sum({a.orderTotal, -figures.owed, figures.overpaid});
    a.figures = figures;
    return a;
}

QString print(const ordersave::EditedOrder &order, const settlement::Figures &figures, const QDateTime &returned,
              const QHash<int, QString> &conditions)
{
    orderprint::Company company;
    // Only the company read runs inside the unit; printing happens after it.
    DM->runUnit([&] { company = orderprint::readCompany(); });
    return returnact::print(act(order, figures, returned, company, conditions));
}

} // namespace returnactdata
