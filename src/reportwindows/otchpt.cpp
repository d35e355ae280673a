/*
 * Builds the goods popularity report window over the O_Pt grid. The constructor lays out the
 * period, goods, article and rent/sale filters, a ranking chart and a goods-info button. find
 * reads the filter from the widgets and passes it to Open through readPeriod, and Open runs one
 * grouped query over the goods lines of orders dated in the period. resetFilters returns the
 * widgets to their starting state with "Аренда" chosen, and exportReport hands the grid to
 * exportWith under a title and a period subtitle.
 */
#include "reportwindows/otchpt.h"

#include "catalogues/tov.h"
#include "data/dm.h"
#include "ui/widgets.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace reportwindows;

TOtchPt::TOtchPt(QWidget *parent)
    : TReportWindow(QStringLiteral("Отчёт о популярности товаров"), QStringLiteral("O_Pt"),
                    {{"Артикул", "ART", 100, Cell::Text},
                     {"Товар", "NAZV", 240, Cell::Text},
                     {"Кол-во", "CNT", 70, Cell::Integer},
                     {"Сумма", "SM", 100, Cell::Money}},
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
    // "Аренда" is the starting choice, the same state that Filter's sale=false describes and that
    // resetFilters restores.
    rentRadio->setChecked(true);
    filterBar->addLayout(kinds);
    chart = addRankingChart(QStringLiteral("Самые популярные товары"));
    goodsInfoButton = addGoodsInfo(QStringLiteral("KODTOV"));
}

int TOtchPt::Execute(QWidget *parent)
{
    TOtchPt w(parent);
    return w.run();
}

void TOtchPt::Open(DataSet &ds, const Filter &f)
{
    // The kind of line is chosen as a range of zt.TIP: rent takes 1 to 3, while sale takes exactly
    // 4, with T1 and T2 both 4.
    QVariantMap p{{QStringLiteral("D1"), f.period.D1()},
                  {QStringLiteral("D2"), f.period.D2()},
                  {QStringLiteral("T1"), f.sale ? 4 : 1},
                  {QStringLiteral("T2"), f.sale ? 4 : 3}};
    // The order date is checked against a half-open range: D1 is included and D2 is excluded.
    QString where = QStringLiteral("where zt.TIP>=:T1 and zt.TIP<=:T2 and z.DAT>=:D1 and z.DAT<:D2");
    where += like(QStringLiteral("t.NAZV"), QStringLiteral("NAZV"), f.nazv, p);
    where += like(QStringLiteral("t.ART"), QStringLiteral("ART"), f.art, p);
    // Money summed and ranked in kopecks: two items of equal totals are equal.
    openSelect(ds,
               QStringLiteral("select zt.KODTOV, t.ART, t.NAZV, sum(zt.ZAKCOUNT) as CNT, round(sum(zt.SUMITOG), 2) as SM "
                              "from ZAKTOV zt join ZAKAZ z on z.KOD=zt.KODZAK join TOV t on t.KOD=zt.KODTOV ")
                   + where + QStringLiteral(" group by zt.KODTOV, t.ART, t.NAZV order by 4 desc, 5 desc, zt.KODTOV"),
               p);
}

TOtchPt::Filter TOtchPt::filter() const
{
    // The values go in Filter's declared order (period, art, nazv, sale), so the article edit
    // comes before the goods edit here.
    return {{periodFrom->date(), periodTo->date()}, articleEdit->text(), goodsEdit->text(), saleRadio->isChecked()};
}

bool TOtchPt::find()
{
    return readPeriod(filter(), Open);
}

void TOtchPt::resetFilters()
{
    resetPeriod(periodFrom, periodTo);
    articleEdit->clear();
    goodsEdit->clear();
    rentRadio->setChecked(true);
}

void TOtchPt::pickGoods()
{
    pickInto(TTov::Execute, QStringLiteral("O_Pt"), {{"ART", articleEdit}, {"NAZV", goodsEdit}});
}

void TOtchPt::exportReport()
{
    reports::ExportLayout layout;
    layout.title = QStringLiteral("Отчёт о популярности товаров");
    layout.titleFontSize = 14;
    layout.subtitle = periodText(periodFrom->date(), periodTo->date());
    exportWith(layout);
}
