/*
 * Works out how an order's money deposit settles its remainder and books the result into the order
 * in memory. compute derives Figures from the header's deposit fields, CalcSum's remainder and the
 * cash rows, working in kopecks. text renders those Figures for the return screen. apply first
 * checks that the given Figures still equal compute(order), then appends cash rows and changes the
 * deposit states. Because of that check, a second apply with the same Figures returns false
 * instead of booking twice.
 */
#include "data/settlement.h"

#include "core/money.h"
#include "core/numbers.h"

#include <QStringList>
#include <algorithm>

namespace settlement {
namespace {

// These values are the TIP codes of the cash rows that cashRow writes and depositNonCash reads.
enum CashKind { DepositReturned = 0, OrderPayment = 1, DepositReceived = 2 };

// The deposit goes back the way it came: the way of the latest deposit received, cash when there is none.
bool depositNonCash(const QVector<rental::TKASSA> &cash)
{
    // The latest row is chosen by DAT, with the larger KOD winning ties. NAL 0 marks a non-cash
    // row, as cashRow writes it.
    const rental::TKASSA *latest = nullptr;
    for (const rental::TKASSA &k : cash)
        if (k.TIP == DepositReceived && (!latest || k.DAT > latest->DAT || (k.DAT == latest->DAT && k.KOD > latest->KOD)))
            latest = &k;
    return latest && latest->NAL == 0;
}

QString itemDepositText(const ordersave::Header &h)
{
    // With ZAL "паспорт" and ZALPRIM "копия" the result is "паспорт (копия)". An empty ZAL gives
    // just "(копия)", with no leading space.
    QString s = h.ZAL.trimmed();
    if (!h.ZALPRIM.trimmed().isEmpty())
        s += (s.isEmpty() ? QString() : QStringLiteral(" ")) + QLatin1Char('(') + h.ZALPRIM.trimmed() + QLatin1Char(')');
    return s;
}

bool allReturned(const QVector<rental::TTovar> &goods)
{
    return std::none_of(goods.cbegin(), goods.cend(), [](const rental::TTovar &l) { return l.TIP == 1 || l.TIP == 2; });
}

rental::TKASSA cashRow(const ordersave::EditedOrder &order, int kind, qint64 kopecks, const QString &note,
                       const QDateTime &moment, bool nonCash)
{
    rental::TKASSA k;
    k.KODZAK = order.header.KOD;
    k.KODKL = order.KLNT.Kod;
    k.TIP = kind;
    // PR is 1 for income and 0 for expense. The sign stays in SUMMA as well.
    k.PR = kopecks >= 0 ? 1 : 0;
    k.NAL = nonCash ? 0 : 1;
    k.DAT = moment;
    k.SUMMA = money::fromKopecks(kopecks);
    k.PRIM = note;
    k.NAZN = QStringLiteral("Заказ №") + QString::number(order.header.NUM) + QStringLiteral(" от ")
             + order.header.DAT.toString(QStringLiteral("dd.MM.yyyy"));
    return k;
}

QString amount(double v) { return numbers::formatMoney(v); }

} // namespace

Figures compute(const ordersave::EditedOrder &order)
{
    const ordersave::Header &h = order.header;
    Figures f;
    // Only a deposit marked 1 with a ZALSUM counts, and a negative sum counts as 0.
    const qint64 held =
        h.ZALDENSOST == 1 && !h.ZALSUM.isNull() ? std::max<qint64>(0, money::toKopecks(h.ZALSUM.toDouble())) : 0;
    const qint64 remainder = money::toKopecks(rental::CalcSum(order.order, order.items).SUMOST);
    const qint64 owed = std::max<qint64>(0, remainder);
    // Example: 5000.00 held and a remainder of 1200.00 give fromDeposit 1200, givenBack 3800 and
    // stillOwed 0. A remainder of -300 gives owed 0, overpaid 300 and the whole 5000 given back.
    const qint64 paid = std::min(held, owed);
    f.deposit = money::fromKopecks(held);
    f.owed = money::fromKopecks(owed);
    f.overpaid = money::fromKopecks(std::max<qint64>(0, -remainder));
    f.fromDeposit = money::fromKopecks(paid);
    f.givenBack = money::fromKopecks(held - paid);
    f.stillOwed = money::fromKopecks(owed - paid);
    f.itemDeposit = h.ZALDOCSOST == 1;
    f.itemDepositText = f.itemDeposit ? itemDepositText(h) : QString();
    f.allReturned = allReturned(order.order.goods);
    // The way the deposit came in is looked up only when there is money to give back.
    f.nonCash = held > 0 && depositNonCash(order.order.cash);
    return f;
}

QString text(const Figures &f)
{
    QStringList lines;
    if (f.deposit > 0)
        lines << QStringLiteral("Денежный залог: %1.").arg(amount(f.deposit));
    else
        lines << QStringLiteral("Денежного залога нет.");
    lines << (f.owed > 0 ? QStringLiteral("Долг по заказу: %1.").arg(amount(f.owed))
                         : QStringLiteral("Долга по заказу нет."));
    if (f.fromDeposit > 0)
        lines << QStringLiteral("В оплату долга из залога: %1.").arg(amount(f.fromDeposit));
    if (f.givenBack > 0)
        lines << QStringLiteral("Вернуть клиенту из залога: %1.").arg(amount(f.givenBack));
    if (f.stillOwed > 0)
        lines << (f.deposit > 0 ? QStringLiteral("Залога не хватает: клиент должен доплатить %1.")
                                : QStringLiteral("Клиент должен оплатить %1."))
                     .arg(amount(f.stillOwed));
    if (f.overpaid > 0)
        lines << QStringLiteral("Клиент переплатил %1: переплату верните отдельной операцией.").arg(amount(f.overpaid));
    if (f.itemDeposit)
        lines << QStringLiteral("Вернуть вещевой залог: %1.")
                     .arg(f.itemDepositText.isEmpty() ? QStringLiteral("без описания") : f.itemDepositText);
    return lines.join(QLatin1Char('\n'));
}

bool apply(ordersave::EditedOrder &order, const Figures &figures, const QDateTime &moment)
{
    // Figures holds values converted from kopecks, so an exact comparison is reliable. After apply
    // the deposit states read 2 and compute gives different Figures.
    if (!(compute(order) == figures))
        return false;
    const qint64 fromDeposit = money::toKopecks(figures.fromDeposit);
    const qint64 givenBack = money::toKopecks(figures.givenBack);
    QVector<rental::TKASSA> &cash = order.order.cash;
    if (fromDeposit > 0) {
        // The expense and the income of the same amount cancel in the till, and the income lowers
        // the order's remainder.
        cash << cashRow(order, DepositReturned, -fromDeposit, PaidFromDepositNote, moment, figures.nonCash);
        cash << cashRow(order, OrderPayment, fromDeposit, PaidFromDepositNote, moment, figures.nonCash);
    }
    if (givenBack > 0)
        cash << cashRow(order, DepositReturned, -givenBack, GivenBackNote, moment, figures.nonCash);
    // A deposit marked taken is given back even when no amount was entered for it.
    if (order.header.ZALDENSOST == 1)
        order.header.ZALDENSOST = 2;
    if (figures.itemDeposit)
        order.header.ZALDOCSOST = 2;
    return true;
}

} // namespace settlement
