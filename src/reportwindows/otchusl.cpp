/*
 * Builds the report of service lines dated in a period, each with its order, client and amount.
 * The constructor first adds the calculated ZAKNAZV field to the window's data set. It then adds
 * the period, client and service filters and the buttons that open the row's order, client and
 * service by ZKOD, KKOD and KODUSL. find passes the widgets' filter to Open through readPeriod,
 * and Open selects the lines joined to their service, order and client.
 */
#include "reportwindows/otchusl.h"

#include "catalogues/klient.h"
#include "catalogues/usl.h"
#include "data/dm.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QToolButton>

using namespace reportwindows;

TOtchUsl::TOtchUsl(QWidget *parent)
    : TReportWindow(QStringLiteral("Отчёт о выполненных услугах"), QStringLiteral("O_Usl"),
                    {{"Дата", "UDAT", 90, Cell::Date},
                     {"Заказ", "ZAKNAZV", 180, Cell::Text},
                     {"Услуга", "NAZV", 220, Cell::Text},
                     {"Кол-во", "KOL", 60, Cell::Integer},
                     {"Сумма", "SUMITOG", 90, Cell::Money},
                     {"Клиент", "NAME", 200, Cell::Text}},
                    parent)
{
    // Define runs before any read, so the grid's ZAKNAZV column already has its calculated field.
    Define(data());
    addPeriodFilter(QStringLiteral("За период"), periodFrom, periodTo);
    clientEdit = addTextFilter(QStringLiteral("Клиент"), [this] { pickClient(); }, &pickClientButton);
    serviceEdit = addTextFilter(QStringLiteral("Услуга"), [this] { pickService(); }, &pickServiceButton);
    goToOrderButton = addGoToOrder(QStringLiteral("ZKOD"));
    clientInfoButton = addClientInfo(QStringLiteral("KKOD"));
    serviceInfoButton = addServiceInfo(QStringLiteral("KODUSL"));
}

int TOtchUsl::Execute(QWidget *parent)
{
    TOtchUsl w(parent);
    return w.run();
}

void TOtchUsl::Define(DataSet &ds)
{
    // The text is built from NUM and ZDAT of the same row and drops the time; for example, NUM 7
    // with ZDAT 14.11.2023 09:15 gives "Заказ №7 от 14.11.2023".
    ds.addCalcField(QStringLiteral("ZAKNAZV"), [](const DataSet &d, int r) -> QVariant {
        return QStringLiteral("Заказ №") + d.physValue(r, QStringLiteral("NUM")).toString() + QStringLiteral(" от ")
               + d.physValue(r, QStringLiteral("ZDAT")).toDateTime().toString(QStringLiteral("dd.MM.yyyy"));
    });
}

void TOtchUsl::Open(DataSet &ds, const Filter &f)
{
    QVariantMap p{{QStringLiteral("D1"), f.period.D1()}, {QStringLiteral("D2"), f.period.D2()}};
    // The period applies to the service line's own date u.DAT, not to the order's date, and D2 is
    // excluded.
    QString where = QStringLiteral("where u.DAT>=:D1 and u.DAT<:D2");
    where += like(QStringLiteral("uu.NAZV"), QStringLiteral("NAZV"), f.service, p);
    where += like(QStringLiteral("k.NAME"), QStringLiteral("NAME"), f.client, p);
    // The order and client columns are aliased (ZKOD, ZDAT, KKOD, UDAT) so they don't clash with
    // the line's own KOD and DAT. u.KOD in the sort keeps lines of the same date in a fixed order.
    openSelect(ds,
               QStringLiteral("select u.KOD as UKOD, u.KODUSL, u.DAT as UDAT, uu.NAZV, u.KOL, u.SUMITOG, k.KOD as KKOD, "
                              "k.NAME, z.KOD as ZKOD, z.NUM, z.DAT as ZDAT "
                              "from ZAKUSL u join USL uu on uu.KOD=u.KODUSL join ZAKAZ z on z.KOD=u.KODZAK "
                              "join KLIENT k on k.KOD=z.KLKOD ")
                   + where + QStringLiteral(" order by u.DAT, u.KOD"),
               p);
}

TOtchUsl::Filter TOtchUsl::filter() const
{
    return {{periodFrom->date(), periodTo->date()}, serviceEdit->text(), clientEdit->text()};
}

bool TOtchUsl::find()
{
    return readPeriod(filter(), Open);
}

void TOtchUsl::resetFilters()
{
    resetPeriod(periodFrom, periodTo);
    serviceEdit->clear();
    clientEdit->clear();
}

void TOtchUsl::pickClient()
{
    pickInto(TKlient::Execute, QStringLiteral("O_Usl"), {{"NAME", clientEdit}});
}

void TOtchUsl::pickService()
{
    pickInto(TUsl::Execute, QStringLiteral("O_Usl"), {{"NAZV", serviceEdit}});
}

void TOtchUsl::exportReport()
{
    reports::ExportLayout layout;
    layout.title =
        QStringLiteral("Отчёт о выполненных услугах ") + periodText(periodFrom->date(), periodTo->date());
    exportWith(layout);
}
