/*
 * Builds the service popularity report window over the O_Pu grid, with a period filter, a service
 * filter, a ranking chart and a service-info button. find reads the filter and hands it to Open
 * through readPeriod. Open groups the service lines of orders dated from D1 up to but not
 * including D2 by service, and exportReport writes the grid under a title and period subtitle.
 */
#include "reportwindows/otchpu.h"

#include "catalogues/usl.h"
#include "data/dm.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

using namespace reportwindows;

TOtchPu::TOtchPu(QWidget *parent)
    : TReportWindow(QStringLiteral("Отчёт о популярности услуг"), QStringLiteral("O_Pu"),
                    {{"Услуга", "NAZV", 260, Cell::Text},
                     {"Кол-во", "CNT", 70, Cell::Integer},
                     {"Сумма", "SM", 100, Cell::Money}},
                    parent)
{
    addPeriodFilter(QStringLiteral("Дата договора"), periodFrom, periodTo);
    serviceEdit = addTextFilter(QStringLiteral("Услуга"), [this] { pickService(); }, &pickServiceButton);
    chart = addRankingChart(QStringLiteral("Самые популярные услуги"));
    serviceInfoButton = addServiceInfo(QStringLiteral("KODUSL"));
}

int TOtchPu::Execute(QWidget *parent)
{
    TOtchPu w(parent);
    return w.run();
}

void TOtchPu::Open(DataSet &ds, const Filter &f)
{
    QVariantMap p{{QStringLiteral("D1"), f.period.D1()}, {QStringLiteral("D2"), f.period.D2()}};
    QString where = QStringLiteral("where z.DAT>=:D1 and z.DAT<:D2");
    where += like(QStringLiteral("u.NAZV"), QStringLiteral("NAZV"), f.nazv, p);
    // count(*) counts service lines, so a line adds one whatever its quantity; equal counts are
    // ranked by money total, then by KODUSL, so the order is fixed.
    openSelect(ds,
               QStringLiteral("select zu.KODUSL, u.NAZV, count(*) as CNT, round(sum(zu.SUMITOG), 2) as SM "
                              "from ZAKUSL zu join ZAKAZ z on z.KOD=zu.KODZAK join USL u on u.KOD=zu.KODUSL ")
                   + where + QStringLiteral(" group by zu.KODUSL, u.NAZV order by 3 desc, 4 desc, zu.KODUSL"),
               p);
}

TOtchPu::Filter TOtchPu::filter() const
{
    return {{periodFrom->date(), periodTo->date()}, serviceEdit->text()};
}

bool TOtchPu::find()
{
    return readPeriod(filter(), Open);
}

void TOtchPu::resetFilters()
{
    resetPeriod(periodFrom, periodTo);
    serviceEdit->clear();
}

void TOtchPu::pickService()
{
    // A picked service fills only the name filter, since the window has no other service field.
    pickInto(TUsl::Execute, QStringLiteral("O_Pu"), {{"NAZV", serviceEdit}});
}

void TOtchPu::exportReport()
{
    reports::ExportLayout layout;
    layout.title = QStringLiteral("Отчёт о популярности услуг");
    layout.subtitle = periodText(periodFrom->date(), periodTo->date());
    exportWith(layout);
}
