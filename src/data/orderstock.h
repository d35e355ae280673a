#pragma once
#include "core/rental.h"

#include <QHash>
#include <QList>
#include <optional>

// What the order rules read from the goods items and the lines of all orders, and the stock counters that saving
// and deleting orders keep equal to the sums of the lines. Every statement binds its values.
namespace orderstock {

// The units of a goods item for a line of order kodZak (0: an order not stored yet): COUNTTOVAR, REMONTCOUNT,
// SPISANCOUNT and the units on the lines of all other orders in states 1, 2 and 4. Empty when the item does not
// exist. One query. Throws DbError.
std::optional<rental::ItemUnits> itemUnits(int kodTov, int kodZak);

// Locks the TOV rows of the items (one statement per 500 keys, ascending keys) and returns the keys of the items
// that exist. Inside a unit only. Throws DbError.
QList<int> lockItems(const QList<int> &kodTovs);

// Sets RESERVCOUNT, PROCATCOUNT and PRODANCOUNT of each item to the units on the lines of all orders (archived ones
// too, whatever their dates) in states 1, 2 and 4. Inside a unit only: locks the items' rows first, then writes the
// counters that differ in one statement per 500 items. Items that no longer exist are skipped. Throws DbError.
void recountStock(const QList<int> &kodTovs);
// The same for items this unit has already locked with lockItems.
void recountLocked(const QList<int> &kodTovs);

// DOST of a goods item as its counters give it, an SQL expression over its TOV row for an update's SET: for an
// item of one unit the state of that unit (stock::singleUnitState: the last counted state holding it, "В наличии"
// when none), as the goods editor stores it; an item of more units keeps its DOST. `remontCount` stands for
// REMONTCOUNT: an update that changes it passes the new value, since every SET expression reads the old row.
QString followingDost(const QString &remontCount);

// InReserv: another order than kodZak has a line of the item whose rental starts after now (Clock::now()).
// Throws DbError.
bool InReserv(int kodZak, int kodTov);

// Prices, extra day prices and deposit advice of the items by key, in two queries; a key that does not exist is
// missing from the answer. Throws DbError.
QHash<int, rental::Item> readItems(const QList<int> &kodTovs);

// CenaTovara of a stored goods item: 0 for a key of 0 or less or an item that does not exist. Throws DbError.
double CenaTovara(int kodTov, bool prod, int mn, int ch, int dn);

} // namespace orderstock
