#include "reportwindows/otchpu.h"

#include "catalogues/usl.h"
#include "data/dm.h"
#include "reportwindows/popularitychart.h"
#include "ui/messages.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

using namespace reportwindows;
using F = DataSetModel::Format;

TOtchPu::TOtchPu(QWidget *parent)
    : TReportWindow(QStringLiteral("Отчёт о популярности услуг"), QStringLiteral("O_Pu"),
                    {{"Услуга", "NAZV", 260, F::Text}, {"Кол-во", "CNT", 70, F::Integer}, {"Сумма", "SM", 100, F::Money}},
                    parent)
{
    addPeriodFilter(QStringLiteral("Дата договора"), periodFrom, periodTo);
    serviceEdit = addTextFilter(QStringLiteral("Услуга"), [this] { pickService(); }, &pickServiceButton);
    chart = new PopularityChart(QStringLiteral("Самые популярные услуги"), this);
    middle->addWidget(chart, 2);
    serviceInfoButton = addAction(QStringLiteral("Показать информацию об услуге"),
                                  QStringLiteral("document-properties"), [this] { serviceInfo(QStringLiteral("KODUSL")); });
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
    ds.clearParams();
    ds.SelectSQL = QStringLiteral("select zu.KODUSL, u.NAZV, count(*) as CNT, round(sum(zu.SUMITOG), 2) as SM "
                                  "from ZAKUSL zu join ZAKAZ z on z.KOD=zu.KODZAK join USL u on u.KOD=zu.KODUSL ")
                   + where + QStringLiteral(" group by zu.KODUSL, u.NAZV order by 3 desc, 4 desc, zu.KODUSL");
    for (auto it = p.cbegin(); it != p.cend(); ++it)
        ds.setParam(it.key(), it.value());
    ds.open();
}

TOtchPu::Filter TOtchPu::filter() const
{
    return {{periodFrom->date(), periodTo->date()}, serviceEdit->text()};
}

bool TOtchPu::find()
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

void TOtchPu::resetFilters()
{
    const Period m = currentMonth();
    periodFrom->setDate(m.from);
    periodTo->setDate(m.to);
    serviceEdit->clear();
}

void TOtchPu::pickService()
{
    TUsl::Execute(this, QStringLiteral("O_Pu"), [this](const pick::Row &r) {
        serviceEdit->setText(r.value(QStringLiteral("NAZV")).toString());
        return true;
    });
}

void TOtchPu::exportReport()
{
    reports::ExportLayout layout;
    layout.title = QStringLiteral("Отчёт о популярности услуг");
    layout.subtitle = QStringLiteral("(с ") + periodFrom->date().toString(QStringLiteral("dd.MM.yyyy"))
                      + QStringLiteral(" по ") + periodTo->date().toString(QStringLiteral("dd.MM.yyyy"))
                      + QLatin1Char(')');
    layout.headings = QStringList{"Услуга", "Кол-во", "Сумма"};
    exportWith(layout, {{"", "NAZV", Cell::Text}, {"", "CNT", Cell::Integer}, {"", "SM", Cell::Money}});
}
