#pragma once
#include "ui/datasetmodel.h"

#include <QTableView>

// The look of every read-only list grid, set once its model is in place: whole-row single selection, no editing, fixed
// row heights (the view never measures rows it does not show, so it asks only for those on screen), a narrow row
// indicator, clickable headings, the columns' widths.
void setUpListGrid(QTableView &view, const QList<DataSetModel::Column> &columns, const QString &accessibleName);

// The read-only list of a dataset as every window shows it: whole-row selection, a row indicator on the left,
// the dataset's current row following the selection, Enter or a double click opening the row.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    DataGrid(DataSet &ds, QList<DataSetModel::Column> columns, const QString &accessibleName, QWidget *parent = nullptr);

    DataSetModel *dataModel() const { return m_model; }
    DataSet &dataSet() const { return m_model->dataSet(); }
    // Shows the rows again after the dataset was reopened or resorted, with its current row selected.
    void showRows();
    // The same, keeping the order with this key at the top of the view when it is still listed (the current row
    // is selected without scrolling to it); otherwise as showRows.
    void showRowsAt(const QVariant &topKey);
    // The key (KOD) of the row at the top of the view; invalid when none is shown.
    QVariant topKey() const;
    // Rows were added to the dataset: they are shown, the selection and the view staying where they are
    // (topBefore: topKey() before the rows were added).
    void rowsAppended(int rowsBefore, const QVariant &topBefore);
    // Selects the dataset's current row; scrolls it into view when `scroll`.
    void showCurrent(bool scroll);

signals:
    // Enter or a double click on a row.
    void openRow();
    // The dataset's current row has followed the selection to this row.
    void rowChanged(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    DataSetModel *m_model;
};
