#pragma once
#include "data/listloader.h"
#include "ui/pagedgrid.h"

#include <QObject>
#include <functional>
#include <optional>

// A list shown as a window over its query: a PagedGrid over a PagedListModel, the count and the anchors of jumps
// read in the background, the current row kept by key across a new query (a search, a sort, a refresh), and the sort
// by a header click on the columns an index serves. The owner builds each query and says how a column sorts.
class PagedList : public QObject {
    Q_OBJECT
public:
    // The status text of a click on a column that no index serves: the list keeps its order.
    static const QString UnsortableHint;

    PagedList(DataSet &definition, const QList<DataSetModel::Column> &columns, const QString &accessibleName,
              QWidget *parent);

    PagedListModel *model() const { return m_model; }
    PagedGrid *grid() const { return m_grid; }

    // How the list sorts by a field (a column's field, upper case): sets the query's sort column and direction and
    // returns true, or false when no index serves the field. Needed for sortBy.
    std::function<bool(KeysetQuery &query, const QString &field, bool descending)> sorter;

    // A new query (a search): the first page is read at once, the current row goes to the row with this key (or to
    // this row number when the key is not listed), the count and then the anchors come in the background. The
    // column sort chosen by a header click is applied to it. A read that fails is shown.
    void read(const KeysetQuery &query, const QVariant &key, int row);
    // The same query again, on the current row by key (or on its row number when the row has gone).
    void refresh();
    // The same query again, on the row with this key (or on this row number when it is not listed).
    void refresh(const QVariant &key, int row);
    // The current row goes to the row with this key (or to this row number when it is not listed); true when the
    // row with the key is current.
    bool standOn(const QVariant &key, int row = 0);
    // A header click: the first click sorts ascending, the next one on the same column descending. False (and the
    // status text UnsortableHint through unsortable()) when no index serves the column.
    bool sortBy(int column);
    QString sortField() const { return m_sortField; }
    bool sortDescending() const { return m_sortDescending; }

    // The query as shown (with the column sort).
    const KeysetQuery &query() const { return m_model->query(); }
    QVariant currentKey() const { return m_grid->currentKey(); }
    QVariant currentValue(const QString &field) const { return m_grid->currentValue(field); }
    bool isEmpty() const { return m_model->rowCount() == 0; }
    // Until the count (and, after it, the anchors) have come; tests and callers that need the count.
    void waitForCount();

signals:
    // A column no index serves was clicked.
    void unsortable(const QString &hint);
    // The count has come: the scroll range is the whole list.
    void countKnown(int rows);

private:
    void countArrived(int load, const RowBatch &batch);
    void countFinished(int load, const QString &error);
    // The sort value of the listed row with this key (the row read by key within the filter); invalid when the
    // filter leaves it out.
    std::optional<QVariant> sortValueOf(const QVariant &key) const;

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
    QVariant m_wantedKey; // the row to stand on once the count has come (it was past the rows known before)
    int m_wantedRow = 0;
};
