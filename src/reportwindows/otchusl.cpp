#include "reportwindows/otchusl.h"

#include "catalogues/klient.h"
#include "catalogues/usl.h"
#include "data/dm.h"
#include "ui/messages.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QToolButton>

using namespace reportwindows;
using F = DataSetModel::Format;

TOtchUsl::TOtchUsl(QWidget *parent)
    : TReportWindow(QStringLiteral("Отчёт о выполненных услугах"), QStringLiteral("O_Usl"),
                    {{"Дата", "UDAT", 90, F::Date},
                     {"Заказ", "ZAKNAZV", 180, F::Text},
                     {"Услуга", "NAZV", 220, F::Text},
                     {"Кол-во", "KOL", 60, F::Integer},
                     {"Сумма", "SUMITOG", 90, F::Money},
                     {"Клиент", "NAME", 200, F::Text}},
                    parent)
{
    Define(data());
    addPeriodFilter(QStringLiteral("За период"), periodFrom, periodTo);
    clientEdit = addTextFilter(QStringLiteral("Клиент"), [this] { pickClient(); }, &pickClientButton);
    serviceEdit = addTextFilter(QStringLiteral("Услуга"), [this] { pickService(); }, &pickServiceButton);
    goToOrderButton = addAction(QStringLiteral("Перейти к заказу"), QStringLiteral("go-jump"),
                                [this] { goToOrder(QStringLiteral("ZKOD")); });
    clientInfoButton = addAction(QStringLiteral("Показать информацию о клиенте"), QStringLiteral("user-identity"),
                                 [this] { clientInfo(QStringLiteral("KKOD")); });
    serviceInfoButton = addAction(QStringLiteral("Показать информацию об услуге"),
                                  QStringLiteral("document-properties"), [this] { serviceInfo(QStringLiteral("KODUSL")); });
}

int TOtchUsl::Execute(QWidget *parent)
{
    TOtchUsl w(parent);
    return w.run();
}

void TOtchUsl::Define(DataSet &ds)
{
    ds.addCalcField(QStringLiteral("ZAKNAZV"), [](const DataSet &d, int r) -> QVariant {
        return QStringLiteral("Заказ №") + d.physValue(r, QStringLiteral("NUM")).toString() + QStringLiteral(" от ")
               + d.physValue(r, QStringLiteral("ZDAT")).toDateTime().toString(QStringLiteral("dd.MM.yyyy"));
    });
}

void TOtchUsl::Open(DataSet &ds, const Filter &f)
{
    QVariantMap p{{QStringLiteral("D1"), f.period.D1()}, {QStringLiteral("D2"), f.period.D2()}};
    QString where = QStringLiteral("where u.DAT>=:D1 and u.DAT<:D2");
    where += like(QStringLiteral("uu.NAZV"), QStringLiteral("NAZV"), f.service, p);
    where += like(QStringLiteral("k.NAME"), QStringLiteral("NAME"), f.client, p);
    ds.clearParams();
    ds.SelectSQL = QStringLiteral("select u.KOD as UKOD, u.KODUSL, u.DAT as UDAT, uu.NAZV, u.KOL, u.SUMITOG, k.KOD as KKOD, k.NAME, "
                                  "z.KOD as ZKOD, z.NUM, z.DAT as ZDAT "
                                  "from ZAKUSL u join USL uu on uu.KOD=u.KODUSL join ZAKAZ z on z.KOD=u.KODZAK "
                                  "join KLIENT k on k.KOD=z.KLKOD ")
                   + where + QStringLiteral(" order by u.DAT, u.KOD");
    for (auto it = p.cbegin(); it != p.cend(); ++it)
        ds.setParam(it.key(), it.value());
    ds.open();
}

TOtchUsl::Filter TOtchUsl::filter() const
{
    return {{periodFrom->date(), periodTo->date()}, serviceEdit->text(), clientEdit->text()};
}

bool TOtchUsl::find()
{
    const Filter f = filter();
    if (!f.period.valid()) {
        Messages::Warning(ReversedPeriodText());
        return false;
    }
    return read([this, f] { Open(data(), f); });
}

void TOtchUsl::resetFilters()
{
    const Period m = currentMonth();
    periodFrom->setDate(m.from);
    periodTo->setDate(m.to);
    serviceEdit->clear();
    clientEdit->clear();
}

void TOtchUsl::pickClient()
{
    TKlient::Execute(this, QStringLiteral("O_Usl"), [this](const pick::Row &r) {
        clientEdit->setText(r.value(QStringLiteral("NAME")).toString());
        return true;
    });
}

void TOtchUsl::pickService()
{
    TUsl::Execute(this, QStringLiteral("O_Usl"), [this](const pick::Row &r) {
        serviceEdit->setText(r.value(QStringLiteral("NAZV")).toString());
        return true;
    });
}

void TOtchUsl::exportReport()
{
    reports::ExportLayout layout;
    layout.title = QStringLiteral("Отчёт о выполненных услугах (с ")
                   + periodFrom->date().toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" по ")
                   + periodTo->date().toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(')');
    layout.headings = QStringList{"Дата", "Заказ", "Услуга", "Кол-во", "Сумма", "Клиент"};
    exportWith(layout, {{"", "UDAT", Cell::Date},
                        {"", "ZAKNAZV", Cell::Text},
                        {"", "NAZV", Cell::Text},
                        {"", "KOL", Cell::Integer},
                        {"", "SUMITOG", Cell::Money},
                        {"", "NAME", Cell::Text}});
}
