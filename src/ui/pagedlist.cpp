#include "ui/pagedlist.h"

#include "data/dberror.h"
#include "data/dm.h"
#include "ui/backgroundlist.h"
#include "ui/messages.h"

#include <QHeaderView>
#include <algorithm>

const QString PagedList::UnsortableHint = QStringLiteral("По этому столбцу список не сортируется");

PagedList::PagedList(DataSet &definition, const QList<DataSetModel::Column> &columns, const QString &accessibleName,
                     QWidget *parent)
    : QObject(parent), m_dm(definition.dm())
{
    m_model = new PagedListModel(definition, columns, this);
    m_grid = new PagedGrid(m_model, accessibleName, parent);
    m_count = new ListLoader(this);
    connect(m_count, &ListLoader::rowsArrived, this, &PagedList::countArrived);
    connect(m_count, &ListLoader::finished, this, &PagedList::countFinished);
    m_anchors = new ListLoader(this);
    connect(m_anchors, &ListLoader::rowsArrived, this, &PagedList::anchorsArrived);
    connect(m_anchors, &ListLoader::finished, this, &PagedList::anchorsFinished);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &PagedList::sortBy);
    // The operator's own move forgets the row the list was to stand on when the anchors find it.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!m_placingRow)
            forgetWanted();
    });
}

bool PagedList::read(const KeysetQuery &query, const QVariant &key, int row)
{
    if (!readFirst(query))
        return false;
    startBackground(key, row);
    return true;
}

bool PagedList::readFirst(const KeysetQuery &query)
{
    KeysetQuery q = query;
    if (!m_sortField.isEmpty() && sorter)
        sorter(q, m_sortField, m_sortDescending);
    // A list that cannot be read leaves the one shown as it was.
    if (!m_model->setQuery(q)) {
        Messages::Error(m_model->readError());
        return false;
    }
    m_base = query;
    // The loads of the list before are no use for this one.
    m_count->cancel();
    m_anchors->cancel();
    m_countLoad = m_anchorsLoad = 0;
    forgetWanted();
    return true;
}

void PagedList::startBackground(const QVariant &key, int row)
{
    // The count (the scroll range), and beside it the anchors of jumps, which also find the row to stand on when it
    // is not among the first ones.
    m_countLoad = m_count->start(m_dm->loaderTarget(), countCompanions + QList<ListLoader::Statement>{query().count()});
    m_anchorsLoad = m_anchors->start(m_dm->loaderTarget(), {m_model->anchorStatement()});
    place(key, row);
    if (BackgroundList::waitsForEachRead())
        waitForCount();
}

bool PagedList::refresh()
{
    return refresh(currentKey(), m_grid->currentIndex().row());
}

bool PagedList::refresh(const QVariant &key, int row)
{
    return reader ? reader(key, row) : read(m_base, key, row);
}

void PagedList::place(const QVariant &key, int row)
{
    forgetWanted();
    int pos = -1;
    if (key.isValid()) {
        // The row's place: among the rows held, from the anchors when they are all in, else when the anchors' read
        // passes it. The rows before it are not counted here: far into a long list that takes seconds.
        if (row >= 0 && row < m_model->rowCount())
            m_model->value(row, m_model->query().keyField); // the page of the row it was on
        pos = m_model->heldPositionOf(key);
        if (pos < 0 && m_model->anchorsComplete()) {
            pos = m_model->positionByAnchors(key);
        } else if (pos < 0 && m_anchorsLoad != 0) {
            m_model->watchKey(key);
            m_wantedKey = key;
            m_wantedRow = row;
            placeRow(row >= 0 && row < m_model->rowCount() ? row : 0);
            return;
        } else if (pos < 0) {
            pos = countedPositionOf(key); // the anchors' read failed
        }
        if (!m_model->readError().isEmpty())
            Messages::Error(m_model->readError());
    }
    placeRow(pos >= 0 ? pos : row);
}

bool PagedList::standOn(const QVariant &key, int row)
{
    place(key, row);
    // Asked for at once: when the anchors' read has not reached the row yet, its place is counted.
    if (m_wantedKey.isValid()) {
        forgetWanted();
        if (const int pos = countedPositionOf(key); pos >= 0)
            placeRow(pos);
    }
    return key.isValid() && currentKey() == key;
}

int PagedList::countedPositionOf(const QVariant &key)
{
    // The row's sort value read by key within the filter, then the rows before it counted.
    const KeysetQuery &q = m_model->query();
    const QString condition = q.where.isEmpty() ? QString() : QLatin1Char('(') + q.where + QStringLiteral(") and ");
    QVariantMap params = q.params;
    params.insert(QStringLiteral("KS_R"), key);
    try {
        const auto rows = m_dm->select(QStringLiteral("select %1 from %2 where %3%4 = :KS_R")
                                           .arg(q.sortColumn, q.from, condition, q.keyColumn),
                                       params);
        const int pos = rows.isEmpty() ? -1 : m_model->positionOf(rows.first().value(0), key);
        if (pos >= 0)
            m_model->showAtLeast(pos + 1); // beyond the rows shown before the count
        return pos;
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return -1;
    }
}

void PagedList::placeRow(int row)
{
    m_placingRow = true;
    m_grid->setCurrentRow(row);
    m_placingRow = false;
    emit rowPlaced();
}

void PagedList::forgetWanted()
{
    m_wantedKey = QVariant();
    m_wantedRow = -1;
    m_model->watchKey(QVariant());
}

void PagedList::placeWanted(bool anchorsEnded)
{
    if (!m_wantedKey.isValid())
        return;
    int pos = m_model->watchedPosition();
    // Anchors handed over before the key was watched are not searched: the complete anchors find it.
    if (pos < 0 && anchorsEnded)
        pos = m_model->positionByAnchors(m_wantedKey);
    if (pos >= 0)
        placeRow(pos);
    else if (anchorsEnded)
        placeRow(m_wantedRow); // not listed (any more): the row it was on
    else
        return;
    forgetWanted();
}

bool PagedList::sortBy(int column)
{
    if (column < 0 || column >= m_model->columns().size() || !sorter)
        return false;
    const QString field = m_model->columns()[column].field.toUpper();
    // The first click ascending, the next one on the same column descending.
    const bool descending = field == m_sortField && !m_sortDescending;
    KeysetQuery probe = m_base;
    if (!sorter(probe, field, descending)) {
        emit unsortable(UnsortableHint);
        return false;
    }
    const QString previousField = m_sortField;
    const bool previousDescending = m_sortDescending;
    m_sortField = field;
    m_sortDescending = descending;
    const QVariant key = currentKey();
    if (!(reader ? reader(key, 0) : read(m_base, key, 0))) {
        // The list shown keeps its order.
        m_sortField = previousField;
        m_sortDescending = previousDescending;
        return false;
    }
    m_grid->horizontalHeader()->setSortIndicatorShown(true);
    m_grid->horizontalHeader()->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    return true;
}

void PagedList::countArrived(int load, const RowBatch &batch)
{
    if (load != m_countLoad || batch.rowCount() == 0)
        return;
    if (batch.statement < countCompanions.size()) {
        emit companionRows(batch);
        return;
    }
    std::vector<QVariant> v(std::max(batch.columnCount(), 1));
    batch.values(0, v.data());
    m_countRead = v[0].toInt();
}

void PagedList::countFinished(int load, const QString &error)
{
    if (load != m_countLoad)
        return;
    m_countLoad = 0;
    if (!error.isEmpty()) {
        Messages::Error(error);
        emitIfSettled();
        return;
    }
    // The view keeps its current row and its scroll place as the range changes.
    const int row = m_grid->currentIndex().row();
    const int top = m_grid->rowAt(0);
    m_model->setTotal(m_countRead);
    if (top >= 0)
        m_grid->scrollTo(m_model->index(std::min(top, std::max(m_countRead - 1, 0)), 0),
                         QAbstractItemView::PositionAtTop);
    if (row >= 0)
        placeRow(std::min(row, m_countRead - 1));
    else
        emit rowPlaced();
    emit countKnown(m_countRead);
    emitIfSettled();
}

void PagedList::anchorsArrived(int load, const RowBatch &batch)
{
    if (load != m_anchorsLoad)
        return;
    m_model->addAnchorRows(batch);
    placeWanted(false);
}

void PagedList::anchorsFinished(int load, const QString &error)
{
    if (load != m_anchorsLoad)
        return;
    m_anchorsLoad = 0;
    // A failed read only leaves jumps stepping over the rows before them, and the current row where it is.
    if (!error.isEmpty()) {
        forgetWanted();
    } else {
        m_model->markAnchorsComplete();
        placeWanted(true);
    }
    emitIfSettled();
}

void PagedList::emitIfSettled()
{
    if (!settling())
        emit settled();
}

void PagedList::waitForCount()
{
    waitForPlacing();
    waitForAnchors();
}

void PagedList::waitForPlacing()
{
    // A read started meanwhile supersedes the one waited for: wait for that one.
    while (m_countLoad != 0) {
        const int load = m_countLoad;
        try {
            m_count->wait(load);
        } catch (const DbError &) {
            // Shown by countFinished, or superseded.
        }
        if (m_countLoad == load)
            break;
    }
    if (m_wantedKey.isValid())
        waitForAnchors();
}

void PagedList::waitForAnchors()
{
    while (m_anchorsLoad != 0) {
        const int load = m_anchorsLoad;
        try {
            m_anchors->wait(load);
        } catch (const DbError &) {
            // Jumps go on stepping over the rows before them.
        }
        if (m_anchorsLoad == load)
            break;
    }
}
