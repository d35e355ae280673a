#pragma once
#include <QList>
#include <QString>

class QDialog;
class QGridLayout;
class QHBoxLayout;
class QPushButton;
class QWidget;

// Parts the small dialogs share: the line dialogs of an order, the cash window, the catalogue editors.
namespace dialogparts {

// "Принять" (or another caption; the default button) and "Отмена" (rejects the dialog) at the right of a row that
// the dialog places under its fields.
struct AcceptRow {
    QPushButton *save = nullptr;
    QPushButton *cancel = nullptr;
    QHBoxLayout *row = nullptr;
};
AcceptRow acceptRow(QDialog *dialog, const QString &acceptCaption = QStringLiteral("Принять"));

// Tab moves through the widgets in this order.
void tabChain(QWidget *dialog, const QList<QWidget *> &order);

// A field with its label (a child of parent) before it in one row of a grid: the label at column, the field at
// column + 1 over span columns.
void addField(QGridLayout *grid, QWidget *parent, int row, int column, const QString &caption, QWidget *field,
              int span = 1);

} // namespace dialogparts
