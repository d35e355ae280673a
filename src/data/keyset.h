#pragma once
#include "data/listloader.h"

#include <QList>
#include <QString>
#include <QVariant>

// A list read a page at a time in one sort order: the rows after (or before) a given row are found by its sort value
// and key (keyset paging), so the engine walks the sort order's index from there and reads only the page, however far
// into the list it is. The sort is on one column with the key as the tie-break; NULLs come first ascending and last
// descending, as the engine orders them. Every value goes in as a parameter.
class KeysetQuery {
public:
    QString columns;   // the select list
    QString from;      // tables and joins
    QString where;     // the filter ("" for none), with named parameters
    QVariantMap params; // of the filter, by name, upper case
    QString keyColumn = QStringLiteral("z.KOD");
    QString keyField = QStringLiteral("KOD"); // the key's name in the result
    QString sortColumn = QStringLiteral("z.DAT");
    QString sortField = QStringLiteral("DAT"); // the sort column's name in the result
    bool descending = true;

    // The statements that give, in turn, the up to n rows that follow the row (value, key) in the walk: towards the
    // end of the list, or towards its start when `backwards` (nearest first). An invalid key starts at the end the
    // walk begins from. Read their rows in order and keep the first n.
    QList<ListLoader::Statement> page(const QVariant &value, const QVariant &key, int n, bool backwards = false) const;
    // The rows from position `offset` (0-based) on, up to n: the engine steps over the rows before them in the
    // index, which costs time in proportion to offset (for a jump with no known row nearby).
    ListLoader::Statement atOffset(int offset, int n) const;
    // How many rows the filter gives.
    ListLoader::Statement count() const;
    // How many rows come before the row (value, key) in the sort order (its position).
    ListLoader::Statement position(const QVariant &value, const QVariant &key) const;

private:
    QString select(const QString &condition, bool ascending, bool limited) const;
    QString filtered(const QString &condition) const;
};
