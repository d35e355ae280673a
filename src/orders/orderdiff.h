#pragma once
#include "data/orderchanges.h"

#include <QDialog>

class QComboBox;
class QPushButton;
class QTableWidget;

// "Заказ изменён на другом рабочем месте": the fields that this editor and another workstation both changed since
// the order was opened, side by side (where, field, value when opened, theirs, mine), with a choice per field:
// keep mine or theirs. "Сохранить" goes on with the save, "Отмена" gives it up.
class TOrderDiff : public QDialog {
    Q_OBJECT
public:
    explicit TOrderDiff(const QVector<orderchanges::Difference> &differences, QWidget *parent = nullptr);

    // Shows the window modally; on "Сохранить" the choices go into differences and the result is true.
    static bool Resolve(QWidget *parent, QVector<orderchanges::Difference> &differences);

    // The differences with the choices as they stand in the window.
    QVector<orderchanges::Difference> choices() const;
    // Sets the choice of one row (true: mine).
    void keepMine(int row, bool mine);

    QTableWidget *differencesGrid;
    QPushButton *saveButton;
    QPushButton *cancelButton;

    static const QString KeepMineText;
    static const QString KeepTheirsText;

private:
    QComboBox *choiceBox(int row) const;
    QVector<orderchanges::Difference> m_differences;
};
