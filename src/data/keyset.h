#pragma once
#include "data/listloader.h"

#include <QList>
#include <algorithm>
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
    // Whether the listed row with key `rowKey` comes after the row (value, key) in the sort order: a count, 1 or 0,
    // found by the key (so the engine compares the values, in its own collation).
    ListLoader::Statement comesAfter(const QVariant &value, const QVariant &key, const QVariant &rowKey) const;
    // The sort value and key of every row, in list order (columns KS_V, KS_K): the background read that gives the
    // count and the anchors of jumps (KeysetAnchors). The engine walks the sort order's index, as for a page.
    ListLoader::Statement anchors() const;

private:
    QString select(const QString &condition, bool ascending, bool limited) const;
    QString filtered(const QString &condition) const;
};

// The anchors of a list: the sort value and key of the last row of every `spacing` rows, kept while the whole list's
// values and keys (KeysetQuery::anchors()) are read in the background. A jump to row r then reads on from the anchor
// of the rows before r's stretch (KeysetQuery::page), so it reads one stretch however far into the list r is. The
// number of rows the read gave is the list's count.
// Memory: one anchor per `spacing` rows, a sort value and a key (about 50 bytes; a text value adds its length
// twice): 10,000 anchors, 0.5 to 2 MB, for 1,000,000 rows at a spacing of 100.
class KeysetAnchors {
public:
    struct Anchor {
        QVariant value, key;
    };
    explicit KeysetAnchors(int spacing) : m_spacing(std::max(spacing, 1)) {}
    void clear();
    // Rows of the anchors read, in list order: the sort value first, then the key.
    void add(const RowBatch &batch);
    int rows() const { return m_rows; }
    int spacing() const { return m_spacing; }
    // The anchor i is the row (i + 1) * spacing - 1; nullptr while it has not been read.
    const Anchor *at(int i) const { return i >= 0 && i < m_anchors.size() ? &m_anchors[i] : nullptr; }
    int count() const { return static_cast<int>(m_anchors.size()); }

private:
    int m_spacing;
    int m_rows = 0;
    QList<Anchor> m_anchors;
};
