/*
 * Shows the goods and the services of one order in two read-only grids over DM->ZakTov and
 * DM->ZakUsl, whose rows the caller has already opened. Execute builds the dialog, shows the rows
 * already in both datasets and runs it modally. The goods grid asks goodsLineStyle for the look of
 * each cell, passing the line's TIP and PERDO and the current moment, so overdue and due-today
 * lines are marked at the time they are painted. A double click on a row opens that row's
 * catalogue card, and the matching grid is read again only when the card reports a save.
 */
#include "orders/infotovusl.h"

#include "catalogues/tovrec.h"
#include "catalogues/usl.h"
#include "core/clock.h"
#include "data/dm.h"
#include "ui/datagrid.h"
#include "ui/datasetmodel.h"
#include "ui/listwindow.h"
#include "ui/modalrunner.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

TfmInfoTovUsl::TfmInfoTovUsl(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Товары и услуги заказа"));
    using F = DataSetModel::Format;
    const QString goodsTitle = QStringLiteral("Оборудование в прокате (двойной клик откроет карточку товара)");
    const QString servicesTitle = QStringLiteral("Дополнительные услуги (двойной клик откроет карточку услуги)");
    // The order of these columns must match the GoodsColumn enum, because goodsLineStyle compares
    // the column index it gets with PeriodFrom and PeriodTo (the second and third entries here).
    goodsGrid = new DataGrid(DM->ZakTov,
                             {{"Товар", "TovName", 260, F::Text},
                              {"Аренда с", "PEROT", 120, F::DateTime},
                              {"Аренда по", "PERDO", 120, F::DateTime},
                              {"Сумма", "SUMITOG", 90, F::Money},
                              {"Статус", "Stat", 90, F::Text}},
                             goodsTitle, this);
    // Clock::now() is taken on every call, so a line turns red when it is next painted after its
    // PERDO passes, without any reload.
    goodsGrid->dataModel()->setCellStyle([](const DataSet &ds, int row, int column, int role) {
        return goodsLineStyle(ds.value(row, "TIP").toInt(), ds.value(row, "PERDO").toDateTime(), column, role,
                              Clock::now());
    });
    servicesGrid = new DataGrid(DM->ZakUsl,
                                {{"Услуга", "UslNazv", 260, F::Text},
                                 {"Дата", "DAT", 90, F::Date},
                                 {"Кол-во", "KOL", 60, F::Integer},
                                 {"Сумма", "SUMITOG", 90, F::Money},
                                 {"Примечание", "PRIM", 200, F::Text}},
                                servicesTitle, this);
    auto *lay = new QVBoxLayout(this);
    auto *goodsLabel = new QLabel(goodsTitle, this);
    goodsLabel->setBuddy(goodsGrid);
    auto *servicesLabel = new QLabel(servicesTitle, this);
    servicesLabel->setBuddy(servicesGrid);
    lay->addWidget(goodsLabel);
    // The stretch factors 3 and 2 give the goods grid three fifths of the spare height and the
    // services grid two fifths.
    lay->addWidget(goodsGrid, 3);
    lay->addWidget(servicesLabel);
    lay->addWidget(servicesGrid, 2);
    connect(goodsGrid, &DataGrid::openRow, this, &TfmInfoTovUsl::openGoods);
    connect(servicesGrid, &DataGrid::openRow, this, &TfmInfoTovUsl::openService);
    resize(760, 480);
}

QVariant TfmInfoTovUsl::goodsLineStyle(int tip, const QDateTime &perdo, int column, int role, const QDateTime &now)
{
    // Only kinds 1 and 2 with a valid PERDO are marked; every other line keeps the default look
    // for every role.
    if ((tip != 1 && tip != 2) || !perdo.isValid())
        return {};
    // The red applies to every column. For example, with now at 15:00 and PERDO at 10:00 the same
    // day, every cell is red and the two period cells are also underlined, because the two roles
    // are answered separately.
    if (role == Qt::ForegroundRole && perdo < now)
        return QColor(Qt::red);
    if (role == Qt::FontRole && (column == PeriodFrom || column == PeriodTo)) {
        const QDate day = now.date();
        // The due day is the half-open span from the start of now's day to the start of the next
        // day, so a PERDO exactly at the next midnight is not underlined.
        if (perdo >= Clock::dayStart(day) && perdo < Clock::nextDayStart(day)) {
            QFont f;
            f.setUnderline(true);
            return f;
        }
    }
    return {};
}

void TfmInfoTovUsl::showLines()
{
    goodsGrid->showRows();
    servicesGrid->showRows();
}

void TfmInfoTovUsl::Execute(QWidget *parent)
{
    TfmInfoTovUsl w(parent);
    // The rows are shown before the modal run starts, so the dialog opens already filled.
    w.showLines();
    ModalRunner::exec(&w);
}

void TfmInfoTovUsl::openGoods()
{
    const DataSet &ds = DM->ZakTov;
    // A negative recNo means there is no current row; a row with no item code has no card to open.
    if (ds.recNo() < 0 || ds.field("KODTOV").isNull())
        return;
    // A saved item may have a new name: the lines are read again.
    if (TTovRec::Execute(this, ds.field("KODTOV").toInt()) > 0)
        listwindow::refresh(goodsGrid);
}

void TfmInfoTovUsl::openService()
{
    const DataSet &ds = DM->ZakUsl;
    if (ds.recNo() < 0 || ds.field("KODUSL").isNull())
        return;
    // The services grid is read again only when EditService returns true.
    if (TUsl::EditService(this, ds.field("KODUSL").toInt()))
        listwindow::refresh(servicesGrid);
}
