/*
 * Builds the deposit report over orders, with no period filter. It lists every order whose deposit
 * state is ticked under "В наличии" or "Возвращён" and that matches the client, kind and deposit
 * text filters. The constructor adds the calculated SOST field to the data set before anything
 * reads, then the text filters, the two state boxes, and the order and client buttons. find reads
 * the widgets into a Filter and runs Open through read, which lists the newest order number first.
 */
#include "reportwindows/otchzal.h"

#include "catalogues/klient.h"
#include "data/dm.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

using namespace reportwindows;

TOtchZal::TOtchZal(QWidget *parent)
    : TReportWindow(QStringLiteral("Отчёт о мат. залоге"), QStringLiteral("O_Zal"),
                    {{"№ заказа", "NUM", 70, Cell::Integer},
                     {"Дата", "DAT", 90, Cell::Date},
                     {"Клиент", "NAME", 200, Cell::Text},
                     {"Телефон", "MOBTEL", 110, Cell::Text},
                     {"Вид залога", "ZAL", 140, Cell::Text},
                     {"Залог", "ZALPRIM", 220, Cell::Text},
                     {"Состояние", "SOST", 90, Cell::Text}},
                    parent)
{
    Define(data());
    clientEdit = addTextFilter(QStringLiteral("Клиент"), [this] { pickClient(); }, &pickClientButton);
    kindEdit = addTextFilter(QStringLiteral("Вид залога"));
    depositEdit = addTextFilter(QStringLiteral("Залог"));
    // resetFilters ticks "В наличии" and clears "Возвращён", which matches Filter's defaults
    // held=true and returned=false.
    heldCheck = new QCheckBox(QStringLiteral("В наличии"), this);
    returnedCheck = new QCheckBox(QStringLiteral("Возвращён"), this);
    for (QCheckBox *c : {heldCheck, returnedCheck}) {
        ui::setAccessible(c, c->text());
        filterBar->addWidget(c);
    }
    goToOrderButton = addGoToOrder(QStringLiteral("KOD"));
    clientInfoButton = addClientInfo(QStringLiteral("KLKOD"));
}

int TOtchZal::Execute(QWidget *parent)
{
    TOtchZal w(parent);
    return w.run();
}

void TOtchZal::Define(DataSet &ds)
{
    ds.addCalcField(QStringLiteral("SOST"), [](const DataSet &d, int r) -> QVariant {
        // Any state other than 1 or 2 shows an empty cell; this includes a null ZALDOCSOST, which
        // toInt reads as 0.
        switch (d.physValue(r, QStringLiteral("ZALDOCSOST")).toInt()) {
        case 1: return QStringLiteral("В наличии");
        case 2: return QStringLiteral("Возвращён");
        default: return QString();
        }
    });
}

void TOtchZal::Open(DataSet &ds, const Filter &f)
{
    // A state not ticked keeps 777, which no order has.
    QVariantMap p{{QStringLiteral("Z1"), f.held ? 1 : 777}, {QStringLiteral("Z2"), f.returned ? 2 : 777}};
    // With both boxes clear, both parameters are 777 and the report is empty; with both boxes
    // ticked, the list is (1, 2).
    QString where = QStringLiteral("where z.ZALDOCSOST in (:Z1, :Z2)");
    where += like(QStringLiteral("k.NAME"), QStringLiteral("NAME"), f.client, p);
    where += like(QStringLiteral("z.ZAL"), QStringLiteral("ZAL"), f.kind, p);
    where += like(QStringLiteral("z.ZALPRIM"), QStringLiteral("ZALPRIM"), f.deposit, p);
    openSelect(ds,
               QStringLiteral("select z.KOD, z.NUM, z.DAT, z.KLKOD, z.ZAL, z.ZALPRIM, z.ZALDOCSOST, k.NAME, "
                              "k.MOBTEL from ZAKAZ z join KLIENT k on k.KOD=z.KLKOD ")
                   + where + QStringLiteral(" order by z.NUM desc"),
               p);
}

TOtchZal::Filter TOtchZal::filter() const
{
    return {clientEdit->text(), kindEdit->text(), depositEdit->text(), heldCheck->isChecked(),
            returnedCheck->isChecked()};
}

bool TOtchZal::find()
{
    // There is no period here, so the read goes through read rather than readPeriod; the filter is
    // taken before the read and captured by value in the lambda.
    const Filter f = filter();
    return read([this, f] { Open(data(), f); });
}

void TOtchZal::resetFilters()
{
    clientEdit->clear();
    kindEdit->clear();
    depositEdit->clear();
    heldCheck->setChecked(true);
    returnedCheck->setChecked(false);
}

void TOtchZal::pickClient()
{
    pickInto(TKlient::Execute, QStringLiteral("O_Zal"), {{"NAME", clientEdit}});
}

void TOtchZal::exportReport()
{
    reports::ExportLayout layout;
    layout.title = QStringLiteral("Отчёт о мат. залоге");
    exportWith(layout);
}
