// What the orders tab does to an order: add, edit, delete, archive, the letter about it and the list's export.
#include "app/main.h"

#include "core/numbers.h"
#include "data/dm.h"
#include "data/keysetwalk.h"
#include "data/ordersave.h"
#include "data/skidka.h"
#include "mail/sendmes.h"
#include "data/counterdata.h"
#include "orders/counter.h"
#include "orders/kassatab.h"
#include "orders/zakaz.h"
#include "reports/export.h"
#include "ui/backgroundlist.h"
#include "ui/listexport.h"
#include "ui/messages.h"
#include "ui/scanner.h"
#include "ui/widgets.h"

#include <QDateTimeEdit>
#include <QLineEdit>
#include <QStatusBar>

// The letter window arrives with the letter work.
void TMain::sendLetter()
{
    // The letter is about the order under the cursor: its own goods lines are read first.
    const QVariant current = ordersGrid->currentKey();
    if (!current.isValid())
        return;
    letters::Values v;
    QString email;
    try {
        const int kod = current.toInt();
        DM->OpenOrderLines(kod);
        const auto order = DM->select(QStringLiteral("select k.NAME, z.SUMOST, k.EMAIL from ZAKAZ z "
                                                     "left join KLIENT k on k.KOD=z.KLKOD where z.KOD=:KOD"),
                                      {{QStringLiteral("KOD"), kod}});
        if (order.isEmpty())
            return;
        v.ClientName = order[0][0].toString();
        v.ZakazDeb = numbers::moneyText(order[0][1]) + QLatin1Char(' ') + rr2;
        email = order[0][2].toString();
        const DataSet &lines = DM->ZakTov;
        for (int r = 0; r < lines.rowCount(); ++r)
            v.SpisTovar += letters::GoodsLine(lines.value(r, "TOVNAME").toString(),
                                              lines.value(r, "PEROT").toDateTime(), lines.value(r, "PERDO").toDateTime());
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    TSendMes::Execute(this, v, email);
}

void TMain::addOrder()
{
    if (!Messages::CheckRight(Session::rights().OrdersChange()))
        return;
    const int kod = TZakaz::NewOrder(this);
    if (kod == 0)
        return;
    standOnOrder(kod, ordersGrid->currentIndex().row(), true);
    refreshCash();
}

void TMain::editOrder()
{
    const QVariant current = ordersGrid->currentKey();
    if (!current.isValid())
        return;
    const int kod = current.toInt();
    const int row = ordersGrid->currentIndex().row();
    // Opening needs no right (saving does); the editor takes the open-order lock and asks when the order is open
    // elsewhere.
    if (!TZakaz::EditOrder(this, kod))
        return;
    standOnOrder(kod, row, true);
    refreshCash();
}

void TMain::openCounter(int kodZak, int row, counter::Mode mode)
{
    // Opening needs no right (saving does); the counter takes the open-order lock as the editor does.
    if (!TCounter::Run(this, kodZak, mode))
        return;
    standOnOrder(kodZak, row, true);
    refreshCash();
}

void TMain::handOutOrder()
{
    if (const QVariant kod = ordersGrid->currentKey(); kod.isValid())
        openCounter(kod.toInt(), ordersGrid->currentIndex().row(), counter::Mode::HandOut);
}

void TMain::returnOrder()
{
    if (const QVariant kod = ordersGrid->currentKey(); kod.isValid())
        openCounter(kod.toInt(), ordersGrid->currentIndex().row(), counter::Mode::Return);
}

void TMain::openCounterByScan()
{
    const QString code = counterScanEdit->text().trimmed();
    counterScanEdit->clear();
    if (code.isEmpty())
        return;
    QVector<counterdata::OpenLine> lines;
    try {
        lines = counterdata::openLines(code);
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    if (lines.isEmpty()) {
        scanner::reject(statusBar(),
                        QStringLiteral("Штрих-код %1: нет заказов, где товар в резерве или на руках.").arg(code));
        return;
    }
    // The line on hire comes first: a unit in the client's hands is coming back.
    const counterdata::OpenLine &line = lines.first();
    statusBar()->clearMessage();
    openCounter(line.kodZak, ordersGrid->currentIndex().row(), line.tip == 2 ? counter::Mode::Return : counter::Mode::HandOut);
}

void TMain::deleteOrder()
{
    if (!Messages::CheckRight(Session::rights().OrdersChange()))
        return;
    const QVariant current = ordersGrid->currentKey();
    if (!current.isValid())
        return;
    const int kod = current.toInt();
    const int row = ordersGrid->currentIndex().row();
    const QString caption = QStringLiteral("Внимание");
    // Every answer comes before the unit: an order open in another editor, the delete itself, the goods status.
    try {
        if (ordersave::heldElsewhere(kod) && !Messages::Question(ordersave::LockWarningText, caption))
            return;
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    if (!Messages::Question(QStringLiteral("Вы действительно хотите удалить заказ?"), caption))
        return;
    const bool resetGoodsStatus = Messages::Question(
        QStringLiteral("Изменить статус товаров заказа на 'В НАЛИЧИИ'?\r\n\r\nЗарезервированные ранее товары снова "
                       "получат статус 'В РЕЗЕРВЕ'."),
        caption);
    bool deleted = false;
    try {
        ui::BusyCursor busy;
        DM->runUnit([&] {
            const QVariant klKod =
                DM->scalar(QStringLiteral("select KLKOD from ZAKAZ where KOD=:KOD"), {{QStringLiteral("KOD"), kod}});
            ordersave::deleteOrder(kod, resetGoodsStatus);
            // The order's payments no longer count in the client's paid total.
            if (!klKod.isNull())
                skidka::SkidRefresh(klKod.toInt());
        });
        deleted = true;
    } catch (const DbError &e) {
        Messages::Error(e.text());
        if (!e.elsewhere())
            return;
        // Deleted or changed on another workstation: the list shows how things are now.
    }
    standOnOrder(kod, row, !deleted);
    refreshCash();
}

void TMain::toggleOrderArchived()
{
    if (!Messages::CheckRight(Session::rights().OrdersChange()))
        return;
    const QVariant current = ordersGrid->currentKey();
    if (!current.isValid())
        return; // no order to act on
    const int kod = current.toInt();
    const int row = ordersGrid->currentIndex().row();
    const bool archived = ordersGrid->currentValue(QStringLiteral("ARCH")).toInt() == 1;
    const QString question = archived ? QStringLiteral("Вы действительно хотите достать заказ из архива?")
                                      : QStringLiteral("Вы действительно хотите убрать заказ в архив?");
    if (!Messages::Question(question, QStringLiteral("Внимание")))
        return;
    bool stored = false;
    try {
        ui::BusyCursor busy;
        ordersave::setArchived(kod, !archived);
        stored = true;
    } catch (const DbError &e) {
        Messages::Error(e.text());
        if (!e.elsewhere())
            return;
    }
    standOnOrder(kod, row, !stored);
}

void TMain::refreshCash()
{
    kassaTab->refreshList();
}

void TMain::standOnOrder(int kodZak, int row, bool read)
{
    // A stored change has asked for the list to be read again (DM->Zakaz's AfterPost and AfterDelete): it is read
    // here, once.
    if (read || m_ordersStale)
        readOrders(kodZak, row);
    else
        standOn(kodZak, row);
}

void TMain::exportOrders()
{
    // The whole list in its query's order (newest first, whatever the column the screen is sorted by), read a page
    // at a time as the sheet is written: the export never holds the list.
    reports::ExportLayout layout;
    layout.title = QStringLiteral("Заказы (с ") + cashPeriodFrom->date().toString(QStringLiteral("dd.MM.yyyy"))
                 + QStringLiteral(" по ") + cashPeriodTo->date().toString(QStringLiteral("dd.MM.yyyy"))
                 + QStringLiteral(")");
    layout.headings = QStringList{"№",     "Дата", "Клиент",     "Телефон", "Аренда с",   "Аренда по",
                                "Сумма", "Долг", "Ден. залог", "Взято",   "Вещ. залог", "Заложен"};
    KeysetWalk walk(DM->Zakaz, TDM::ZakazKeyset(m_shownFilter));
    const auto text = [&](const char *f) { return walk.value(QLatin1String(f)).toString(); };
    // Texts typed by the operator (a name, a phone, a deposit note) stay as typed, even when they look like a
    // number or a date.
    const auto typed = [&](const char *f) { return QLatin1Char('\'') + text(f); };
    const auto moment = [&](const char *f) {
        const QVariant v = walk.value(QLatin1String(f));
        return v.isNull() ? QString() : v.toDateTime().toString(QStringLiteral("dd.MM.yy hh:mm"));
    };
    const auto money = [&](const char *f) { return numbers::moneyText(walk.value(QLatin1String(f))); };
    try {
        ui::ExportList(layout, [&](QStringList &out) {
            if (!walk.next())
                return false;
            const QVariant dat = walk.value(QStringLiteral("DAT"));
            out = QStringList{text("NUM"),
                              dat.isNull() ? QString() : dat.toDateTime().toString(QStringLiteral("dd.MM.yyyy")),
                              typed("KLNTNAME"),
                              typed("KLNTTEL"),
                              moment("PEROT"),
                              moment("PERDO"),
                              money("SUMITOG"),
                              money("SUMOST"),
                              text("ZALDEN"),
                              money("ZALSUM"),
                              text("ZALDOC"),
                              typed("ZALDOCPODR")};
            return true;
        });
    } catch (const DbError &e) {
        Messages::Error(QStringLiteral("Список заказов: ") + e.text());
    }
}
