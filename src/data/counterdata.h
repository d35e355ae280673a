#pragma once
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

// Inside a unit: the condition notes of goods lines by their keys. Throws DbError (a note too long).
void writeConditions(const QHash<int, QString> &notes);

} // namespace counterdata
