#pragma once
#include "ui/pagedmodel.h"

#include <QTableView>

// The read-only grid of a list read a page at a time (PagedListModel): whole-row selection, a row indicator on the
// left, Enter or a double click opening the row. The current row is the view's; the list's key of it is currentKey.
class PagedGrid : public QTableView {
    Q_OBJECT
public:
    PagedGrid(PagedListModel *model, const QString &accessibleName, QWidget *parent = nullptr);

    PagedListModel *pagedModel() const { return m_model; }
    // The key (KOD) of the current row; invalid when no row is current.
    QVariant currentKey() const;
    // A field of the current row (invalid when none).
    QVariant currentValue(const QString &field) const;
    // Makes this row current (clamped to the rows shown; none when the list is empty) and scrolls it into view.
    void setCurrentRow(int row);

signals:
    // Enter or a double click on a row.
    void openRow();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    PagedListModel *m_model;
};
