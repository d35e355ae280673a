#pragma once
#include "documents/labels.h"

#include <QDialog>
#include <QVector>

class QDoubleSpinBox;
class QSpinBox;
class QWidget;

// "Этикетки": the sheet's grid chosen (remembered for this user), the labels of the goods items written to a PDF in
// Tmp/ and opened.
class TGoodsLabels : public QDialog {
    Q_OBJECT
public:
    explicit TGoodsLabels(QWidget *parent = nullptr);

    // The labels of the items (TOV.KOD) in this order: the grid asked, then the PDF written and opened. A code
    // libzint refuses is shown as a warning and no PDF is written. A DbError is shown. The PDF's path, "" when none.
    static QString Print(QWidget *parent, const QVector<int> &kods);
    // The labels of the items as printed: code, name, price. Throws DbError.
    static QVector<labels::Label> ReadLabels(const QVector<int> &kods);

    void setGrid(const labels::Grid &grid);
    labels::Grid grid() const;

    QSpinBox *columnsSpin;         // "Столбцов"
    QSpinBox *rowsSpin;            // "Строк"
    QDoubleSpinBox *topMarginSpin; // "Поле сверху, мм"
    QDoubleSpinBox *bottomMarginSpin;
    QDoubleSpinBox *leftMarginSpin;
    QDoubleSpinBox *rightMarginSpin;

private:
    // "Печать": a grid without room for the labels is refused with a warning.
    void acceptGrid();
};
