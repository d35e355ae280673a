#pragma once
#include "data/dataset.h"
#include "data/keyset.h"

#include <memory>
#include <vector>

// Walks a keyset query from its first row to its last, a page at a time, holding one page only: each page is read
// on from the last row of the one before (by its sort value and key), so the engine reads every row once and the
// walk's memory does not grow with the list. A page is a dataset with `definition`'s calculated fields.
class KeysetWalk {
public:
    KeysetWalk(const DataSet &definition, KeysetQuery query, int pageRows = 1000);
    // The next page's rows in list order: false at the end. Throws DbError.
    bool nextPage();
    int rows() const { return m_rows; }
    QVariant value(int row, const QString &field) const;
    // Row by row through the whole list: the next row (the first one on the first call), the next page read when
    // this one is done; false at the end. Throws DbError.
    bool next();
    // A field of the row next() stands on.
    QVariant value(const QString &field) const { return value(m_row, field); }

private:
    const DataSet &m_definition;
    KeysetQuery m_query;
    int m_pageRows;
    std::vector<std::unique_ptr<DataSet>> m_parts;
    int m_rows = 0;
    int m_row = -1; // next()'s row in the page
    bool m_started = false, m_ended = false;
    QVariant m_lastValue, m_lastKey;
};
