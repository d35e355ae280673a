#pragma once
#include <QDateTime>
#include <QString>
#include <QVector>

// Units of goods items in repair: the records of units that came back damaged from an order (table REMONT) and
// their release. The item's REMONTCOUNT counts the units of its records not released; those units are never free
// for an order (orderstock::itemUnits, bookings::read). Every value is bound.
namespace repairs {

// Damaged units of an item that came back on an order.
struct Damage {
    int kodTov = 0;
    int kodZak = 0;
    int units = 0;
    QString note;
};

// Inside a unit that has locked the items' rows (ordersave::save's alsoInUnit does): one REMONT record per damage
// with `units` > 0, at `moment` by `user`, and each item's REMONTCOUNT raised by its units (an item of one unit
// is then "В ремонте" in DOST too, orderstock::followingDost). Throws DbError (a note too long for its column).
void sendToRepair(const QVector<Damage> &damages, const QDateTime &moment, const QString &user);

// A repair record as the goods editor lists it.
struct Record {
    int KOD = 0;
    int KODZAK = 0;
    int NUM = 0; // the order's number, 0 when the order is gone
    int KOL = 0;
    QString PRIM;
    QDateTime DAT;
    QString USR;
    bool released = false;
    QDateTime RELDAT;
    QString RELUSR;
};

// The item's repair records, newest first; one query. Throws DbError.
QVector<Record> recordsOf(int kodTov);

// Releases the units of a record in its own unit: locks the item, marks the record released at `moment` by `user`
// and lowers the item's REMONTCOUNT by its units (not below 0), an item of one unit taking the DOST of its
// counters. DbError Changed when the record is gone or was released meanwhile.
void release(int repairKod, const QDateTime &moment, const QString &user);

} // namespace repairs
