/*
 * Reads a keyset query a page at a time. Each page is one dataset per statement that
 * KeysetQuery::page returns, and together they are capped at pageRows rows. The last row's sort
 * value and key seed the next page's statements. next() steps through the rows and calls nextPage
 * when the page is used up.
 */
#include "data/keysetwalk.h"

KeysetWalk::KeysetWalk(const DataSet &definition, KeysetQuery query, int pageRows)
    : m_definition(definition), m_query(std::move(query)), m_pageRows(std::max(pageRows, 1))
{
}

bool KeysetWalk::next()
{
    // m_row starts at -1 and m_rows at 0, so the first call falls through to nextPage.
    if (++m_row < m_rows)
        return true;
    if (!nextPage())
        return false;
    m_row = 0;
    return true;
}

bool KeysetWalk::nextPage()
{
    m_parts.clear();
    m_rows = 0;
    m_row = -1;
    // A page that came back short has already marked the end, so no further query is run.
    if (m_ended)
        return false;
    // The first page passes an invalid key, so page starts from the list's beginning.
    const QVariant key = m_started ? m_lastKey : QVariant();
    m_started = true;
    for (const ListLoader::Statement &st : m_query.page(m_lastValue, key, m_pageRows)) {
        // Earlier statements may already fill the page. Later ones are then never opened.
        if (m_rows >= m_pageRows)
            break;
        auto part = std::make_unique<DataSet>(m_definition.dm(), m_definition.name() + QStringLiteral("Walk"));
        m_definition.copyDefinitionTo(*part);
        part->clearParams();
        part->SelectSQL = st.sql;
        for (auto it = st.params.cbegin(); it != st.params.cend(); ++it)
            part->setParam(it.key(), it.value());
        part->open();
        // Only the rows that fit are counted. For example, with 1000 page rows, a first part of
        // 300 and a second of 1000 count 300 + 700.
        m_rows += std::min(part->rowCount(), m_pageRows - m_rows);
        m_parts.push_back(std::move(part));
    }
    if (m_rows < m_pageRows)
        m_ended = true;
    if (m_rows == 0)
        return false;
    m_lastValue = value(m_rows - 1, m_query.sortField);
    m_lastKey = value(m_rows - 1, m_query.keyField);
    return true;
}

QVariant KeysetWalk::value(int row, const QString &field) const
{
    // Rows run through the parts in order. For example, row 350 with a first part of 300 rows is
    // row 50 of the second part. A row past every part gives an invalid QVariant.
    for (const auto &part : m_parts) {
        if (row < part->rowCount())
            return part->value(row, field);
        row -= part->rowCount();
    }
    return {};
}
