#pragma once
#include "data/ordersave.h"

#include <QDateTime>
#include <QString>

// The deposit settled when an order's goods are back: what the client still owes (goods, services and fee lines
// less the payments, as CalcSum counts it) is paid from the money deposit held, the rest of the deposit is given
// back, and both deposits are marked given back. compute() only reads the order; apply() changes it in memory, so
// that one ordersave::save writes the cash rows and the deposit states together as one unit.
namespace settlement {

struct Figures {
    double deposit = 0;     // the money deposit held: ZALSUM while ZALDENSOST is 1 "Взят", else 0
    double owed = 0;        // the order's remainder (CalcSum's SUMOST), 0 when nothing is owed
    double overpaid = 0;    // paid beyond the order's total (a negative remainder), not settled here
    double fromDeposit = 0; // paid from the deposit: the smaller of deposit and owed
    double givenBack = 0;   // the deposit less what pays the debt
    double stillOwed = 0;   // owed less what the deposit pays
    bool itemDeposit = false; // an item deposit is held (ZALDOCSOST 1): it is given back
    QString itemDepositText;  // ZAL with ZALPRIM in parentheses
    bool allReturned = false; // no goods line is reserved or on hire any more
    bool nonCash = false;     // the deposit was received non-cash: it goes back the same way
    bool operator==(const Figures &) const = default;
    // Something to book: a money deposit or an item deposit is held.
    bool settles() const { return deposit > 0 || itemDeposit; }
};

// The figures of the order as it stands in memory, in kopecks.
Figures compute(const ordersave::EditedOrder &order);

// The figures in words for the return screen, one statement a line; what stays owed is said plainly.
QString text(const Figures &figures);

// The cash rows' notes.
inline const QString PaidFromDepositNote = QStringLiteral("Оплата долга из залога");
inline const QString GivenBackNote = QStringLiteral("Возврат залога");

// Books the figures into the order at `moment`: the part of the deposit that pays the debt as a deposit given back
// (kind 0, expense) and an order payment of the same amount (kind 1, income), so the till is unchanged and the
// remainder falls; the rest of the deposit as a deposit given back; the money and item deposits marked 2 "Отдан".
// False, with the order unchanged, when the figures are not compute(order) any more (booked already, or the order
// changed since); save the order with ordersave::save afterwards.
bool apply(ordersave::EditedOrder &order, const Figures &figures, const QDateTime &moment);

} // namespace settlement
