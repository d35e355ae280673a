#pragma once
#include <QString>
#include <QVector>

// Barcode labels of goods items: Code 128 of STRIHKOD, the name and the price, on an A4 sheet cut into a grid of
// columns x rows inside its margins, written to a PDF. The bars are drawn by libzint as vectors.
namespace labels {

// The sheet's grid, in millimetres for the margins.
struct Grid {
    int columns = 3;
    int rows = 8;
    double marginTop = 10, marginBottom = 10, marginLeft = 8, marginRight = 8;
    bool operator==(const Grid &) const = default;
};

// The grid this user chose last (QSettings of the user, group "labels"); the defaults before any choice.
Grid savedGrid();
void saveGrid(const Grid &grid);
// Why a grid cannot be used ("" when it can): at least one column and row, margins leaving room for the cells.
QString gridFault(const Grid &grid);

struct Label {
    QString code;  // TOV.STRIHKOD
    QString name;  // TOV.NAZV
    QString price; // as shown, e.g. "Цена день: 150"
};

// Why libzint refuses the label's code ("" when it takes it), e.g. an empty code or letters outside Code 128.
QString codeFault(const Label &label);

// Writes the labels, as many sheets as they need, into a PDF at path. Every code is checked first: a code libzint
// refuses, or a grid that cannot be used, writes nothing and returns the reason naming the item; "" when written.
QString writePdf(const QString &path, const QVector<Label> &items, const Grid &grid);

} // namespace labels
