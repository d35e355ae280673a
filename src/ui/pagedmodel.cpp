/*
 * Serves grid cells from a small cache of pages of a keyset query instead of holding the whole
 * result. data and value go through place, which asks page for the page holding a row. A page not
 * held is read by readPage, which picks the cheapest statement: from a neighbouring page, from a
 * background anchor, or by offset. readRows opens one dataset per statement. The cache is kept to
 * MaxPages by evict, dropping the page with the oldest lastUse stamp. Until a count arrives,
 * rowCount is a guess that grows through a queued grow after each full page; setTotal or
 * anchorsDone fixes it.
 */
#include "ui/pagedmodel.h"

#include "data/dberror.h"
#include "data/dm.h"

#include <QMetaObject>
#include <algorithm>

// One page of rows in list order: the datasets of the statements that read it, in the order they were read. A page
// read backwards holds its rows nearest-first, last row of the page first.
struct PagedListModel::Page {
    std::vector<std::unique_ptr<DataSet>> parts;
    int rows = 0;
    bool reversed = false;
    qint64 lastUse = 0;

    Place at(int row) const
    {
        // A reversed page stores the list's rows last-first, so the index is flipped: with 100
        // rows, row 0 is stored at 99 and row 99 at 0.
        int i = reversed ? rows - 1 - row : row;
        // Parts are walked in read order, subtracting each one's rows: with parts of 60 and 40
        // rows, index 75 lands in the second part at its row 15.
        for (const auto &part : parts) {
            if (i < part->rowCount())
                return {part.get(), i};
            i -= part->rowCount();
        }
        // Past the stored rows the Place has no part, which callers turn into an invalid QVariant.
        return {};
    }
    QVariant value(int row, const QString &field) const
    {
        const Place p = at(row);
        return p.part ? p.part->value(p.row, field) : QVariant();
    }
};

PagedListModel::PagedListModel(DataSet &definition, QList<DataSetModel::Column> columns, QObject *parent)
    : QAbstractTableModel(parent), m_definition(definition), m_columns(std::move(columns))
{
}

PagedListModel::~PagedListModel() = default;

bool PagedListModel::setQuery(const KeysetQuery &query)
{
    // The first page of the new query is read before anything shown is let go.
    const KeysetQuery previous = m_query;
    m_query = query;
    std::unique_ptr<Page> first;
    try {
        // Page 0 always takes readPage's first branch, which uses only m_query, so the old pages
        // still held do not mix into it.
        first = readPage(0);
    } catch (const DbError &e) {
        m_query = previous;
        m_error = e.text();
        return false;
    }
    // The reset starts only after the read succeeded, so a failure never empties the view.
    beginResetModel();
    m_pages.clear();
    m_total = -1;
    m_reads = 1;
    m_error.clear();
    m_anchors.clear();
    m_anchorsComplete = false;
    m_watchedKey = QVariant();
    m_watchedRow = -1;
    // A full first page means more may follow, so two pages are shown (100 read, 200 rows) and the
    // view can scroll into page 1. A short page of 37 rows shows exactly 37.
    m_shownRows = first->rows == PageRows ? 2 * PageRows : first->rows;
    first->lastUse = ++m_useClock;
    m_pages.emplace(0, std::move(first));
    endResetModel();
    return true;
}

void PagedListModel::clear()
{
    beginResetModel();
    m_query = KeysetQuery{};
    m_pages.clear();
    m_total = -1;
    m_shownRows = 0;
    m_reads = 0;
    m_error.clear();
    m_anchors.clear();
    endResetModel();
}

void PagedListModel::setTotal(int rows)
{
    beginResetModel();
    // A negative count is taken as an empty list.
    m_total = std::max(rows, 0);
    // Pages past the end of a list that shrank are no use.
    for (auto it = m_pages.begin(); it != m_pages.end();)
        it = it->first * PageRows >= m_total && it->first > 0 ? m_pages.erase(it) : std::next(it);
    endResetModel();
}

void PagedListModel::grow(int rowsKnown)
{
    // Once a count is set, it alone gives rowCount. Growth never shrinks the shown rows.
    if (m_total >= 0 || rowsKnown <= m_shownRows)
        return;
    // The new rows run from the old end to rowsKnown-1.
    beginInsertRows(QModelIndex(), m_shownRows, rowsKnown - 1);
    m_shownRows = rowsKnown;
    endInsertRows();
}

PagedListModel::Page *PagedListModel::page(int number) const
{
    if (number < 0)
        return nullptr;
    auto it = m_pages.find(number);
    if (it == m_pages.end()) {
        std::unique_ptr<Page> read;
        try {
            read = readPage(number);
        } catch (const DbError &e) {
            m_error = e.text();
            return nullptr;
        }
        m_error.clear();
        read->lastUse = ++m_useClock; // the newest page is never the one let go
        it = m_pages.emplace(number, std::move(read)).first;
        // The page just added carries the newest stamp, so this never drops it.
        evict();
        // While the count is not known, a full page means more rows follow.
        if (m_total < 0) {
            // A full page 3 gives 300+100+100 = 500 rows known; page 3 with 40 rows gives 340.
            const int known = number * PageRows + it->second->rows + (it->second->rows == PageRows ? PageRows : 0);
            auto *self = const_cast<PagedListModel *>(this);
            // page is const and runs inside data(), so the row insertion of grow is deferred to
            // the event loop instead of changing the row count during a read.
            QMetaObject::invokeMethod(self, [self, known] { self->grow(known); }, Qt::QueuedConnection);
        }
    }
    // Every access restamps the page, so evict drops the one unused longest.
    it->second->lastUse = ++m_useClock;
    return it->second.get();
}

void PagedListModel::evict() const
{
    while (static_cast<int>(m_pages.size()) > MaxPages) {
        auto oldest = std::min_element(m_pages.begin(), m_pages.end(), [](const auto &a, const auto &b) {
            return a.second->lastUse < b.second->lastUse;
        });
        m_pages.erase(oldest);
    }
}

std::unique_ptr<PagedListModel::Page> PagedListModel::readPage(int number) const
{
    auto p = std::make_unique<Page>();
    // Counted before the read, so failed reads count too.
    ++m_reads;
    const auto before = m_pages.find(number - 1);
    const auto after = m_pages.find(number + 1);
    // Page 0 reads from the start, with no bound values.
    if (number == 0) {
        readRows(*p, m_query.page(QVariant(), QVariant(), PageRows), false);
    } else if (before != m_pages.end() && before->second->rows == PageRows) {
        // Walk on from the last row of the page before.
        const Page &b = *before->second;
        // Only a full page before is used; a short one may end early, and its row PageRows-1 would
        // be missing.
        readRows(*p,
                 m_query.page(b.value(PageRows - 1, m_query.sortField), b.value(PageRows - 1, m_query.keyField),
                              PageRows),
                 false);
    } else if (after != m_pages.end() && after->second->rows > 0) {
        // Walk back from the first row of the page after.
        const Page &a = *after->second;
        // A backward read returns the nearest rows first, so the page is flagged reversed and at()
        // flips it.
        readRows(*p, m_query.page(a.value(0, m_query.sortField), a.value(0, m_query.keyField), PageRows, true), true);
    } else if (const KeysetAnchors::Anchor *a = m_anchors.at(number - 1)) {
        // Read on from the last row of the page before, known from the background read.
        readRows(*p, m_query.page(a->value, a->key, PageRows), false);
    } else {
        // No page near: the engine steps over the rows before this one.
        readRows(*p, {m_query.atOffset(number * PageRows, PageRows)}, false);
    }
    return p;
}

void PagedListModel::readRows(Page &page, const QList<ListLoader::Statement> &statements, bool reversed) const
{
    page.reversed = reversed;
    for (const ListLoader::Statement &st : statements) {
        // Each statement fills only the rows still missing: if the first gives 70, the next is
        // asked for 30.
        const int wanted = PageRows - page.rows;
        if (wanted <= 0)
            break;
        auto part = std::make_unique<DataSet>(m_definition.dm(),
                                              m_definition.name() + QStringLiteral("Page%1").arg(++m_partNames));
        // The definition is copied so that calculated fields and cell styles match those of the
        // list read whole.
        m_definition.copyDefinitionTo(*part);
        part->clearParams();
        part->SelectSQL = st.sql;
        for (auto it = st.params.cbegin(); it != st.params.cend(); ++it)
            part->setParam(it.key(), it.value());
        // When the statement has KS_N but no KS_F, KS_N is overwritten with the rows still wanted.
        if (st.params.contains(QStringLiteral("KS_N")) && !st.params.contains(QStringLiteral("KS_F")))
            part->setParam(QStringLiteral("KS_N"), wanted);
        part->open();
        // The count is capped at `wanted` even when a part returned more.
        page.rows += std::min(part->rowCount(), wanted);
        page.parts.push_back(std::move(part));
    }
}

void PagedListModel::addAnchorRows(const RowBatch &batch)
{
    // The search runs only while a key is watched and not yet found, comparing column 1 of each
    // row with the key.
    if (m_watchedKey.isValid() && m_watchedRow < 0 && batch.columnCount() >= 2) {
        std::vector<QVariant> v(batch.columnCount());
        for (int r = 0; r < batch.rowCount(); ++r) {
            batch.values(r, v.data());
            if (v[1] == m_watchedKey) {
                // Rows counted before this batch plus the index in it: with 300 rows counted, a
                // hit at r = 5 gives 305.
                m_watchedRow = m_anchors.rows() + r;
                break;
            }
        }
    }
    m_anchors.add(batch);
    // The scroll range follows the rows counted so far.
    grow(m_anchors.rows());
}

void PagedListModel::anchorsDone()
{
    // Marked complete before setTotal, so positionByAnchors works as soon as the count is fixed.
    markAnchorsComplete();
    setTotal(m_anchors.rows());
}

void PagedListModel::watchKey(const QVariant &key)
{
    m_watchedKey = key;
    m_watchedRow = -1;
}

int PagedListModel::heldPositionOf(const QVariant &key) const
{
    if (!key.isValid())
        return -1;
    // A linear scan of at most MaxPages × PageRows rows; nothing is read.
    for (const auto &[number, p] : m_pages)
        for (int r = 0; r < p->rows; ++r)
            if (p->value(r, m_query.keyField) == key)
                return number * PageRows + r < rowCount() ? number * PageRows + r : -1;
    return -1;
}

int PagedListModel::positionByAnchors(const QVariant &key) const
{
    if (!m_anchorsComplete || !key.isValid())
        return -1;
    try {
        return positionNearAnchor(key);
    } catch (const DbError &e) {
        m_error = e.text();
        return -1;
    }
}

PagedListModel::Place PagedListModel::place(int row) const
{
    // Before the count is known, any non-negative row is tried; the page read decides.
    if (row < 0 || (m_total >= 0 && row >= m_total))
        return {};
    Page *p = page(row / PageRows);
    // A row past the end of a short page has no place.
    if (!p || row % PageRows >= p->rows)
        return {};
    return p->at(row % PageRows);
}

QVariant PagedListModel::value(int row, const QString &field) const
{
    const Place p = place(row);
    return p.part ? p.part->value(p.row, field) : QVariant();
}

int PagedListModel::positionOf(const QVariant &sortValue, const QVariant &key) const
{
    if (!key.isValid())
        return -1;
    if (const int held = heldPositionOf(key); held >= 0)
        return held;
    try {
        if (const int near = positionNearAnchor(key); near >= 0)
            return near;
        // The engine counts the rows before this one, at a cost that grows with the position.
        const ListLoader::Statement st = m_query.position(sortValue, key);
        const int pos = m_definition.dm()->scalar(st.sql, st.params).toInt();
        // The row read at that position must carry the key; otherwise the list changed meanwhile
        // and -1 is returned.
        return value(pos, m_query.keyField) == key ? pos : -1;
    } catch (const DbError &e) {
        m_error = e.text();
        return -1;
    }
}

int PagedListModel::positionNearAnchor(const QVariant &key) const
{
    if (m_anchors.count() == 0)
        return -1;
    // The last anchor that the row comes after, by halving (the engine compares); the row is on the page after it.
    int lo = -1, hi = m_anchors.count() - 1;
    while (lo < hi) {
        // Rounding up keeps lo = mid moving: with lo = 3 and hi = 4, mid is 4, not 3.
        const int mid = (lo + hi + 1) / 2;
        const KeysetAnchors::Anchor *a = m_anchors.at(mid);
        const ListLoader::Statement st = m_query.comesAfter(a->value, a->key, key);
        // A positive scalar means the row comes after anchor mid.
        if (m_definition.dm()->scalar(st.sql, st.params).toInt() > 0)
            lo = mid;
        else
            hi = mid - 1;
    }
    // Anchor i ends page i, so a row after anchor lo is on page lo+1.
    const int number = lo + 1;
    const Page *p = page(number);
    for (int r = 0; p && r < p->rows; ++r)
        if (p->value(r, m_query.keyField) == key)
            return number * PageRows + r < rowCount() ? number * PageRows + r : -1;
    return -1; // not listed, or the list changed since the anchors were read
}

int PagedListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // Before a count, the shown rows are the estimate kept by grow.
    return m_total >= 0 ? m_total : m_shownRows;
}

int PagedListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant PagedListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        const Place p = place(index.row());
        return p.part ? DataSetModel::formatValue(p.part->value(p.row, m_columns[c].field), m_columns[c].format)
                      : QVariant();
    }
    case Qt::TextAlignmentRole:
        // Money and integer columns are right-aligned; all others keep the view's default.
        if (m_columns[c].format == DataSetModel::Format::Money || m_columns[c].format == DataSetModel::Format::Integer)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ForegroundRole:
    case Qt::BackgroundRole:
    case Qt::FontRole: {
        // Without a style function these roles add nothing and no page is read.
        if (!m_style)
            return {};
        const Place p = place(index.row());
        return p.part ? m_style(*p.part, p.row, c, role) : QVariant();
    }
    default:
        return {};
    }
}

QVariant PagedListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        && section < m_columns.size())
        return m_columns[section].title;
    return {};
}
