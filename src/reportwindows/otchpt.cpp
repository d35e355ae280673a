#include "reportwindows/otchpt.h"

#include "catalogues/tov.h"
#include "data/dm.h"
#include "reportwindows/popularitychart.h"
#include "ui/messages.h"
#include "ui/widgets.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace reportwindows;
using F = DataSetModel::Format;

TOtchPt::TOtchPt(QWidget *parent)
    : TReportWindow(QStringLiteral("Отчёт о популярности товаров"), QStringLiteral("O_Pt"),
                    {{"Артикул", "ART", 100, F::Text},
                     {"Товар", "NAZV", 240, F::Text},
                     {"Кол-во", "CNT", 70, F::Integer},
                     {"Сумма", "SM", 100, F::Money}},
                    parent)
{
    addPeriodFilter(QStringLiteral("Дата договора"), periodFrom, periodTo);
    goodsEdit = addTextFilter(QStringLiteral("Товар"), [this] { pickGoods(); }, &pickGoodsButton);
    articleEdit = addTextFilter(QStringLiteral("Артикул"));
    auto *kinds = new QVBoxLayout;
    rentRadio = new QRadioButton(QStringLiteral("Аренда"), this);
    saleRadio = new QRadioButton(QStringLiteral("Продажа"), this);
    for (QRadioButton *r : {rentRadio, saleRadio}) {
        ui::setAccessible(r, r->text());
        kinds->addWidget(r);
    }
    rentRadio->setChecked(true);
    filterBar->addLayout(kinds);
    chart = new PopularityChart(QStringLiteral("Самые популярные товары"), this);
    middle->addWidget(chart, 2);
    goodsInfoButton = addAction(QStringLiteral("Показать информацию о товаре"), QStringLiteral("document-properties"),
                                [this] { goodsInfo(QStringLiteral("KODTOV")); });
}

int TOtchPt::Execute(QWidget *parent)
{
    TOtchPt w(parent);
    return w.run();
}

void TOtchPt::Open(DataSet &ds, const Filter &f)
{
    QVariantMap p{{QStringLiteral("D1"), f.period.D1()},
                  {QStringLiteral("D2"), f.period.D2()},
                  {QStringLiteral("T1"), f.sale ? 4 : 1},
                  {QStringLiteral("T2"), f.sale ? 4 : 3}};
    QString where = QStringLiteral("where zt.TIP>=:T1 and zt.TIP<=:T2 and z.DAT>=:D1 and z.DAT<:D2");
    where += like(QStringLiteral("t.NAZV"), QStringLiteral("NAZV"), f.nazv, p);
    where += like(QStringLiteral("t.ART"), QStringLiteral("ART"), f.art, p);
    ds.clearParams();
    // Money summed and ranked in kopecks: two items of equal totals are equal.
    ds.SelectSQL = QStringLiteral("select zt.KODTOV, t.ART, t.NAZV, sum(zt.ZAKCOUNT) as CNT, "
                                  "round(sum(zt.SUMITOG), 2) as SM "
                                  "from ZAKTOV zt join ZAKAZ z on z.KOD=zt.KODZAK join TOV t on t.KOD=zt.KODTOV ")
                   + where
                   + QStringLiteral(" group by zt.KODTOV, t.ART, t.NAZV order by 4 desc, 5 desc, zt.KODTOV");
    for (auto it = p.cbegin(); it != p.cend(); ++it)
        ds.setParam(it.key(), it.value());
    ds.open();
}

TOtchPt::Filter TOtchPt::filter() const
{
    return {{periodFrom->date(), periodTo->date()}, articleEdit->text(), goodsEdit->text(), saleRadio->isChecked()};
}

bool TOtchPt::find()
{
    const Filter f = filter();
    if (!f.period.valid()) {
        Messages::Warning(ReversedPeriodText());
        return false;
    }
    const bool ok = read([this, f] { Open(data(), f); });
    chart->showRanking(data(), QStringLiteral("NAZV"), QStringLiteral("CNT"));
    return ok;
}

void TOtchPt::resetFilters()
{
    const Period m = currentMonth();
    periodFrom->setDate(m.from);
    periodTo->setDate(m.to);
    articleEdit->clear();
    goodsEdit->clear();
    rentRadio->setChecked(true);
}

void TOtchPt::pickGoods()
{
    TTov::Execute(this, QStringLiteral("O_Pt"), [this](const pick::Row &r) {
        articleEdit->setText(r.value(QStringLiteral("ART")).toString());
        goodsEdit->setText(r.value(QStringLiteral("NAZV")).toString());
        return true;
    });
}

void TOtchPt::exportReport()
{
    reports::ExportLayout layout;
    layout.title = QStringLiteral("Отчёт о популярности товаров");
    layout.titleFontSize = 14;
    layout.subtitle = QStringLiteral("(с ") + periodFrom->date().toString(QStringLiteral("dd.MM.yyyy"))
                      + QStringLiteral(" по ") + periodTo->date().toString(QStringLiteral("dd.MM.yyyy"))
                      + QLatin1Char(')');
    layout.headings = QStringList{"Артикул", "Товар", "Кол-во", "Сумма"};
    exportWith(layout, {{"", "ART", Cell::Text},
                        {"", "NAZV", Cell::Text},
                        {"", "CNT", Cell::Integer},
                        {"", "SM", Cell::Money}});
}
