#include "reportwindows/otchzal.h"

#include "catalogues/klient.h"
#include "data/dm.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

using namespace reportwindows;
using F = DataSetModel::Format;

TOtchZal::TOtchZal(QWidget *parent)
    : TReportWindow(QStringLiteral("Отчёт о мат. залоге"), QStringLiteral("O_Zal"),
                    {{"№ заказа", "NUM", 70, F::Integer},
                     {"Дата", "DAT", 90, F::Date},
                     {"Клиент", "NAME", 200, F::Text},
                     {"Телефон", "MOBTEL", 110, F::Text},
                     {"Вид залога", "ZAL", 140, F::Text},
                     {"Залог", "ZALPRIM", 220, F::Text},
                     {"Состояние", "SOST", 90, F::Text}},
                    parent)
{
    Define(data());
    clientEdit = addTextFilter(QStringLiteral("Клиент"), [this] { pickClient(); }, &pickClientButton);
    kindEdit = addTextFilter(QStringLiteral("Вид залога"));
    depositEdit = addTextFilter(QStringLiteral("Залог"));
    heldCheck = new QCheckBox(QStringLiteral("В наличии"), this);
    returnedCheck = new QCheckBox(QStringLiteral("Возвращён"), this);
    for (QCheckBox *c : {heldCheck, returnedCheck}) {
        ui::setAccessible(c, c->text());
        filterBar->addWidget(c);
    }
    goToOrderButton = addAction(QStringLiteral("Перейти к заказу"), QStringLiteral("go-jump"),
                                [this] { goToOrder(QStringLiteral("KOD")); });
    clientInfoButton = addAction(QStringLiteral("Показать информацию о клиенте"), QStringLiteral("user-identity"),
                                 [this] { clientInfo(QStringLiteral("KLKOD")); });
}

int TOtchZal::Execute(QWidget *parent)
{
    TOtchZal w(parent);
    return w.run();
}

void TOtchZal::Define(DataSet &ds)
{
    ds.addCalcField(QStringLiteral("SOST"), [](const DataSet &d, int r) -> QVariant {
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
    QString where = QStringLiteral("where z.ZALDOCSOST in (:Z1, :Z2)");
    where += like(QStringLiteral("k.NAME"), QStringLiteral("NAME"), f.client, p);
    where += like(QStringLiteral("z.ZAL"), QStringLiteral("ZAL"), f.kind, p);
    where += like(QStringLiteral("z.ZALPRIM"), QStringLiteral("ZALPRIM"), f.deposit, p);
    ds.clearParams();
    ds.SelectSQL = QStringLiteral("select z.KOD, z.NUM, z.DAT, z.KLKOD, z.ZAL, z.ZALPRIM, z.ZALDOCSOST, k.NAME, "
                                  "k.MOBTEL from ZAKAZ z join KLIENT k on k.KOD=z.KLKOD ")
                   + where + QStringLiteral(" order by z.NUM desc");
    for (auto it = p.cbegin(); it != p.cend(); ++it)
        ds.setParam(it.key(), it.value());
    ds.open();
}

TOtchZal::Filter TOtchZal::filter() const
{
    return {clientEdit->text(), kindEdit->text(), depositEdit->text(), heldCheck->isChecked(),
            returnedCheck->isChecked()};
}

bool TOtchZal::find()
{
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
    TKlient::Execute(this, QStringLiteral("O_Zal"), [this](const pick::Row &r) {
        clientEdit->setText(r.value(QStringLiteral("NAME")).toString());
        return true;
    });
}

void TOtchZal::exportReport()
{
    reports::ExportLayout layout;
    layout.title = QStringLiteral("Отчёт о мат. залоге");
    layout.headings = QStringList{"№ заказа", "Дата", "Клиент", "Телефон", "Вид залога", "Залог", "Состояние"};
    exportWith(layout, {{"", "NUM", Cell::Integer},
                        {"", "DAT", Cell::Date},
                        {"", "NAME", Cell::Text},
                        {"", "MOBTEL", Cell::Text},
                        {"", "ZAL", Cell::Text},
                        {"", "ZALPRIM", Cell::Text},
                        {"", "SOST", Cell::Text}});
}
