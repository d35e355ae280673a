#pragma once
#include "data/dataset.h"

#include <QAbstractTableModel>
#include <functional>

// A grid model over a dataset's rows in memory. Showing, scrolling and repainting read only those rows; no query
// runs here.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Format { Text, Integer, Money, Date, DateTime, DateTimeLong };
    struct Column {
        QString title;
        QString field;
        int width = -1; // pixels; -1 keeps the default
        Format format = Format::Text;
    };
    // Colours and fonts of a cell: role (Qt::ForegroundRole, BackgroundRole, FontRole) for a visible row and
    // column; an invalid QVariant leaves the default.
    using CellStyle = std::function<QVariant(const DataSet &, int row, int column, int role)>;

    DataSetModel(DataSet &ds, QList<Column> columns, QObject *parent = nullptr);

    DataSet &dataSet() { return m_ds; }
    const QList<Column> &columns() const { return m_columns; }
    void setCellStyle(CellStyle style) { m_style = std::move(style); }
    // Call after the dataset was reopened or resorted.
    void reload();
    // Call after rows were added to the dataset (DataSet::appendRows, takeNewRows): unsorted, they are announced
    // as rows inserted at the end (the selection and the scroll position stay); in a column sort the grid is
    // shown anew.
    void rowsAppended();
    // The row marker in the indicator column follows the dataset's current row.
    void setCurrentRow(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static QString formatValue(const QVariant &v, Format f);

private:
    DataSet &m_ds;
    QList<Column> m_columns;
    QVector<int> m_fieldIdx;
    CellStyle m_style;
    int m_marker = -1;
    int m_rows = 0; // the rows announced to the views (rowsAppended announces those after them)
};
