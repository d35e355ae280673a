/*
 * DataSet holds a select's result in memory as one shared Store of cells, laid out row after row
 * with the calculated fields' cells after the selected columns. An order vector maps each visible
 * row to a stored row, which is how sorting works without moving cells. open() reads rows on the
 * calling thread or through the data module's list loader, then sets the columns, computes the
 * calculated fields, resets the order and sorts. beginRows, appendRows and endRows fill a set
 * batch by batch instead. insertRecord, modifyRecord and deleteRecord build their statements from
 * WriteColumns and require a unit. m_recNo is a visible row index, or -1 when there are no rows.
 */
#include "data/dataset.h"

#include "data/dm.h"
#include "data/listloader.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlRecord>
#include <algorithm>

namespace {
// Case-sensitive, type-aware comparison of two cell values; NULL sorts first.
int compareCells(const QVariant &a, const QVariant &b)
{
    const bool an = a.isNull(), bn = b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    // Only a's type picks the comparison. Numbers compare as doubles, so Int 10 against Double 9.5
    // gives 1. Date-times compare by milliseconds since the epoch, dates by Julian day, and
    // anything else as case-sensitive strings, where "B" sorts before "a".
    switch (a.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Float: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case QMetaType::QDateTime: {
        const qint64 x = a.toDateTime().toMSecsSinceEpoch(), y = b.toDateTime().toMSecsSinceEpoch();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case QMetaType::QDate: {
        const qint64 x = a.toDate().toJulianDay(), y = b.toDate().toJulianDay();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    default:
        return QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
    }
}
} // namespace

void DataSet::addCalcField(const QString &name, CalcFn fn)
{
    // A field added after open() gets its column only at the next open, because setColumns and the
    // stride read m_calcNames then.
    m_calcNames << name.toUpper();
    m_calcFns << std::move(fn);
}

int DataSet::fieldIndex(const QString &name) const
{
    // Names are stored upper-case; most callers pass them so, which spares a conversion per call.
    const auto it = m_fieldIndex.constFind(name);
    if (it != m_fieldIndex.cend())
        return *it;
    return m_fieldIndex.value(name.toUpper(), -1);
}

QVariant DataSet::value(int row, int field) const
{
    // row is a visible index, and m_order maps it to the stored row. For example, with a stride of
    // 5, m_order[2]=7 and field 1, the cell read is 7*5+1=36. Anything out of range, or a closed
    // set, gives an invalid QVariant.
    if (!m_active || row < 0 || row >= rowCount() || field < 0 || field >= m_stride)
        return {};
    return m_store->cells.at(m_order[row] * m_stride + field);
}

QVariant DataSet::physValue(int physRow, const QString &field) const
{
    const int f = fieldIndex(field);
    // physRow indexes stored rows directly, ignoring the sort order.
    return f < 0 ? QVariant() : physValue(physRow, f);
}

void DataSet::setRecNo(int row)
{
    // An empty set has no current record. Otherwise the row is clamped: on 10 rows, -5 gives 0 and
    // 99 gives 9.
    if (rowCount() == 0)
        m_recNo = -1;
    else
        m_recNo = std::clamp(row, 0, rowCount() - 1);
}

QVariant DataSet::field(const QString &name) const
{
    return m_recNo < 0 ? QVariant() : value(m_recNo, name);
}

bool DataSet::locate(const QString &fieldName, const QVariant &v)
{
    // The first matching visible row wins. On a miss the current record stays where it was.
    const int r = find(fieldName, v);
    if (r < 0)
        return false;
    m_recNo = r;
    return true;
}

namespace {

// The rows of an executed select: its column names, and its values row by row with `extra` empty cells after each
// row's columns (the calculated fields).
struct Fetched {
    // Column names, upper-cased as fieldIndex expects.
    QStringList names;
    // All rows' cells, each row stride cells long.
    QVector<QVariant> cells;
    int rows = 0;
};

Fetched fetchRows(QSqlQuery &q, int extra, int expectedRows)
{
    Fetched f;
    const QSqlRecord rec = q.record();
    const int columns = rec.count();
    for (int i = 0; i < columns; ++i)
        f.names << rec.fieldName(i).toUpper();
    // stride is the width of one row: the select's columns plus one cell for each calculated
    // field.
    const int stride = columns + extra;
    // A reopen usually brings about as many rows as before: room for them at once, doubling beyond.
    f.cells.reserve(qsizetype(std::max(expectedRows, 64)) * stride);
    while (q.next()) {
        // The check runs before each whole row, so room doubles only when the next row would not
        // fit.
        if (f.cells.size() + stride > f.cells.capacity())
            f.cells.reserve(f.cells.capacity() * 2);
        for (int i = 0; i < columns; ++i)
            f.cells.emplace_back(q.value(i));
        for (int i = 0; i < extra; ++i)
            f.cells.emplace_back();
        ++f.rows;
    }
    // A fetch error throws before finish(), and the rows read so far are dropped with f.
    if (q.lastError().isValid())
        throw SqlFailure(q.lastError());
    q.finish();
    return f;
}

// Appends the rows of a batch to `cells`, each followed by `extra` empty cells.
void appendBatch(QVector<QVariant> &cells, const RowBatch &batch, int extra)
{
    // For example, 3 columns, 1 calculated field and 2 rows added to 8 cells gives need = 8 + 2*4
    // = 16. resize makes empty slots, and each row's start is handed to batch.values, so the
    // calculated cells stay empty.
    const qsizetype stride = batch.columnCount() + extra;
    const qsizetype base = cells.size();
    const qsizetype need = base + batch.rowCount() * stride;
    if (need > cells.capacity())
        cells.reserve(std::max(need, cells.capacity() * 2));
    cells.resize(need);
    QVariant *row = cells.data() + base;
    for (int r = 0; r < batch.rowCount(); ++r, row += stride)
        batch.values(r, row);
}

} // namespace

QVariantMap DataSet::params() const
{
    // Copies m_params key by key into the map that open() binds.
    QVariantMap p;
    for (auto it = m_params.cbegin(); it != m_params.cend(); ++it)
        p.insert(it.key(), it.value());
    return p;
}

void DataSet::open()
{
    // BeforeOpen runs before the parameters and SelectSQL are read, so any change it makes applies
    // to this open.
    if (BeforeOpen)
        BeforeOpen();
    const QVariantMap p = params();
    const int extra = static_cast<int>(m_calcNames.size());
    // previousRows sizes the new rows' room from the last open.
    const int previousRows = m_rows;
    Fetched f;
    if (OpenOffThread && !m_dm->inTransaction()) {
        // The rows shown stay whole while the new ones are read on the data module's list loader: the window keeps
        // painting them meanwhile.
        ListLoader &loader = m_dm->listLoader();
        // load is the id that start() returns; batches carrying any other id belong to other loads
        // and are skipped. guard disconnects both lambdas when the branch ends, which matters
        // because they capture locals by reference.
        int load = 0;
        QObject guard;
        QObject::connect(&loader, &ListLoader::columnsKnown, &guard, [&](int l, int, const QStringList &names) {
            if (l == load)
                f.names = names;
        });
        QObject::connect(&loader, &ListLoader::rowsArrived, &guard, [&](int l, const RowBatch &batch) {
            if (l != load)
                return;
            appendBatch(f.cells, batch, extra);
            f.rows += batch.rowCount();
        });
        // The columns are not known yet, so the previous stride sets the row width, or 16 when the
        // set was never opened.
        f.cells.reserve(qsizetype(std::max(previousRows, 64)) * (m_stride > 0 ? m_stride : 16));
        load = loader.start(m_dm->loaderTarget(), {{SelectSQL, p}});
        loader.wait(load);
        // close() runs only after the wait, so the old rows stay in place throughout the load; f
        // already holds the new ones.
        close();
    } else {
        QSqlQuery q = m_dm->prepare(SelectSQL);
        m_dm->bindAll(q, p);
        // If execution throws, it does so before close(), and the old rows stay.
        m_dm->execPrepared(q, m_name);
        // Like a close and open: the old rows go before the new ones arrive, so a reopen never holds the list twice
        // and the memory just freed serves the new rows.
        close();
        f = fetchRows(q, extra, previousRows);
    }

    // setColumns has to come before computeCalc, because calculated cells are addressed through
    // m_selectColumns and m_stride.
    setColumns(f.names);
    m_store = std::make_shared<Store>(Store{std::move(f.cells), f.rows});
    m_rows = f.rows;
    m_active = true;
    computeCalc(0);
    // The order starts as stored order, so a stable sort keeps ties in the order the server
    // returned them.
    m_order.resize(static_cast<size_t>(m_rows));
    for (int i = 0; i < m_rows; ++i)
        m_order[static_cast<size_t>(i)] = i;
    applySort();
    // The current record is the first visible row, or -1 when the result is empty.
    m_recNo = m_rows > 0 ? 0 : -1;
    if (AfterOpen)
        AfterOpen();
}

void DataSet::setColumns(const QStringList &names)
{
    m_selectColumns = static_cast<int>(names.size());
    m_fields.clear();
    m_fieldIndex.clear();
    for (int i = 0; i < m_selectColumns; ++i) {
        m_fields << names[i];
        if (!m_fieldIndex.contains(names[i])) // "b.*, a.KOD": the first of two equal names wins
            m_fieldIndex.insert(names[i], i);
    }
    for (int i = 0; i < m_calcNames.size(); ++i) {
        m_fields << m_calcNames[i];
        // A calculated name is inserted unconditionally, so it replaces a select column that has
        // the same name.
        m_fieldIndex.insert(m_calcNames[i], m_selectColumns + i);
    }
    m_stride = static_cast<int>(m_fields.size());
}

void DataSet::computeCalc(int first)
{
    // Only rows from first on are computed, which is why appendRows computes just the new rows.
    // Within a row, each function runs after the earlier calculated fields of that row are filled.
    if (m_calcFns.isEmpty())
        return;
    QVariant *cells = m_store->cells.data();
    for (int r = first; r < m_store->rows; ++r)
        for (int i = 0; i < m_calcFns.size(); ++i)
            cells[r * m_stride + m_selectColumns + i] = m_calcFns[i](*this, r);
}

void DataSet::recomputeCalc(const QString &name)
{
    const int i = static_cast<int>(m_calcNames.indexOf(name.toUpper()));
    // An inactive set or an unknown name leaves the cells as they were. Otherwise this column is
    // recomputed on every stored row.
    if (!m_active || i < 0)
        return;
    QVariant *cells = m_store->cells.data();
    const int column = m_selectColumns + i;
    for (int r = 0; r < m_store->rows; ++r)
        cells[r * m_stride + column] = m_calcFns[i](*this, r);
}

void DataSet::close()
{
    m_active = false;
    m_store = std::make_shared<Store>(); // copies sharing the old rows keep them
    m_rows = 0;
    m_order.clear();
    m_recNo = -1;
}

void DataSet::beginRows(const QStringList &selectColumns, int expectedRows)
{
    // Afterwards the set is active with no rows, so appendRows accepts batches from here on.
    close();
    setColumns(selectColumns);
    // Room for as many rows as the list had: no copying as they come (memory not written stays unused).
    m_store->cells.reserve(qsizetype(std::max(expectedRows, 64)) * m_stride);
    m_active = true;
}

void DataSet::appendRows(const RowBatch &batch)
{
    // Batches arriving while the set is inactive, or holding no rows, are ignored.
    if (!m_active || batch.rowCount() == 0)
        return;
    const int first = m_store->rows;
    appendBatch(m_store->cells, batch, static_cast<int>(m_calcNames.size()));
    m_store->rows += batch.rowCount();
    // Calculated fields are computed for the new stored rows first, and only then does takeNewRows
    // make them visible.
    computeCalc(first);
    takeNewRows();
}

void DataSet::endRows()
{
    // Fewer rows than room was made for (a narrower search): give the rest back.
    if (m_store->cells.capacity() > 2 * m_store->cells.size() + 4096)
        m_store->cells.squeeze();
    // AfterOpen fires at the end of a batch fill, just as it does at the end of open().
    if (AfterOpen)
        AfterOpen();
}

void DataSet::takeNewRows()
{
    // Stored rows up to m_rows are already placed; only the rows past it are new.
    if (!m_active || m_store->rows <= m_rows)
        return;
    const int from = m_rows;
    m_rows = m_store->rows;
    placeNewRows(from, m_rows);
}

void DataSet::placeNewRows(int from, int to)
{
    // The current stored row is remembered so the cursor can follow it once the order changes.
    const int current = m_recNo >= 0 ? m_order[static_cast<size_t>(m_recNo)] : -1;
    const size_t old = m_order.size();
    for (int i = from; i < to; ++i)
        m_order.push_back(i);
    const int f = m_sortField.isEmpty() ? -1 : fieldIndex(m_sortField);
    if (f >= 0) {
        const int stride = m_stride;
        const QVariant *cells = m_store->cells.constData();
        const bool desc = m_sortDesc;
        const auto before = [&](int x, int y) {
            const int c = compareCells(cells[x * stride + f], cells[y * stride + f]);
            return desc ? c > 0 : c < 0;
        };
        // The new rows are sorted among themselves and then merged with the already sorted old
        // ones, which avoids resorting everything. Both steps are stable, so equal keys keep
        // stored order.
        std::stable_sort(m_order.begin() + static_cast<std::ptrdiff_t>(old), m_order.end(), before);
        std::inplace_merge(m_order.begin(), m_order.begin() + static_cast<std::ptrdiff_t>(old), m_order.end(), before);
    }
    // With a sort, the cursor moves to its stored row's new place. Without one, new rows go behind
    // and the index still holds. An empty cursor takes the first row.
    if (current >= 0 && f >= 0)
        m_recNo = static_cast<int>(std::find(m_order.begin(), m_order.end(), current) - m_order.begin());
    else if (m_recNo < 0 && !m_order.empty())
        m_recNo = 0;
}

void DataSet::adoptRows(DataSet &other)
{
    // Takes over another set's Store without copying and closes that set. The cursor returns to
    // the row with the same KOD, or to the old index clamped when KOD is missing or not found.
    const QVariant key = hasField(QStringLiteral("KOD")) ? field(QStringLiteral("KOD")) : QVariant();
    const int oldRec = m_recNo;
    m_selectColumns = other.m_selectColumns;
    m_fields = other.m_fields;
    m_fieldIndex = other.m_fieldIndex;
    m_stride = other.m_stride;
    m_store = std::move(other.m_store);
    m_rows = m_store->rows;
    m_active = true;
    m_order.resize(static_cast<size_t>(m_rows));
    for (int i = 0; i < m_rows; ++i)
        m_order[static_cast<size_t>(i)] = i;
    applySort();
    other.close();
    if (!(key.isValid() && locate(QStringLiteral("KOD"), key)))
        setRecNo(oldRec);
}

void DataSet::copyDefinitionTo(DataSet &other) const
{
    // Copies only what a second set needs to run the same query: the SQL, the calculated fields
    // and the parameters. Rows, sort and table are not copied.
    other.SelectSQL = SelectSQL;
    other.m_calcNames = m_calcNames;
    other.m_calcFns = m_calcFns;
    other.m_params = m_params;
}

int DataSet::find(const QString &fieldName, const QVariant &v) const
{
    const int f = fieldIndex(fieldName);
    if (f < 0)
        return -1;
    // A linear scan in visible order with QVariant equality, so the first match under the current
    // sort wins.
    for (int r = 0; r < rowCount(); ++r)
        if (value(r, f) == v)
            return r;
    return -1;
}

void DataSet::refresh()
{
    // After reopening, the cursor goes back to the same KOD when it is found. Otherwise it goes to
    // the old index, clamped by setRecNo.
    const int kf = fieldIndex(QStringLiteral("KOD"));
    const QVariant key = kf >= 0 ? field(QStringLiteral("KOD")) : QVariant();
    const int oldRec = m_recNo;
    open();
    if (key.isValid() && !locate(QStringLiteral("KOD"), key))
        setRecNo(oldRec);
    else if (!key.isValid())
        setRecNo(oldRec);
}

void DataSet::assignFrom(const DataSet &other)
{
    const QVariant key = hasField(QStringLiteral("KOD")) ? field(QStringLiteral("KOD")) : QVariant();
    m_fields = other.m_fields;
    m_fieldIndex = other.m_fieldIndex;
    m_selectColumns = other.m_stride;
    m_stride = other.m_stride;
    // The Store is shared, not copied. Both sets read the same cells until one of them reopens or
    // closes, and close() gives that one a fresh Store.
    m_store = other.m_store;
    m_rows = other.m_rows;
    m_active = other.m_active;
    m_order.resize(static_cast<size_t>(m_rows));
    for (int i = 0; i < m_rows; ++i)
        m_order[static_cast<size_t>(i)] = i;
    applySort();
    m_recNo = m_rows > 0 ? 0 : -1;
    if (key.isValid())
        locate(QStringLiteral("KOD"), key);
}


void DataSet::applySort()
{
    // m_order is sorted in place from its current contents. open, adoptRows, assignFrom and
    // setIndex reset it to stored order first, so ties fall back on stored order.
    if (m_sortField.isEmpty() || !m_active)
        return;
    const int f = fieldIndex(m_sortField);
    if (f < 0)
        return;
    const int stride = m_stride;
    const QVariant *cells = m_store->cells.constData();
    const bool desc = m_sortDesc;
    std::stable_sort(m_order.begin(), m_order.end(), [&](int x, int y) {
        const int c = compareCells(cells[x * stride + f], cells[y * stride + f]);
        return desc ? c > 0 : c < 0;
    });
}

void DataSet::setIndex(const QString &fieldName, bool descending)
{
    const QVariant key = field(QStringLiteral("KOD"));
    m_sortField = fieldName.toUpper();
    m_sortDesc = descending;
    // m_indexName records both field and direction, and sortToggle reads it to choose the next
    // direction.
    m_indexName = fieldName + (descending ? QStringLiteral("__IdxD") : QStringLiteral("__IdxA"));
    // The order is reset to stored order before sorting, and the cursor follows KOD when the set
    // has that field.
    for (int i = 0; i < m_rows; ++i)
        m_order[static_cast<size_t>(i)] = i;
    applySort();
    if (key.isValid())
        locate(QStringLiteral("KOD"), key);
}

void DataSet::clearIndex()
{
    // The sort is forgotten for later opens and appends, but the current row order stays as it is.
    m_sortField.clear();
    m_indexName.clear();
    m_sortDesc = false;
}

bool DataSet::sortToggle(const QString &fieldName)
{
    const int f = fieldIndex(fieldName);
    if (f < 0)
        return false;
    // Blob fields are not sortable.
    for (int r = 0; r < std::min(m_rows, 1); ++r)
        if (physValue(r, f).typeId() == QMetaType::QByteArray)
            return false;
    // Descending only when this field is sorted ascending now. Any other state, another field or
    // descending, gives ascending, so two clicks on one field give ascending and then descending.
    const bool desc = m_indexName.compare(fieldName + QStringLiteral("__IdxA"), Qt::CaseInsensitive) == 0;
    setIndex(fieldName, desc);
    return true;
}

int DataSet::NewKey()
{
    if (KeyGenerator.isEmpty())
        throw DbError(QStringLiteral("Набор данных %1 не получает ключей от генератора.").arg(m_name));
    // Keys come from the generator named in KeyGenerator, through NewKod2.
    return m_dm->NewKod2(KeyGenerator);
}

void DataSet::requireUnit() const
{
    // A write outside a unit would commit on its own, half of an operation.
    if (!m_dm->inUnit())
        throw DbError(QStringLiteral("Набор данных %1: запись вне операции.").arg(m_name));
}

void DataSet::insertRecord(const QVariantMap &values)
{
    requireUnit();
    if (ModifyOnly || Table.isEmpty())
        throw DbError(QStringLiteral("Набор данных %1 не допускает добавления записей.").arg(m_name));
    // Only columns that are both in WriteColumns and in values are written, each bound under its
    // own name. CheckTexts sees these bound texts before the insert runs.
    QStringList params;
    QVariantMap bound;
    QStringList columns;
    // A column the caller does not pass keeps its default (the stock counters, ZAKCOUNT).
    for (const QString &c : WriteColumns) {
        if (!values.contains(c))
            continue;
        columns << c;
        params << QLatin1Char(':') + c;
        bound.insert(c, values.value(c));
    }
    m_dm->CheckTexts(Table, bound);
    m_dm->exec(QStringLiteral("insert into %1 (%2) values (%3)").arg(Table, columns.join(','), params.join(',')),
               bound);
    // AfterPost is handed to afterCommit, keyed by the set's name and the event.
    if (AfterPost)
        m_dm->afterCommit(m_name + QStringLiteral(".AfterPost"), AfterPost);
}

void DataSet::modifyRecord(const QVariantMap &values)
{
    requireUnit();
    if (NoModify || Table.isEmpty())
        throw DbError(QStringLiteral("Набор данных %1 не допускает изменения записей.").arg(m_name));
    QStringList sets;
    QVariantMap bound;
    for (const QString &c : WriteColumns) {
        // A column the caller does not pass keeps its stored value.
        if (c == QLatin1String("KOD") || !values.contains(c))
            continue;
        sets << c + QStringLiteral("=:") + c;
        bound.insert(c, values.value(c));
    }
    // When there is nothing to set, nothing is written and no AfterPost is queued.
    if (sets.isEmpty())
        return;
    m_dm->CheckTexts(Table, bound);
    QString where = QStringLiteral("KOD=1");
    // A ModifyOnly set always updates the row KOD=1 and ignores any KOD in values. Other sets
    // update the row whose KOD the caller passes.
    if (!ModifyOnly) {
        where = QStringLiteral("KOD=:KOD");
        bound.insert(QStringLiteral("KOD"), values.value(QStringLiteral("KOD")));
    }
    m_dm->exec(QStringLiteral("update %1 set %2 where %3").arg(Table, sets.join(','), where), bound);
    if (AfterPost)
        m_dm->afterCommit(m_name + QStringLiteral(".AfterPost"), AfterPost);
}

void DataSet::deleteRecord(const QVariant &kod)
{
    requireUnit();
    if (Table.isEmpty() || ModifyOnly)
        throw DbError(QStringLiteral("Набор данных %1 не допускает удаления записей.").arg(m_name));
    // The row to delete is picked by KOD alone. AfterDelete is queued the same way as AfterPost.
    m_dm->exec(QStringLiteral("delete from %1 where KOD=:KOD").arg(Table), {{QStringLiteral("KOD"), kod}});
    if (AfterDelete)
        m_dm->afterCommit(m_name + QStringLiteral(".AfterDelete"), AfterDelete);
}
