/*
 * Exposes a dataset's rows as a flat table of display columns, each naming a dataset field and a
 * format. reload resolves each column's field to a field index once and records the current record
 * as the row marker, so data() reads cells by index. rowsAppended either announces new rows at the
 * end or falls back to reload. The vertical header shows only the marker, which setCurrentRow
 * moves.
 */
#include "ui/datasetmodel.h"

#include "core/numbers.h"

#include <QDateTime>
#include <algorithm>

DataSetModel::DataSetModel(DataSet &ds, QList<Column> columns, QObject *parent)
    : QAbstractTableModel(parent), m_ds(ds), m_columns(std::move(columns))
{
    reload();
}

void DataSetModel::reload()
{
    beginResetModel();
    m_fieldIdx.clear();
    for (const Column &c : m_columns)
        m_fieldIdx << m_ds.fieldIndex(c.field);
    m_marker = m_ds.recNo();
    m_rows = m_ds.rowCount();
    endResetModel();
}

void DataSetModel::rowsAppended()
{
    const int now = m_ds.rowCount();
    // In a sort the new rows may land anywhere, and fewer rows cannot be told as an insert, so the
    // views are reset instead.
    if (!m_ds.indexName().isEmpty() || now < m_rows) {
        reload();
        return;
    }
    if (now == m_rows)
        return;
    // From 10 announced rows to 13 in the dataset, rows 10 to 12 are inserted and m_rows becomes
    // 13.
    beginInsertRows(QModelIndex(), m_rows, now - 1);
    m_rows = now;
    endInsertRows();
}

void DataSetModel::setCurrentRow(int row)
{
    const int old = m_marker;
    m_marker = row;
    // Only the two header sections whose marker changes are repainted; a row out of range is
    // skipped.
    if (old >= 0 && old < rowCount())
        emit headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0 && row < rowCount())
        emit headerDataChanged(Qt::Vertical, row, row);
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_ds.rowCount();
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QString DataSetModel::formatValue(const QVariant &v, Format f)
{
    if (v.isNull())
        return QString();
    switch (f) {
    case Format::Text:
        return v.toString();
    case Format::Integer:
        return QString::number(v.toLongLong());
    case Format::Money:
        return numbers::formatMoney(v.toDouble());
    case Format::Date:
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy"));
    case Format::DateTime:
        return v.toDateTime().toString(QStringLiteral("dd.MM.yy hh:mm"));
    case Format::DateTimeLong:
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    }
    return v.toString();
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_ds.rowCount())
        return {};
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return formatValue(m_ds.value(index.row(), m_fieldIdx[c]), m_columns[c].format);
    case Qt::TextAlignmentRole:
        // Money and Integer cells are right-aligned; every other format keeps the view's
        // alignment.
        if (m_columns[c].format == Format::Money || m_columns[c].format == Format::Integer)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ForegroundRole:
    case Qt::BackgroundRole:
    case Qt::FontRole:
        // Without a cell style every styling role leaves the view's default.
        return m_style ? m_style(m_ds, index.row(), c, role) : QVariant();
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if ((role == Qt::DisplayRole || role == Qt::AccessibleTextRole) && section < m_columns.size())
            return m_columns[section].title;
        return {};
    }
    if (role == Qt::DisplayRole)
        return section == m_marker ? QStringLiteral("▶") : QString();
    return {};
}
