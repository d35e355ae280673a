#pragma once
#include "data/keyset.h"
#include "ui/datasetmodel.h"

#include <QAbstractTableModel>
#include <map>
#include <memory>
#include <vector>

// A grid model that is a window over a list's query rather than a copy of it: it reads the pages of rows the views
// ask for (keyset paging from a neighbouring page, or a step to the position when none is near) and keeps at most
// MaxPages of them; the row count comes from a count of the query. Each page is a dataset with the definition of
// `definition` (its calculated fields), so the values and the cell styles are those of the list read whole.
class PagedListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int PageRows = 100;
    static constexpr int MaxPages = 12;

    PagedListModel(DataSet &definition, QList<DataSetModel::Column> columns, QObject *parent = nullptr);
    ~PagedListModel() override;

    // A new query (filter or sort): the pages read before are forgotten and the first one is read at once. The rows
    // shown until setTotal are those read so far and one page more when the first page was full. When the first
    // page cannot be read the list stays as it was (its query, rows and anchors) and this is false: readError().
    bool setQuery(const KeysetQuery &query);
    const KeysetQuery &query() const { return m_query; }
    // Forgets the query, its pages and its count: no rows until the next setQuery.
    void clear();
    // The count of the query's rows (read apart, in the background, by the owner): the scroll range.
    void setTotal(int rows);
    bool totalKnown() const { return m_total >= 0; }
    // Before the count: the rows shown grow to at least this many (a row found beyond them, its place counted).
    void showAtLeast(int rows) { grow(rows); }
    void setCellStyle(DataSetModel::CellStyle style) { m_style = std::move(style); }
    const QList<DataSetModel::Column> &columns() const { return m_columns; }

    // The value of a field of a row (read with its page when not held). Invalid past the end or when a read failed.
    QVariant value(int row, const QString &field) const;
    // The position of the row with this key and sort value: found in the pages held, else from the anchors, else
    // by a count of the rows before it (its cost grows with the position); -1 when it is not listed.
    int positionOf(const QVariant &sortValue, const QVariant &key) const;
    // The position of the row with this key in the pages held now; -1 when none holds it. Reads nothing.
    int heldPositionOf(const QVariant &key) const;
    // Pages held now, and reads made since the query was set (for tests and benchmarks).
    int pagesHeld() const { return static_cast<int>(m_pages.size()); }
    int pageReads() const { return m_reads; }
    // The error of the last page read that failed ("" when none).
    QString readError() const { return m_error; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Page;
    struct Place {
        const DataSet *part = nullptr;
        int row = -1;
    };
    Place place(int row) const;
    Page *page(int number) const;
    std::unique_ptr<Page> readPage(int number) const;
    void readRows(Page &page, const QList<ListLoader::Statement> &statements, bool reversed) const;
    void evict() const;
    void grow(int rowsKnown);

    DataSet &m_definition;
    QList<DataSetModel::Column> m_columns;
    DataSetModel::CellStyle m_style;
    KeysetQuery m_query;
    int m_total = -1;
    int m_shownRows = 0;
    mutable std::map<int, std::unique_ptr<Page>> m_pages;
    mutable qint64 m_useClock = 0;
    mutable int m_reads = 0;
    mutable QString m_error;
    mutable int m_partNames = 0;

public:
    // Jumps. After each setQuery the owner reads anchorStatement() in the background (a ListLoader load of its own)
    // and hands each batch of that load's rows to addAnchorRows as it arrives, in order; when the load has ended
    // without an error, anchorsDone() makes the number of rows it gave the count (setTotal). A page far from the
    // pages held is then read on from the anchor before it: one page read wherever it is; positionOf finds the
    // anchor before the order (a few lookups by its key) and reads that one page instead of counting the rows before. A page whose anchor has
    // not come yet is a step to its position (its cost grows with the position). setQuery forgets the anchors:
    // rows of a load started for an earlier query must not be handed over (start a new load, which supersedes it).
    ListLoader::Statement anchorStatement() const { return m_query.anchors(); }
    void addAnchorRows(const RowBatch &batch);
    void anchorsDone();
    // The anchors' read has ended, the count read apart (setTotal): every page has its anchor.
    void markAnchorsComplete() { m_anchorsComplete = true; }
    bool anchorsComplete() const { return m_anchorsComplete; }
    const KeysetAnchors &anchors() const { return m_anchors; }
    // The position of the row with this key found from the complete anchors (a few lookups by key and one page
    // read); -1 when it is not listed or the anchors are not complete.
    int positionByAnchors(const QVariant &key) const;
    // While the anchors are read, the rows handed over are searched for the row with this key (an invalid key: none):
    // watchedPosition() is its position once a batch held it, -1 until then. setQuery forgets it.
    void watchKey(const QVariant &key);
    int watchedPosition() const { return m_watchedRow; }

private:
    int positionNearAnchor(const QVariant &key) const;
    KeysetAnchors m_anchors{PageRows};
    bool m_anchorsComplete = false;
    QVariant m_watchedKey;
    int m_watchedRow = -1;
};
