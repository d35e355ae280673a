#pragma once
#include "data/latefees.h"
#include "orders/countermodel.h"

#include <QDialog>

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace counter {

// The returned lines of the prepared model that came back after their due end, with the fee of each under its
// item's rule (lines within the grace or without a rule have a fee of 0). Throws DbError.
QVector<latefees::OverdueLine> lateReturns(const CounterModel &model);

// The condition notes of the returned lines by their key, once the order is saved (the act lists them).
QHash<int, QString> conditionsByKey(const CounterModel &model, const QVector<ReturnedLine> &returned);

} // namespace counter

// "Просрочка возврата": the fee of each late line and how it was computed, the amount to charge (the computed one,
// or less: lowered or waived with a reason, which needs the discounts right) — "Начислить" adds the service line to
// the order in memory, "Отмена" goes back to the counter with nothing saved.
class TLateReturn : public QDialog {
    Q_OBJECT
public:
    TLateReturn(ordersave::EditedOrder &order, const QVector<latefees::OverdueLine> &lines, const QDateTime &moment,
                QWidget *parent = nullptr);

    QLabel *linesLabel;
    QDoubleSpinBox *chargedEdit; // "Начислить, руб."
    QLineEdit *reasonEdit;       // "Причина снижения"
    QPushButton *chargeButton;   // "Начислить"
    QPushButton *cancelButton;   // "Отмена"

private:
    void charge();

    ordersave::EditedOrder &m_order;
    QVector<latefees::OverdueLine> m_lines;
    QDateTime m_moment;
    qint64 m_computed = 0;
};
