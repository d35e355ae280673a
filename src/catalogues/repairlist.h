#pragma once
#include "data/repairs.h"

#include <QDialog>

class QPushButton;
class QTableWidget;

// "Ремонт" of a goods item: its repair records (units that came back damaged from an order) and "Из ремонта", which
// releases the units of the current record in a unit of its own (repairs::release).
class TRepairList : public QDialog {
    Q_OBJECT
public:
    TRepairList(int kodTov, const QString &itemName, QWidget *parent = nullptr);

    // Shows the records modally; the units released meanwhile.
    static int Execute(QWidget *parent, int kodTov, const QString &itemName);

    // Reads the records again. Throws DbError.
    void showRecords();
    // "Из ремонта" for the current record: the right to change goods, the question, the release.
    void releaseRecord();
    int released() const { return m_released; }
    const QVector<repairs::Record> &records() const { return m_records; }

    QTableWidget *recordsGrid;
    QPushButton *releaseButton;
    QPushButton *closeButton;

private:
    int m_kodTov;
    int m_released = 0;
    QVector<repairs::Record> m_records;
};
