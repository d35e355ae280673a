/*
 * Prints price labels for chosen goods into a PDF. Print reads each item's barcode, name and
 * prices, checks every label's code, then asks for the page grid in a modal dialog. Once a grid is
 * accepted, Print saves it, writes the PDF into Tmp/ and opens it. The dialog starts from the
 * saved grid and accepts only when labels::gridFault finds nothing. Print returns the PDF's path,
 * or an empty string when any step stops.
 */
#include "catalogues/goodslabels.h"

#include "core/numbers.h"
#include "core/session.h"
#include "data/dberror.h"
#include "data/dm.h"
#include "ui/desktop.h"
#include "ui/dialogparts.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"

#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Each margin is in millimetres, from 0 to 100, with one decimal.
QDoubleSpinBox *marginSpin(QWidget *parent)
{
    auto *s = new QDoubleSpinBox(parent);
    s->setRange(0, 100);
    s->setDecimals(1);
    s->setSuffix(QStringLiteral(" мм"));
    return s;
}

// The price a label shows: the day's hire price, or the sale price of an item that is only sold.
QString priceText(double cend, double cenp)
{
    // The hire price is shown when it is positive, or when there is no sale price. cend 0 with
    // cenp 500 gives the "Цена" line; cend 0 with cenp 0 gives the hire line with 0.
    if (cend > 0 || cenp <= 0)
        return QStringLiteral("Прокат: %1 руб./сут.").arg(numbers::formatMoney(cend));
    return QStringLiteral("Цена: %1 руб.").arg(numbers::formatMoney(cenp));
}

} // namespace

TGoodsLabels::TGoodsLabels(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Этикетки"));
    columnsSpin = new QSpinBox(this);
    columnsSpin->setRange(1, 10);
    rowsSpin = new QSpinBox(this);
    rowsSpin->setRange(1, 30);
    topMarginSpin = marginSpin(this);
    bottomMarginSpin = marginSpin(this);
    leftMarginSpin = marginSpin(this);
    rightMarginSpin = marginSpin(this);

    auto *fields = new QGridLayout;
    dialogparts::addField(fields, this, 0, 0, QStringLiteral("Столбцов"), columnsSpin);
    dialogparts::addField(fields, this, 0, 2, QStringLiteral("Строк"), rowsSpin);
    dialogparts::addField(fields, this, 1, 0, QStringLiteral("Поле сверху"), topMarginSpin);
    dialogparts::addField(fields, this, 1, 2, QStringLiteral("Поле снизу"), bottomMarginSpin);
    dialogparts::addField(fields, this, 2, 0, QStringLiteral("Поле слева"), leftMarginSpin);
    dialogparts::addField(fields, this, 2, 2, QStringLiteral("Поле справа"), rightMarginSpin);
    const dialogparts::AcceptRow buttons = dialogparts::acceptRow(this, QStringLiteral("Печать"));
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(fields);
    lay->addLayout(buttons.row);
    connect(buttons.save, &QPushButton::clicked, this, &TGoodsLabels::acceptGrid);
    dialogparts::tabChain(this, {columnsSpin, rowsSpin, topMarginSpin, bottomMarginSpin, leftMarginSpin,
                                 rightMarginSpin, buttons.save, buttons.cancel});
    // The saved grid is set after the spin boxes have their ranges, so a stored value outside them
    // is clamped by setValue.
    setGrid(labels::savedGrid());
}

void TGoodsLabels::setGrid(const labels::Grid &g)
{
    columnsSpin->setValue(g.columns);
    rowsSpin->setValue(g.rows);
    topMarginSpin->setValue(g.marginTop);
    bottomMarginSpin->setValue(g.marginBottom);
    leftMarginSpin->setValue(g.marginLeft);
    rightMarginSpin->setValue(g.marginRight);
}

labels::Grid TGoodsLabels::grid() const
{
    // The values go in the order setGrid reads them: columns, rows, then the top, bottom, left and
    // right margins.
    return {columnsSpin->value(), rowsSpin->value(), topMarginSpin->value(), bottomMarginSpin->value(),
            leftMarginSpin->value(), rightMarginSpin->value()};
}

void TGoodsLabels::acceptGrid()
{
    // A faulty grid shows the warning and keeps the dialog open.
    if (const QString fault = labels::gridFault(grid()); !fault.isEmpty()) {
        Messages::Warning(fault);
        return;
    }
    accept();
}

QVector<labels::Label> TGoodsLabels::ReadLabels(const QVector<int> &kods)
{
    QVector<labels::Label> result;
    for (const int kod : kods) {
        // One query per key. result follows the order of kods, and keys whose row is missing are
        // skipped.
        const auto rows = DM->select(QStringLiteral("select STRIHKOD, NAZV, CEND, CENP from TOV where KOD=:KOD"),
                                     {{QStringLiteral("KOD"), kod}});
        if (rows.isEmpty())
            continue; // deleted on another workstation meanwhile
        const QVariantList &r = rows.first();
        result.append({r.value(0).toString(), r.value(1).toString(), priceText(r.value(2).toDouble(), r.value(3).toDouble())});
    }
    return result;
}

QString TGoodsLabels::Print(QWidget *parent, const QVector<int> &kods)
{
    QVector<labels::Label> items;
    try {
        // A database error is shown, and nothing is printed.
        items = ReadLabels(kods);
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return {};
    }
    // When no item was read, Print returns without any message.
    if (items.isEmpty())
        return {};
    // Every code is checked before the grid is asked: a refused code stops here with its item named.
    for (const labels::Label &label : items) {
        if (const QString fault = labels::codeFault(label); !fault.isEmpty()) {
            Messages::Warning(fault);
            return {};
        }
    }
    TGoodsLabels dialog(parent);
    // Cancelling returns an empty path and does not save the grid.
    if (ModalRunner::exec(&dialog) != QDialog::Accepted)
        return {};
    const labels::Grid grid = dialog.grid();
    // The grid is saved before the PDF is written, so it is kept even when writing fails.
    labels::saveGrid(grid);
    const QString dir = Session::programDir() + QStringLiteral("Tmp/");
    QDir().mkpath(dir);
    const QString path =
        dir + QStringLiteral("Этикетки ") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HHmmss")) + ".pdf";
    if (const QString fault = labels::writePdf(path, items, grid); !fault.isEmpty()) {
        Messages::Warning(fault);
        return {};
    }
    // When no program opens the PDF, a warning names its path, and the path is still returned.
    if (!Desktop::openFile(path))
        Messages::Warning(QStringLiteral("Нет программы, которая открыла бы PDF: ") + path);
    return path;
}
