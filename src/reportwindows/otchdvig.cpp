/*
 * Lists the goods lines of orders dated in a period, filtered by line state and by barcode or
 * goods name, and optionally by a rental period, newest orders first. The constructor builds the
 * filters, including a checkbox placed inside the rental group that enables its two dates.
 * filter() collects the widgets into a Filter value; find checks that value and passes it to Open
 * inside read. Define adds SOST, the state name computed from the line's TIP. resetFilters
 * restores both periods, switches the rental filter off and ticks every state.
 */
#include "reportwindows/otchdvig.h"

#include "catalogues/tov.h"
#include "data/dm.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace reportwindows;

TOtchDvig::TOtchDvig(QWidget *parent)
    : TReportWindow(QStringLiteral("Отчёт о движении товаров"), QStringLiteral("O_Dvig"),
                    {{"№ заказа", "NUM", 70, Cell::Integer},
                     {"Дата", "DAT", 85, Cell::Date},
                     {"Аренда с", "PEROT", 110, Cell::DateTime},
                     {"Аренда по", "PERDO", 110, Cell::DateTime},
                     {"Товар", "NAZV", 200, Cell::Text},
                     {"Кол-во", "ZAKCOUNT", 60, Cell::Integer},
                     {"Штрихкод", "STRIHKOD", 110, Cell::Text},
                     {"Артикул", "ART", 90, Cell::Text},
                     {"Сумма", "SUMITOG", 90, Cell::Money},
                     {"Состояние", "SOST", 90, Cell::Text},
                     {"Клиент", "NAME", 180, Cell::Text}},
                    parent)
{
    // SOST is computed rather than selected, so it must be attached before the first read.
    Define(data());
    addPeriodFilter(QStringLiteral("Дата договора"), periodFrom, periodTo);
    barcodeEdit = addTextFilter(QStringLiteral("Штрих-код"));
    goodsEdit = addTextFilter(QStringLiteral("Название товара"), [this] { pickGoods(); }, &pickGoodsButton);
    rentalGroup = addPeriodFilter(QStringLiteral("Период проката"), rentalFrom, rentalTo);
    // The checkbox goes first in the group's layout; the static_cast requires addPeriodFilter to
    // give the group a QHBoxLayout.
    rentalCheck = new QCheckBox(rentalGroup);
    ui::setAccessible(rentalCheck, QStringLiteral("Период проката"));
    static_cast<QHBoxLayout *>(rentalGroup->layout())->insertWidget(0, rentalCheck);
    // The dates only follow the box here; whether Open filters by rental depends on rentalOn,
    // which filter() reads from the box.
    connect(rentalCheck, &QCheckBox::toggled, this, [this](bool on) {
        rentalFrom->setEnabled(on);
        rentalTo->setEnabled(on);
    });
    auto *states = new QVBoxLayout;
    states->addWidget(new QLabel(QStringLiteral("Состояние"), this));
    auto *boxes = new QHBoxLayout;
    reservedCheck = new QCheckBox(QStringLiteral("Резерв"), this);
    rentedCheck = new QCheckBox(QStringLiteral("Прокат"), this);
    returnedCheck = new QCheckBox(QStringLiteral("Возвращён"), this);
    soldCheck = new QCheckBox(QStringLiteral("Продан"), this);
    // Each checkbox's accessible name is its visible text.
    for (QCheckBox *c : {reservedCheck, rentedCheck, returnedCheck, soldCheck}) {
        ui::setAccessible(c, c->text());
        boxes->addWidget(c);
    }
    states->addLayout(boxes);
    filterBar->addLayout(states);

    goToOrderButton = addGoToOrder(QStringLiteral("ZKOD"));
    clientInfoButton = addClientInfo(QStringLiteral("KKOD"));
    goodsInfoButton = addGoodsInfo(QStringLiteral("TKOD"));
}

int TOtchDvig::Execute(QWidget *parent)
{
    TOtchDvig w(parent);
    return w.run();
}

void TOtchDvig::Define(DataSet &ds)
{
    ds.addCalcField(QStringLiteral("SOST"), [](const DataSet &d, int r) -> QVariant {
        // TIP 1..4 map to the four state checkbox names. Any other TIP gives an empty state.
        switch (d.physValue(r, QStringLiteral("TIP")).toInt()) {
        case 1: return QStringLiteral("Резерв");
        case 2: return QStringLiteral("Прокат");
        case 3: return QStringLiteral("Возвращён");
        case 4: return QStringLiteral("Продан");
        default: return QString();
        }
    });
}

void TOtchDvig::Open(DataSet &ds, const Filter &f)
{
    // D1 and D2 bound the order date, including D1 and excluding D2.
    QVariantMap p{{QStringLiteral("D1"), f.period.D1()}, {QStringLiteral("D2"), f.period.D2()}};
    // Further conditions are appended to this clause: the rental bounds, the TIP list, and then
    // goodsLike's barcode and name conditions with their parameters in p.
    QString where = QStringLiteral("where z.DAT>=:D1 and z.DAT<:D2");
    // A line passes only if its whole rental lies inside the rental period: start at or after D3
    // and end before D4.
    if (f.rentalOn) {
        where += QStringLiteral(" and zt.PEROT>=:D3 and zt.PERDO<:D4");
        p.insert(QStringLiteral("D3"), f.rental.D1());
        p.insert(QStringLiteral("D4"), f.rental.D2());
    }
    // A state not ticked keeps 777, which no line has: nothing ticked, nothing listed.
    where += QStringLiteral(" and zt.TIP in (:T1, :T2, :T3, :T4)");
    // A ticked box i gives TIP i+1. Example: only "Прокат" and "Продан" ticked give (777, 2, 777,
    // 4), which lists lines of TIP 2 and 4.
    for (int i = 0; i < 4; ++i)
        p.insert(QStringLiteral("T%1").arg(i + 1), f.states[i] ? i + 1 : 777);
    where += goodsLike(f.strihkod, f.nazv, p);
    // Newest orders first, in the order of the index on (DAT, KOD): the engine reads the orders in that order and
    // hands out their lines as it goes, so the first rows come at once; a sort over another table's column would
    // wait for every line of the period first. An order's lines come together, in the order they are stored.
    openSelect(ds,
               QStringLiteral("select zt.KOD as ZTKOD, zt.PEROT, zt.PERDO, zt.SUMITOG, zt.TIP, z.KOD as ZKOD, z.NUM, "
                              "z.DAT, k.KOD as KKOD, k.NAME, k.MOBTEL, t.KOD as TKOD, t.NAZV, t.STRIHKOD, t.ART, "
                              "zt.ZAKCOUNT ")
                   + GoodsLinesFrom + where + QStringLiteral(" order by z.DAT desc, z.KOD desc"),
               p);
}

// Every widget is read at call time. The rental dates are copied even when the box is off, and
// Open ignores them then.
TOtchDvig::Filter TOtchDvig::filter() const
{
    Filter f;
    f.period = {periodFrom->date(), periodTo->date()};
    f.rentalOn = rentalCheck->isChecked();
    f.rental = {rentalFrom->date(), rentalTo->date()};
    f.strihkod = barcodeEdit->text();
    f.nazv = goodsEdit->text();
    f.states[0] = reservedCheck->isChecked();
    f.states[1] = rentedCheck->isChecked();
    f.states[2] = returnedCheck->isChecked();
    f.states[3] = soldCheck->isChecked();
    return f;
}

bool TOtchDvig::find()
{
    const Filter f = filter();
    // The rental period is checked only when it is switched on, so unused rental dates never block
    // a search.
    if (!checkPeriod(f.period) || (f.rentalOn && !checkPeriod(f.rental)))
        return false;
    // f is captured by value, so the read uses the filter as it stood when find ran.
    return read([this, f] { Open(data(), f); });
}

void TOtchDvig::resetFilters()
{
    resetPeriod(periodFrom, periodTo);
    resetPeriod(rentalFrom, rentalTo);
    // On a fresh window the box is already off, so setChecked(false) emits no toggled signal; the
    // dates are therefore disabled directly below.
    rentalCheck->setChecked(false);
    rentalFrom->setEnabled(false);
    rentalTo->setEnabled(false);
    barcodeEdit->clear();
    goodsEdit->clear();
    // All four states ticked means that no line is excluded by state.
    for (QCheckBox *c : {reservedCheck, rentedCheck, returnedCheck, soldCheck})
        c->setChecked(true);
}

void TOtchDvig::pickGoods()
{
    // A picked goods item fills both the barcode edit and the name edit.
    pickInto(TTov::Execute, QStringLiteral("O_Dvig"), {{"STRIHKOD", barcodeEdit}, {"NAZV", goodsEdit}});
}

void TOtchDvig::exportReport()
{
    reports::ExportLayout layout;
    // The title shows the order-date period, never the rental one.
    layout.title = QStringLiteral("Отчёт о движении товаров ") + periodText(periodFrom->date(), periodTo->date());
    exportWith(layout);
}
