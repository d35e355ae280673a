#pragma once
#include "data/history.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

// The history records in a grid: when, who, where, what kind, what changed (newest first, as read).
class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    static QStringList headings();
    void setRecords(QVector<history::Record> records);
    const QVector<history::Record> &records() const { return m_records; }
    // The texts of one row as the grid and the export show them.
    static QStringList rowTexts(const history::Record &r);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QVector<history::Record> m_records;
};

// "История": the grid of history records with "Вывод отчёта" (the list to a spreadsheet). The order editor shows an
// order's history in a tab; the deleted orders' window shows a deleted order's.
class HistoryView : public QWidget {
    Q_OBJECT
public:
    explicit HistoryView(QWidget *parent = nullptr);
    // Reads the order's history (newest first); a database error is shown and the grid left empty.
    void showOrder(int kodZak, const QString &title);
    void setRecords(QVector<history::Record> records, const QString &title);
    const QVector<history::Record> &records() const { return m_model->records(); }
    void exportList();

    QTableView *historyGrid;
    QToolButton *exportButton;

private:
    HistoryModel *m_model;
    QString m_title;
};

// "История удалённых заказов": the history of a deleted order found by its number.
class TDeletedOrderHistory : public QDialog {
    Q_OBJECT
public:
    explicit TDeletedOrderHistory(QWidget *parent = nullptr);
    static void Execute(QWidget *parent);
    // Reads the history of the deleted orders with the number typed; a number that is no number is refused.
    void findOrder();

    QLineEdit *numberEdit;
    QPushButton *findButton;
    HistoryView *view;
};
