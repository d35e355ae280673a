#include "reportwindows/otchdvig.h"

#include "catalogues/tov.h"
#include "data/dm.h"
#include "ui/messages.h"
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
using F = DataSetModel::Format;

TOtchDvig::TOtchDvig(QWidget *parent)
    : TReportWindow(QStringLiteral("Отчёт о движении товаров"), QStringLiteral("O_Dvig"),
                    {{"№ заказа", "NUM", 70, F::Integer},
                     {"Дата", "DAT", 85, F::Date},
                     {"Аренда с", "PEROT", 110, F::DateTime},
                     {"Аренда по", "PERDO", 110, F::DateTime},
                     {"Товар", "NAZV", 200, F::Text},
                     {"Кол-во", "ZAKCOUNT", 60, F::Integer},
                     {"Штрихкод", "STRIHKOD", 110, F::Text},
                     {"Артикул", "ART", 90, F::Text},
                     {"Сумма", "SUMITOG", 90, F::Money},
                     {"Состояние", "SOST", 90, F::Text},
                     {"Клиент", "NAME", 180, F::Text}},
                    parent)
{
    Define(data());
    addPeriodFilter(QStringLiteral("Дата договора"), periodFrom, periodTo);
    barcodeEdit = addTextFilter(QStringLiteral("Штрих-код"));
    goodsEdit = addTextFilter(QStringLiteral("Название товара"), [this] { pickGoods(); }, &pickGoodsButton);
    rentalGroup = addPeriodFilter(QStringLiteral("Период проката"), rentalFrom, rentalTo);
    rentalCheck = new QCheckBox(rentalGroup);
    ui::setAccessible(rentalCheck, QStringLiteral("Период проката"));
    static_cast<QHBoxLayout *>(rentalGroup->layout())->insertWidget(0, rentalCheck);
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
    for (QCheckBox *c : {reservedCheck, rentedCheck, returnedCheck, soldCheck}) {
        ui::setAccessible(c, c->text());
        boxes->addWidget(c);
    }
    states->addLayout(boxes);
    filterBar->addLayout(states);

    goToOrderButton = addAction(QStringLiteral("Перейти к заказу"), QStringLiteral("go-jump"),
                                [this] { goToOrder(QStringLiteral("ZKOD")); });
    clientInfoButton = addAction(QStringLiteral("Показать информацию о клиенте"), QStringLiteral("user-identity"),
                                 [this] { clientInfo(QStringLiteral("KKOD")); });
    goodsInfoButton = addAction(QStringLiteral("Показать информацию о товаре"), QStringLiteral("document-properties"),
                                [this] { goodsInfo(QStringLiteral("TKOD")); });
}

int TOtchDvig::Execute(QWidget *parent)
{
    TOtchDvig w(parent);
    return w.run();
}

void TOtchDvig::Define(DataSet &ds)
{
    ds.addCalcField(QStringLiteral("SOST"), [](const DataSet &d, int r) -> QVariant {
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
    QVariantMap p{{QStringLiteral("D1"), f.period.D1()}, {QStringLiteral("D2"), f.period.D2()}};
    QString where = QStringLiteral("where z.DAT>=:D1 and z.DAT<:D2");
    if (f.rentalOn) {
        where += QStringLiteral(" and zt.PEROT>=:D3 and zt.PERDO<:D4");
        p.insert(QStringLiteral("D3"), f.rental.D1());
        p.insert(QStringLiteral("D4"), f.rental.D2());
    }
    // A state not ticked keeps 777, which no line has: nothing ticked, nothing listed.
    where += QStringLiteral(" and zt.TIP in (:T1, :T2, :T3, :T4)");
    for (int i = 0; i < 4; ++i)
        p.insert(QStringLiteral("T%1").arg(i + 1), f.states[i] ? i + 1 : 777);
    where += like(QStringLiteral("t.STRIHKOD"), QStringLiteral("SK"), f.strihkod, p);
    where += like(QStringLiteral("t.NAZV"), QStringLiteral("NAZV"), f.nazv, p);
    ds.clearParams();
    ds.SelectSQL = QStringLiteral("select zt.KOD as ZTKOD, zt.PEROT, zt.PERDO, zt.SUMITOG, zt.TIP, z.KOD as ZKOD, "
                                  "z.NUM, z.DAT, k.KOD as KKOD, k.NAME, k.MOBTEL, t.KOD as TKOD, t.NAZV, t.STRIHKOD, "
                                  "t.ART, zt.ZAKCOUNT "
                                  "from ZAKTOV zt join ZAKAZ z on z.KOD=zt.KODZAK join KLIENT k on k.KOD=z.KLKOD "
                                  "join TOV t on t.KOD=zt.KODTOV ")
                   + where + QStringLiteral(" order by z.DAT desc, zt.KOD");
    for (auto it = p.cbegin(); it != p.cend(); ++it)
        ds.setParam(it.key(), it.value());
    ds.open();
}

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
    if (!f.period.valid() || (f.rentalOn && !f.rental.valid())) {
        Messages::Warning(ReversedPeriodText());
        return false;
    }
    return read([this, f] { Open(data(), f); });
}

void TOtchDvig::resetFilters()
{
    const Period m = currentMonth();
    for (auto [from, to] : {std::pair{periodFrom, periodTo}, std::pair{rentalFrom, rentalTo}}) {
        from->setDate(m.from);
        to->setDate(m.to);
    }
    rentalCheck->setChecked(false);
    rentalFrom->setEnabled(false);
    rentalTo->setEnabled(false);
    barcodeEdit->clear();
    goodsEdit->clear();
    for (QCheckBox *c : {reservedCheck, rentedCheck, returnedCheck, soldCheck})
        c->setChecked(true);
}

void TOtchDvig::pickGoods()
{
    TTov::Execute(this, QStringLiteral("O_Dvig"), [this](const pick::Row &r) {
        barcodeEdit->setText(r.value(QStringLiteral("STRIHKOD")).toString());
        goodsEdit->setText(r.value(QStringLiteral("NAZV")).toString());
        return true;
    });
}

void TOtchDvig::exportReport()
{
    reports::ExportLayout layout;
    layout.title = QStringLiteral("Отчёт о движении товаров (с ")
                   + periodFrom->date().toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" по ")
                   + periodTo->date().toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(')');
    layout.headings = QStringList{"№ заказа", "Дата",    "Аренда с", "Аренда по", "Товар", "Кол-во",
                                  "Штрихкод", "Артикул", "Сумма",    "Состояние", "Клиент"};
    exportWith(layout, {{"", "NUM", Cell::Integer},
                        {"", "DAT", Cell::Date},
                        {"", "PEROT", Cell::DateTime},
                        {"", "PERDO", Cell::DateTime},
                        {"", "NAZV", Cell::Text},
                        {"", "ZAKCOUNT", Cell::Integer},
                        {"", "STRIHKOD", Cell::Text},
                        {"", "ART", Cell::Text},
                        {"", "SUMITOG", Cell::Money},
                        {"", "SOST", Cell::Text},
                        {"", "NAME", Cell::Text}});
}
