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
    connect(m_anchors, &ListLoader::rowsArrived, this, [this](int load, const RowBatch &batch) {
        if (load == m_anchorsLoad)
            m_model->addAnchorRows(batch);
    });
    // A failed read of the anchors only leaves jumps stepping over the rows before them.
    connect(m_anchors, &ListLoader::finished, this, [this](int load, const QString &) {
        if (load == m_anchorsLoad)
            m_anchorsLoad = 0;
    });
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &PagedList::sortBy);
}

void PagedList::read(const KeysetQuery &query, const QVariant &key, int row)
{
    m_base = query;
    KeysetQuery q = query;
    if (!m_sortField.isEmpty() && sorter)
        sorter(q, m_sortField, m_sortDescending);
    if (m_anchorsLoad != 0)
        m_anchors->cancel();
    m_anchorsLoad = 0;
    // The first page at once; the count (the scroll range) in the background, then the anchors of jumps.
    m_model->setQuery(q);
    if (!m_model->readError().isEmpty())
        Messages::Error(m_model->readError());
    standOn(key, row);
    m_countLoad = m_count->start(m_dm->loaderTarget(), {q.count()});
    if (BackgroundList::waitsForEachRead())
        waitForCount();
}

void PagedList::refresh()
{
    read(m_base, currentKey(), m_grid->currentIndex().row());
}

void PagedList::refresh(const QVariant &key, int row)
{
    read(m_base, key, row);
}

std::optional<QVariant> PagedList::sortValueOf(const QVariant &key) const
{
    const KeysetQuery &q = m_model->query();
    const QString condition = q.where.isEmpty() ? QString() : QLatin1Char('(') + q.where + QStringLiteral(") and ");
    QVariantMap params = q.params;
    params.insert(QStringLiteral("KS_R"), key);
    const auto rows = m_dm->select(QStringLiteral("select %1 from %2 where %3%4 = :KS_R")
                                     .arg(q.sortColumn, q.from, condition, q.keyColumn),
                                 params);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().value(0);
}

bool PagedList::standOn(const QVariant &key, int row)
{
    int pos = -1;
    if (key.isValid()) {
        // The row's place in the list: its sort value read by key, then the rows before it found.
        try {
            if (const auto value = sortValueOf(key))
                pos = m_model->positionOf(*value, key);
        } catch (const DbError &e) {
            Messages::Error(e.text());
        }
    }
    const int target = pos >= 0 ? pos : row;
    // Past the rows known before the count has come: the count places it.
    m_wantedKey = target >= m_model->rowCount() && !m_model->totalKnown() ? key : QVariant();
    m_wantedRow = row;
    m_grid->setCurrentRow(target);
    return key.isValid() && currentKey() == key;
}

bool PagedList::sortBy(int column)
{
    if (column < 0 || column >= m_model->columns().size() || !sorter)
        return false;
    const QString field = m_model->columns()[column].field.toUpper();
    const bool descending = field == m_sortField && !m_sortDescending;
    KeysetQuery probe = m_base;
    if (!sorter(probe, field, descending)) {
        emit unsortable(UnsortableHint);
        return false;
    }
    m_sortField = field;
    m_sortDescending = descending;
    m_grid->horizontalHeader()->setSortIndicatorShown(true);
    m_grid->horizontalHeader()->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    read(m_base, currentKey(), 0);
    return true;
}

void PagedList::countArrived(int load, const RowBatch &batch)
{
    if (load != m_countLoad || batch.rowCount() == 0)
        return;
    QVariant v;
    batch.values(0, &v);
    m_countRead = v.toInt();
}

void PagedList::countFinished(int load, const QString &error)
{
    if (load != m_countLoad)
        return;
    m_countLoad = 0;
    if (!error.isEmpty()) {
        Messages::Error(error);
        return;
    }
    // The view keeps its current row and its scroll place as the range changes (or goes to the row it was to stand
    // on, beyond the rows known before).
    const QVariant key = m_wantedKey.isValid() ? m_wantedKey : currentKey();
    const int row = m_wantedKey.isValid() ? m_wantedRow : m_grid->currentIndex().row();
    m_wantedKey = QVariant();
    const int top = m_grid->rowAt(0);
    m_model->setTotal(m_countRead);
    m_anchorsLoad = m_anchors->start(m_dm->loaderTarget(), {m_model->anchorStatement()});
    if (top >= 0)
        m_grid->scrollTo(m_model->index(std::min(top, std::max(m_countRead - 1, 0)), 0),
                         QAbstractItemView::PositionAtTop);
    if (row >= 0)
        m_grid->setCurrentIndex(m_model->index(std::min(row, m_countRead - 1), std::max(m_grid->currentIndex().column(), 0)));
    if (key.isValid() && currentKey() != key)
        standOn(key, row);
    emit countKnown(m_countRead);
}

void PagedList::waitForCount()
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
    if (m_anchorsLoad != 0) {
        try {
            m_anchors->wait(m_anchorsLoad);
        } catch (const DbError &) {
            // Jumps go on stepping over the rows before them.
        }
    }
}
