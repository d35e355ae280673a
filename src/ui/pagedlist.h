#pragma once
#include "data/listloader.h"
#include "ui/pagedgrid.h"

#include <QObject>
#include <functional>
#include <optional>

// A list shown as a window over its query: a PagedGrid over a PagedListModel, the count and the anchors of jumps
// read in the background, the current row kept by key across a new query (a search, a sort, a refresh), and the sort
// by a header click on the columns an index serves. The owner builds each query and says how a column sorts.
//
// Standing on a key never counts rows on the window's thread while the anchors are being read: a row among the pages
// held is found there, one beyond them when the anchors' read reaches it (the operator's own move meanwhile wins).
// Only when that read has failed, or when a caller asks for the row at once (standOn), are the rows before it counted.
class PagedList : public QObject {
    Q_OBJECT
public:
    // The status text of a click on a column that no index serves: the list keeps its order.
    static const QString UnsortableHint;

    PagedList(DataSet &definition, const QList<DataSetModel::Column> &columns, const QString &accessibleName,
              QWidget *parent);

    PagedListModel *model() const { return m_model; }
    PagedGrid *grid() const { return m_grid; }
    // The loaders of the count and of the anchors (for tests that watch what runs).
    ListLoader *countLoader() const { return m_count; }
    ListLoader *anchorsLoader() const { return m_anchors; }

    // How the list sorts by a field (a column's field, upper case): sets the query's sort column and direction and
    // returns true, or false when no index serves the field. Needed for sortBy.
    std::function<bool(KeysetQuery &query, const QString &field, bool descending)> sorter;
    // How a sort by a header click or refresh() reads the list again, standing on the key (else the row): by default
    // the last query given again. An owner whose query depends on more than that (the day, a filter of its own)
    // builds it anew here and calls read. False when the first page could not be read.
    std::function<bool(const QVariant &key, int row)> reader;
    // Statements read in the count's load before the count, in the same snapshot (a change stamp of the rows
    // counted): their rows come through companionRows, with batch.statement their index here.
    QList<ListLoader::Statement> countCompanions;

    // A new query (a search): the first page is read at once, the current row goes to the row with this key (or to
    // this row number when the key is not listed), the count and the anchors come in the background. The column
    // sort chosen by a header click is applied to it. A read that fails is shown; false when the first page could not
    // be read (the list shown stays as it was).
    bool read(const KeysetQuery &query, const QVariant &key, int row);
    // read in its two steps: the first page (false, the error shown, when it cannot be read); then the count and
    // the anchors in the background and the row stood on.
    bool readFirst(const KeysetQuery &query);
    void startBackground(const QVariant &key, int row);
    // The same query again, on the current row by key (or on its row number when the row has gone).
    bool refresh();
    // The same query again, on the row with this key (or on this row number when it is not listed).
    bool refresh(const QVariant &key, int row);
    // The current row goes to the row with this key at once (the rows before it counted when the anchors have not
    // reached it yet), or to this row number when it is not listed; true when the row with the key is current.
    bool standOn(const QVariant &key, int row = 0);
    // The current row goes to the row with this key as the list knows it: among the pages held or by the complete
    // anchors now, else when the anchors' read reaches it (this row meanwhile, when among the rows shown, or the
    // first). A key not listed leaves the row number.
    void place(const QVariant &key, int row);
    // A key is waiting for the anchors' read to reach it.
    bool placing() const { return m_wantedKey.isValid(); }
    // A header click: the first click sorts ascending, the next one on the same column descending. False (and the
    // status text UnsortableHint through unsortable()) when no index serves the column, or when the sorted list could
    // not be read (it keeps its order).
    bool sortBy(int column);
    QString sortField() const { return m_sortField; }
    bool sortDescending() const { return m_sortDescending; }

    // The query as shown (with the column sort).
    const KeysetQuery &query() const { return m_model->query(); }
    QVariant currentKey() const { return m_grid->currentKey(); }
    QVariant currentValue(const QString &field) const { return m_grid->currentValue(field); }
    bool isEmpty() const { return m_model->rowCount() == 0; }
    // The count is being read.
    bool counting() const { return m_countLoad != 0; }
    // The count or the anchors are being read; settled() follows when both have ended.
    bool settling() const { return m_countLoad != 0 || m_anchorsLoad != 0; }
    // Until the count and the anchors have come; tests and callers that need the count.
    void waitForCount();
    // Until the count has come, and the anchors too while a key waits for them.
    void waitForPlacing();
    // Until the anchors of the list shown have come.
    void waitForAnchors();

signals:
    // A column no index serves was clicked.
    void unsortable(const QString &hint);
    // The count has come: the scroll range is the whole list.
    void countKnown(int rows);
    // The count and the anchors of the list shown have both ended (read or failed).
    void settled();
    // Rows of countCompanions.
    void companionRows(const RowBatch &batch);
    // The list has set the current row (a read, a placing, the count's new range); the operator's moves are the
    // grid's currentRowChanged.
    void rowPlaced();

private:
    void countArrived(int load, const RowBatch &batch);
    void countFinished(int load, const QString &error);
    void anchorsArrived(int load, const RowBatch &batch);
    void anchorsFinished(int load, const QString &error);
    void placeRow(int row); // the list's own move, not the operator's
    void emitIfSettled();
    void forgetWanted();
    void placeWanted(bool anchorsEnded);
    // The row's place with the rows before it counted; -1 when the filter leaves it out.
    int countedPositionOf(const QVariant &key);

    TDM *m_dm;
    PagedListModel *m_model;
    PagedGrid *m_grid;
    ListLoader *m_count;
    ListLoader *m_anchors;
    KeysetQuery m_base; // the query as the owner gave it (its own sort)
    QString m_sortField;
    bool m_sortDescending = false;
    int m_countLoad = 0, m_anchorsLoad = 0;
    int m_countRead = 0;
    QVariant m_wantedKey; // the row to stand on once the anchors' read finds it (beyond the rows read)
    int m_wantedRow = -1; // the row to stand on when it is not listed
    bool m_placingRow = false;
};
