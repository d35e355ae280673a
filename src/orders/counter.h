#pragma once
#include "data/settlement.h"
#include "orders/countermodel.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QLabel;
namespace ui {
class ValueLabel;
}
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The counter's window "Выдача" / "Возврат": the order's reserved (or on-hire) lines with the units to move, a scan
// field (a barcode and Enter marks one unit), per returned line its condition and the units that go to repair;
// "Принять" saves it all as one save of the order. It shows a counter::CounterModel; refusals go to the status line.
class TCounter : public QDialog {
    Q_OBJECT
public:
    TCounter(const ordersave::EditedOrder &order, counter::Mode mode, QWidget *parent = nullptr);

    // Takes the order's open lock (unless the caller already holds it), loads the order, runs the window and releases
    // the lock; true when it saved.
    static bool Run(QWidget *parent, int kodZak, counter::Mode mode, bool lockHeld = false);

    counter::CounterModel &model() { return m_model; }
    bool saved() const { return m_saved; }
    QString status() const;

    // The editors of a row of the lines grid.
    QSpinBox *movingBox(int row) const;
    QSpinBox *damagedBox(int row) const;     // return only
    QLineEdit *conditionEdit(int row) const; // return only

    // The scan field's Enter: the code marks one unit, the field is emptied for the next scan.
    void scanCode();
    // One code from the scan field or the scanner: a unit marked, or the reason it is not, with a short sound.
    void takeScan(const QString &code);
    // "Отметить всё".
    void moveAll();
    // "Принять": the right, something marked; on a return the late fee and the deposit settled as the clerk agrees;
    // then the one save, the return act opened after a settlement; the window closes when it saved. When another
    // workstation changed the order meanwhile, nothing is saved and the window shows the order as stored now.
    void acceptMoves();

    QLineEdit *scanEdit;
    QTableWidget *linesGrid;
    QLabel *statusLabel;
    QLabel *countLabel;
    QPushButton *moveAllButton;
    QPushButton *acceptButton;
    QPushButton *cancelButton;
    QCheckBox *actPdfCheck; // "Акт возврата в PDF" (a return only)

private:
    ui::ValueLabel *statusLine;
    // A late return: its fee, charged as the clerk agrees (false: the clerk went back to the counter).
    bool chargeLateReturn();
    // Everything back: the deposit settled when the clerk agrees; the figures as they were before it was booked.
    std::optional<settlement::Figures> settleDeposit();
    void printReturnAct(const settlement::Figures &figures, const QVector<counter::ReturnedLine> &returned,
                        const QDateTime &moment);
    enum Column { NameColumn, BarcodeColumn, PeriodColumn, OutColumn, MovingColumn, DamagedColumn, ConditionColumn };
    void showRows();
    void showRow(int row);
    void showCount();
    void setStatus(const QString &text);
    void moveUnits(int row, int units);
    // The order read again after another workstation changed it; the window closes when it is gone.
    void reloadOrder();
    void sendToRepair(int row, int units);

    counter::CounterModel m_model;
    bool m_saved = false;
};
