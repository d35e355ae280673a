#include "data/dataset.h"

#include "data/dm.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlRecord>
#include <algorithm>

void DataSet::addCalcField(const QString &name, CalcFn fn)
{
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
    if (!m_active || row < 0 || row >= rowCount() || field < 0 || field >= m_stride)
        return {};
    return m_cells.at(m_order[row] * m_stride + field);
}

QVariant DataSet::physValue(int physRow, const QString &field) const
{
    const int f = fieldIndex(field);
    return f < 0 ? QVariant() : physValue(physRow, f);
}

void DataSet::setRecNo(int row)
{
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
    const int f = fieldIndex(fieldName);
    if (f < 0)
        return false;
    for (int r = 0; r < rowCount(); ++r)
        if (value(r, f) == v) {
            m_recNo = r;
            return true;
        }
    return false;
}

namespace {

// The rows of an executed select: its column names, and its values row by row with `extra` empty cells after each
// row's columns (the calculated fields).
struct Fetched {
    QStringList names;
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
    const int stride = columns + extra;
    // A reopen usually brings about as many rows as before: room for them at once, doubling beyond.
    f.cells.reserve(qsizetype(std::max(expectedRows, 64)) * stride);
    while (q.next()) {
        if (f.cells.size() + stride > f.cells.capacity())
            f.cells.reserve(f.cells.capacity() * 2);
        for (int i = 0; i < columns; ++i)
            f.cells.emplace_back(q.value(i));
        for (int i = 0; i < extra; ++i)
            f.cells.emplace_back();
        ++f.rows;
    }
    if (q.lastError().isValid())
        throw SqlFailure(q.lastError());
    q.finish();
    return f;
}

} // namespace

void DataSet::open()
{
    if (BeforeOpen)
        BeforeOpen();
    QVariantMap p;
    for (auto it = m_params.cbegin(); it != m_params.cend(); ++it)
        p.insert(it.key(), it.value());
    const int extra = static_cast<int>(m_calcNames.size());
    const int previousRows = m_rows;
    Fetched f;
    if (OpenOffThread && !m_dm->inTransaction()) {
        // The rows shown stay whole while the new ones are read: the window keeps painting them meanwhile.
        m_dm->readInBackground([&](QSqlDatabase &db) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.prepare(SelectSQL))
                throw SqlFailure(q.lastError());
            TDM::bindAll(q, p);
            if (!q.exec())
                throw SqlFailure(q.lastError());
            f = fetchRows(q, extra, previousRows);
        });
        close();
    } else {
        QSqlQuery q = m_dm->prepare(SelectSQL);
        m_dm->bindAll(q, p);
        m_dm->execPrepared(q, m_name);
        // Like a close and open: the old rows go before the new ones arrive, so a reopen never holds the list twice
        // and the memory just freed serves the new rows.
        close();
        f = fetchRows(q, extra, previousRows);
    }

    m_selectColumns = static_cast<int>(f.names.size());
    m_fields.clear();
    m_fieldIndex.clear();
    for (int i = 0; i < m_selectColumns; ++i) {
        m_fields << f.names[i];
        if (!m_fieldIndex.contains(f.names[i])) // "b.*, a.KOD": the first of two equal names wins
            m_fieldIndex.insert(f.names[i], i);
    }
    for (int i = 0; i < m_calcNames.size(); ++i) {
        m_fields << m_calcNames[i];
        m_fieldIndex.insert(m_calcNames[i], m_selectColumns + i);
    }
    m_stride = static_cast<int>(m_fields.size());
    m_cells = std::move(f.cells);
    m_rows = f.rows;
    m_active = true;
    computeCalc(0);
    m_order.resize(static_cast<size_t>(m_rows));
    for (int i = 0; i < m_rows; ++i)
        m_order[static_cast<size_t>(i)] = i;
    applySort();
    m_recNo = m_rows > 0 ? 0 : -1;
    if (AfterOpen)
        AfterOpen();
}

void DataSet::computeCalc(int first)
{
    if (m_calcFns.isEmpty())
        return;
    for (int r = first; r < m_rows; ++r)
        for (int i = 0; i < m_calcFns.size(); ++i)
            m_cells[r * m_stride + m_selectColumns + i] = m_calcFns[i](*this, r);
}

void DataSet::close()
{
    m_active = false;
    m_cells.clear();
    m_rows = 0;
    m_order.clear();
    m_recNo = -1;
}

void DataSet::refresh()
{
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
    m_cells = other.m_cells; // implicitly shared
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

namespace {
// Case-sensitive, type-aware comparison of two cell values; NULL sorts first.
int compareCells(const QVariant &a, const QVariant &b)
{
    const bool an = a.isNull(), bn = b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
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

void DataSet::applySort()
{
    if (m_sortField.isEmpty() || !m_active)
        return;
    const int f = fieldIndex(m_sortField);
    if (f < 0)
        return;
    const int stride = m_stride;
    const QVariant *cells = m_cells.constData();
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
    m_indexName = fieldName + (descending ? QStringLiteral("__IdxD") : QStringLiteral("__IdxA"));
    for (int i = 0; i < m_rows; ++i)
        m_order[static_cast<size_t>(i)] = i;
    applySort();
    if (key.isValid())
        locate(QStringLiteral("KOD"), key);
}

void DataSet::clearIndex()
{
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
    const bool desc = m_indexName.compare(fieldName + QStringLiteral("__IdxA"), Qt::CaseInsensitive) == 0;
    setIndex(fieldName, desc);
    return true;
}

int DataSet::NewKey()
{
    if (KeyGenerator.isEmpty())
        throw DbError(QStringLiteral("Набор данных %1 не получает ключей от генератора.").arg(m_name));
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
    if (sets.isEmpty())
        return;
    m_dm->CheckTexts(Table, bound);
    QString where = QStringLiteral("KOD=1");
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
    m_dm->exec(QStringLiteral("delete from %1 where KOD=:KOD").arg(Table), {{QStringLiteral("KOD"), kod}});
    if (AfterDelete)
        m_dm->afterCommit(m_name + QStringLiteral(".AfterDelete"), AfterDelete);
}
