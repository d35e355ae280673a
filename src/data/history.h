#pragma once
#include <QDateTime>
#include <QString>
#include <QVector>

class TDM;

// The history of orders and goods items (table ISTOR): who changed what, when, on which workstation. A change is
// recorded inside the unit that makes it, so a unit that rolls back leaves none and a unit run again after a
// conflict writes its records once. The records of one operation are written together in one statement (a save's
// records are collected first). The user is Session's, the workstation this computer's host name, the time Clock's.
namespace history {

enum class Kind {
    Created = 1,
    Header = 2,         // header fields, old → new
    GoodsAdded = 3,
    GoodsRemoved = 4,
    GoodsChanged = 5,   // which fields of the line
    ServiceAdded = 6,
    ServiceRemoved = 7,
    ServiceChanged = 8,
    State = 9,          // the order's general operation or a goods line's state
    PaymentAdded = 10,
    PaymentRemoved = 11,
    DepositAdded = 12,
    DepositRemoved = 13,
    CashChanged = 14,
    Archived = 15,
    Restored = 16,
    Deleted = 17,
    Printed = 18,
    Sent = 19,
    ItemCounters = 20,  // a goods item's counters changed by the goods editor
};

// The text shown for a kind ("Создан", "Строка товара добавлена" ...).
QString kindText(Kind kind);
QString kindText(int kind);

struct Record {
    QDateTime DAT;
    QString USR;
    QString HOST;
    int VID = 0;
    QString WHAT;
    int KODZAK = 0;
    int NUMZAK = 0;
    int KODTOV = 0;
};

// The records of one unit go into one statement, up to this many and this many characters of their texts (the
// text of ISTOR_ADD's records); a unit with more writes them in several.
constexpr int BatchRows = 40;
constexpr int BatchWidth = 8000;
// WHAT's width: a longer text is cut, ending with "…".
constexpr int WhatWidth = 1000;

// Writes the records (their time, user and workstation are set here) in the open unit of dm: one statement for up to
// BatchRows records of up to BatchWidth characters. DbError outside a unit.
void write(TDM &dm, const QVector<Record> &records);
// A record of the order (key and number), for write.
Record orderRecord(int kodZak, int numZak, Kind kind, const QString &what);
// Records a change of the order (key and number) in the open unit of dm. Requires an open unit.
void recordOrder(TDM &dm, int kodZak, int numZak, Kind kind, const QString &what);
// Records a change of a goods item in the open unit of dm. Requires an open unit.
void recordItem(TDM &dm, int kodTov, Kind kind, const QString &what);
// Records an event of an order that needs no other write (printed, sent): joins the open unit, else runs one of
// its own. The order's number is read with it; an order that no longer exists records nothing. Throws DbError.
void recordOrderEvent(TDM &dm, int kodZak, Kind kind, const QString &what);

// The records of an order, newest first (one query).
QVector<Record> orderHistory(TDM &dm, int kodZak);
// The records of a goods item, newest first.
QVector<Record> itemHistory(TDM &dm, int kodTov);
// The records of the deleted orders that carried this number, newest first.
QVector<Record> deletedOrderHistory(TDM &dm, int numZak);

// "old -> new" for one field, as the records write it (the database's character set has no arrow).
QString change(const QString &field, const QString &before, const QString &after);

} // namespace history
