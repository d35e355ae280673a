#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>

#include "core/rental.h"

// When the units of a goods item are taken: the lines of orders that hold units over a period, and how many units
// stay free from one moment to another. The stock counters say how many units are reserved, on hire or sold; this
// says when.
namespace availability {

// One goods line of an order that holds units of the item (states 1 reserved, 2 on hire, 4 sold).
struct Booking {
    int lineKod = 0; // ZAKTOV.KOD, 0 for a line not stored yet
    int kodZak = 0;  // ZAKAZ.KOD
    int num = 0;     // ZAKAZ.NUM
    QString client;  // KLIENT.NAME
    int tip = 1;     // ZAKTOV.TIP
    QDateTime from, to;
    int count = 1;
};

// The order's own lines of the item kodTov as the editor holds them, as bookings of order kodZak.
QVector<Booking> ownLines(const QVector<rental::TTovar> &lines, int kodTov, int kodZak);

// The units of the item itself.
struct ItemStock {
    int count = 0;      // COUNTTOVAR
    int repair = 0;     // REMONTCOUNT: never free
    int writtenOff = 0; // SPISANCOUNT: never free
    int sold = 0;       // units sold on the stored lines of other orders (of every order for the calendar): gone
};

// The line is on hire past its end and not returned: it holds its units from its start on, without end.
bool overdue(const Booking &b, const QDateTime &now);

// The line holds units at some minute of [from, to): a reserved line over its period, a line on hire over its period
// or, when overdue, from its start on; a sold line always; any other state never. Two periods that only touch (one
// ends at 12:00, the next starts at 12:00) do not overlap; one minute in common does.
bool holds(const Booking &b, const QDateTime &from, const QDateTime &to, const QDateTime &now);

// The units free over [from, to) for a line of order `kodZak` (0: not stored yet): the item's units outside repair,
// write-off and sales, less the units of every reserved or on-hire line that holds over the period. `stored` are
// the item's reserved and on-hire lines as stored (this order's are left out: the editor's lines replace them);
// `own` are this order's other lines as the editor holds them now (its sold lines are gone too). The free figure
// may be below zero on an over-booked item.
struct PeriodFree {
    int free = 0;
    int total = 0;              // the units there are to hire at all (not in repair, written off or sold): "M" of "N из M"
    QVector<Booking> conflicts; // the stored reserved and on-hire lines of other orders that hold over the period, by start
};
PeriodFree freeOver(const ItemStock &item, const QVector<Booking> &stored, const QVector<Booking> &own, int kodZak,
                    const QDateTime &from, const QDateTime &to, const QDateTime &now);

// "Свободно на период: N из M".
QString freeText(const PeriodFree &f);
// A conflict as a line of a warning: "№ 12, Иванов, Резерв, 10.06.2025 10:00 – 12.06.2025 10:00, 1 шт."
QString conflictText(const Booking &b, const QDateTime &now);
// The caption of a state in the conflicts list and the calendar: "Резерв", "Прокат", "Просрочен", "Продан".
QString stateText(const Booking &b, const QDateTime &now);

// The units free on each day of [first, last] (a day counts a booking that holds at any minute of it); item.sold
// holds the units sold on every order.
QVector<int> freePerDay(const ItemStock &item, const QVector<Booking> &bookings, const QDate &first,
                        const QDate &last, const QDateTime &now);

} // namespace availability
