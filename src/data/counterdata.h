#pragma once
#include "core/rental.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVector>

// What the counter (hand-out and return) reads and writes beside the order's own save: the open lines of a goods
// item found by its barcode, and the condition notes of returned lines (ZAKTOV.SOST). Every value is bound.
namespace counterdata {

// A reserved or on-hire goods line of an order not archived.
struct OpenLine {
    int kodZak = 0;
    int num = 0;
    int lineKod = 0;
    int tip = 1;
    QDateTime perot;
};

// The open lines of the goods item with this barcode, the line on hire first, then by start: one query through the
// barcode's index and the lines' (item, state) index. Throws DbError.
QVector<OpenLine> openLines(const QString &barcode);

// A goods item has this barcode. Throws DbError.
bool itemExists(const QString &barcode);

// A goods line as the counter's screen loaded it, and its item's name for the message.
struct LoadedLine {
    rental::TTovar line;
    QString name;
};

// Inside a unit, before it writes: locks the order row and checks that each line is still stored as loaded: its
// state, units, period, price, discount and total. Every save of an order locks that row before it writes the
// order's lines, so under the lock they stay as read until the unit ends. DbError Changed, nothing written, when the
// order is gone or a line was moved or changed on another workstation since the screen loaded it.
void requireLinesAsLoaded(int kodZak, const QVector<LoadedLine> &lines);

// Inside a unit: the condition notes of goods lines by their keys. Throws DbError (a note too long).
void writeConditions(const QHash<int, QString> &notes);

} // namespace counterdata
