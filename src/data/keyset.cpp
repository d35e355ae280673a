#include "data/keyset.h"

#include <vector>

namespace {
const QString ValueParam = QStringLiteral("KS_V");
const QString KeyParam = QStringLiteral("KS_K");
const QString RowsParam = QStringLiteral("KS_N");
const QString FromParam = QStringLiteral("KS_F");
const QString RowParam = QStringLiteral("KS_R");

// The conditions, one per statement in turn, of the rows that follow (value, key) when the walk goes towards larger
// sort values (increasing) or smaller ones; NULL is the smallest sort value. Each one is a range of the index of
// (sort column, key): the rows of the same value after the key first (both columns bound, so rows of that value
// before the key are never read, however many there are), then those of the next values.
QStringList followingConditions(const QString &s, const QString &k, const QVariant &value, const QVariant &key,
                                bool increasing)
{
    if (!key.isValid())
        return {QString()};
    const QString v = QLatin1Char(':') + ValueParam, kp = QLatin1Char(':') + KeyParam;
    if (increasing) {
        if (value.isNull())
            return {QStringLiteral("%1 is null and %2 > %3").arg(s, k, kp), QStringLiteral("%1 is not null").arg(s)};
        return {QStringLiteral("%1 = %3 and %2 > %4").arg(s, k, v, kp), QStringLiteral("%1 > %2").arg(s, v)};
    }
    if (value.isNull())
        return {QStringLiteral("%1 is null and %2 < %3").arg(s, k, kp)};
    return {QStringLiteral("%1 = %3 and %2 < %4").arg(s, k, v, kp), QStringLiteral("%1 < %2").arg(s, v),
            QStringLiteral("%1 is null").arg(s)};
}
} // namespace

QString KeysetQuery::filtered(const QString &condition) const
{
    QStringList parts;
    if (!where.isEmpty())
        parts << QLatin1Char('(') + where + QLatin1Char(')');
    if (!condition.isEmpty())
        parts << QLatin1Char('(') + condition + QLatin1Char(')');
    QString sql = QStringLiteral("from ") + from;
    if (!parts.isEmpty())
        sql += QStringLiteral(" where ") + parts.join(QStringLiteral(" and "));
    return sql;
}

QString KeysetQuery::select(const QString &condition, bool ascending, bool limited) const
{
    const QString dir = ascending ? QStringLiteral("asc") : QStringLiteral("desc");
    QString sql = QStringLiteral("select %1 %2 order by %3 %4, %5 %4")
                      .arg(columns, filtered(condition), sortColumn, dir, keyColumn);
    if (limited)
        sql += QStringLiteral(" rows :") + RowsParam;
    return sql;
}

QList<ListLoader::Statement> KeysetQuery::page(const QVariant &value, const QVariant &key, int n, bool backwards) const
{
    const bool increasing = descending == backwards;
    QVariantMap p = params;
    p.insert(RowsParam, std::max(n, 0));
    if (key.isValid()) {
        p.insert(KeyParam, key);
        if (!value.isNull())
            p.insert(ValueParam, value);
    }
    QList<ListLoader::Statement> out;
    for (const QString &c : followingConditions(sortColumn, keyColumn, value, key, increasing)) {
        // Only the parameters a statement names are bound.
        QVariantMap own = p;
        if (!c.contains(QLatin1Char(':') + ValueParam))
            own.remove(ValueParam);
        if (!c.contains(QLatin1Char(':') + KeyParam))
            own.remove(KeyParam);
        out.append({select(c, increasing, true), own});
    }
    return out;
}

ListLoader::Statement KeysetQuery::atOffset(int offset, int n) const
{
    QVariantMap p = params;
    p.insert(FromParam, std::max(offset, 0) + 1);
    p.insert(RowsParam, std::max(offset, 0) + std::max(n, 0));
    const QString sql = select(QString(), !descending, false) + QStringLiteral(" rows :%1 to :%2").arg(FromParam, RowsParam);
    return {sql, p};
}

ListLoader::Statement KeysetQuery::count() const
{
    return {QStringLiteral("select count(*) ") + filtered(QString()), params};
}

ListLoader::Statement KeysetQuery::position(const QVariant &value, const QVariant &key) const
{
    // The rows before it are those that follow it walking back to the start.
    const QStringList conditions = followingConditions(sortColumn, keyColumn, value, key, descending);
    QStringList counts;
    for (const QString &c : conditions)
        counts << QStringLiteral("(select count(*) %1)").arg(filtered(c));
    QVariantMap p = params;
    if (key.isValid()) {
        p.insert(KeyParam, key);
        if (!value.isNull())
            p.insert(ValueParam, value);
    }
    return {QStringLiteral("select %1 from RDB$DATABASE").arg(counts.join(QStringLiteral(" + "))), p};
}

ListLoader::Statement KeysetQuery::comesAfter(const QVariant &value, const QVariant &key, const QVariant &rowKey) const
{
    QStringList conditions;
    for (const QString &c : followingConditions(sortColumn, keyColumn, value, key, !descending))
        conditions << QLatin1Char('(') + c + QLatin1Char(')');
    QVariantMap p = params;
    p.insert(KeyParam, key);
    if (!value.isNull())
        p.insert(ValueParam, value);
    p.insert(RowParam, rowKey);
    const QString condition = QStringLiteral("%1 = :%2 and (%3)").arg(keyColumn, RowParam, conditions.join(QStringLiteral(" or ")));
    return {QStringLiteral("select count(*) ") + filtered(condition), p};
}

ListLoader::Statement KeysetQuery::anchors() const
{
    const QString dir = descending ? QStringLiteral("desc") : QStringLiteral("asc");
    return {QStringLiteral("select %1 as KS_V, %2 as KS_K %3 order by %1 %4, %2 %4")
                .arg(sortColumn, keyColumn, filtered(QString()), dir),
            params};
}

void KeysetAnchors::clear()
{
    m_rows = 0;
    m_anchors.clear();
}

void KeysetAnchors::add(const RowBatch &batch)
{
    if (batch.columnCount() < 2)
        return;
    std::vector<QVariant> v(batch.columnCount());
    // Only the rows that end a stretch are converted.
    for (int r = m_spacing - 1 - m_rows % m_spacing; r < batch.rowCount(); r += m_spacing) {
        batch.values(r, v.data());
        m_anchors.append({v[0], v[1]});
    }
    m_rows += batch.rowCount();
}
