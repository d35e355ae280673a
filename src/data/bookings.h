#pragma once
#include "core/availability.h"

#include <optional>

// The bookings of one goods item as stored: its units and its reserved and on-hire lines with their orders and
// clients, read in one query; and the shop's choice of bound for the goods line dialog.
namespace bookings {

struct Item {
    int kod = 0;
    QString name; // TOV.NAZV
    availability::ItemStock stock;
    QVector<availability::Booking> lines; // reserved and on-hire lines, by start
};

// The item with the lines of every order but `exceptOrder` (0: every order); stock.sold counts the units sold on
// those orders. Nothing when the item does not exist. One query. Throws DbError.
std::optional<Item> read(int kodTov, int exceptOrder = 0);

// "Проверять свободные единицы по периоду" (NASTR.PERIODCHECK): the units free over the line's period bound the
// goods line instead of the stock counters. Off by default. Throws DbError.
bool periodCheck();
void setPeriodCheck(bool on);

} // namespace bookings
