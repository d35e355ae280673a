/*
 * Drives the order editor TZakaz against a fresh test database for each test, with a fixed clock,
 * one client and one goods item of 100 units priced at 500 a day. Tests either call the static
 * NewOrder or EditOrder, which run the editor modally through the dialog handler, or build a
 * TZakaz directly, call OpenNew or OpenOrder, then run() to reach the shown state. The handler
 * logs each dialog's class name and passes the editor, the goods-line dialog and the cash window
 * to onEditor, onLine and onCash; any other dialog is a catalogue, where the client or the goods
 * item is chosen. Results are read from the editor's widgets and order data, the message recorder,
 * and the tables ZAKAZ, ZAKTOV, KASSA, TOV and LOCKTAB.
 */
#include "catalogues/klient.h"
#include "catalogues/tov.h"
#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "data/dm.h"
#include "data/ordersave.h"
#include "orders/oplata.h"
#include "orders/zakaz.h"
#include "orders/zaktov.h"
#include "recorder.h"
#include "testdb.h"
#include "ui/modalrunner.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimeEdit>
#include "scankeys.h"
#include "ui/scanner.h"

#include <QScopeGuard>
#include <QtTest>

// The order editor on orders made here; the client and goods catalogues, the goods-line dialog and the cash window
// are the real ones, driven through their members by the dialog handler.
class TstZakaz : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    // Records each message box and supplies the answers that tests queue in answers.
    std::unique_ptr<MessageRecorder> rec;
    // Keys of the client and the goods item that init stores and that the catalogues choose.
    int client = 0, ski = 0;
    // The time Clock reports during every test; periods and expected ends are built from it.
    const QDateTime now{QDate(2026, 3, 1), QTime(12, 0)};
    QStringList opened; // class names of the dialogs opened, in order
    // Per-test behaviour for the editor, the goods-line dialog and the cash window. init's
    // defaults return the editor's result untouched and reject the other two.
    std::function<int(TZakaz *)> onEditor;
    std::function<int(TZakTov *)> onLine;
    std::function<int(TOplata *)> onCash;

    // A client with no discount and not blacklisted, with a card number made from its key so that
    // each card is distinct.
    int addClient(const QString &name)
    {
        const int k = DM->NewKod2("KLIENT_ID");
        DM->exec("insert into KLIENT (KOD, NAME, KARTA, ADR, MOBTEL, SKID, SKIDVAL, BLACKLIST) "
                 "values (:K, :N, :C, 'Тверская, 1', '+7 900', 0, 0, 0)",
                 {{"K", k}, {"N", name}, {"C", QString("T%1").arg(k)}});
        return k;
    }
    // CEND 500 a day, CENP 9000; units enough for a full order.
    int addTov(const QString &name, const QString &barcode, int count)
    {
        const int k = DM->NewKod2("TOV_ID");
        DM->exec("insert into TOV (KOD, STRIHKOD, ART, NAZV, CENCH, CEND, CENP, RECZ_DOC, RECZ_SUM, RECZ_SUMV, DOST, "
                 "COUNTTOVAR, RESERVCOUNT, PROCATCOUNT, REMONTCOUNT, SPISANCOUNT, PRODANCOUNT) values (:K, :B, 'A-7', "
                 ":N, 100, 500, 9000, 0, 1, 500, 0, :C, 0, 0, 0, 0, 0)",
                 {{"K", k}, {"B", barcode}, {"N", name}, {"C", count}});
        return k;
    }
    // A stored order of `lines` hire lines of ski, one day from `from` each.
    int addOrder(int num, const QDateTime &from, const QDateTime &to, int lines)
    {
        // The header is priced at 500 with nothing owed, whatever `lines` is. PERCH and PERDN come
        // from rental::PeriodParts of the header period, so 26 h 30 min gives 1 day and 2 hours.
        const int k = DM->NewKod2("ZAKAZ_ID");
        DM->exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, PEROT, PERDO, PERCH, PERDN, KLKOD, SUMITOG, SUMOST, "
                 "ZALDENSOST, ZALDOCSOST) values (:K, :N, 2, 0, :D, :A, :B, :CH, :DN, :KL, 500, 0, 0, 0)",
                 {{"K", k}, {"N", num}, {"D", from}, {"A", from}, {"B", to}, {"KL", client},
                  {"CH", rental::PeriodParts(from, to).hours}, {"DN", rental::PeriodParts(from, to).days}});
        // Zero lines gives an order with no goods, which scanInTheWindow needs.
        for (int i = 0; i < lines; ++i)
            DM->exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, PEROT, PERDO, PERCH, PERDN, SUMPROK, SKID, "
                     "SUMITOG, ZAKCOUNT) values (:K, :Z, :T, 2, :A, :B, 0, 1, 500, 0, 500, 1)",
                     {{"K", DM->NewKod2("ZAKTOV_ID")}, {"Z", k}, {"T", ski}, {"A", from},
                      {"B", from.addDays(1)}});
        return k;
    }
    int count(const QString &sql, const QVariantMap &params = {})
    {
        // Returns the first column of the first row as an int; an empty result gives 0 through
        // QList::value's default QVariant.
        return DM->select(sql, params).value(0).value(0).toInt();
    }
    // Lock rows held on the order; the editor takes one while open, and the tests check that it is
    // gone on close.
    int lockRows(int kodZak) { return count("select count(*) from LOCKTAB where ZAKID=:Z", {{"Z", kodZak}}); }

    // Chooses the record with key `kod` in a client or goods catalogue; if the key is not found,
    // nothing is pressed and the catalogue's own result is returned.
    int catalogue(QDialog *dlg, int kod)
    {
        if (auto *k = qobject_cast<TKlient *>(dlg)) {
            // The cursor is placed on the key first, then the list is shown and the choose button
            // pressed.
            if (k->standOnKey(kod)) {
                k->showList();
                k->chooseButton->click();
            }
            return k->result();
        }
        if (auto *t = qobject_cast<TTov *>(dlg)) {
            if (DM->Tovar.locate("KOD", kod)) {
                t->showList();
                t->chooseButton->click();
            }
            return t->result();
        }
        return int(QDialog::Rejected);
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void init()
    {
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
        // Fixed so the dates and periods the editor fills in are predictable.
        Clock::setNow(now);
        client = addClient("Иванов Иван");
        ski = addTov("Лыжи беговые", "4600777", 100);
        Session::setRights(TPRAVA{});
        Session::setRight("ZZ", 1);
        Session::setRight("ST", 1);
        // SK is the right that clientInfoNeedsRight lowers to 0 to refuse the client info.
        Session::setRight("SK", 1);
        rec = std::make_unique<MessageRecorder>();
        opened.clear();
        onEditor = [](TZakaz *w) { return w->result(); };
        onLine = [](TZakTov *) { return int(QDialog::Rejected); };
        onCash = [](TOplata *) { return int(QDialog::Rejected); };
        ModalRunner::setHandler([this](QDialog *d) {
            opened << d->metaObject()->className();
            if (auto *w = qobject_cast<TZakaz *>(d))
                return onEditor(w);
            if (auto *l = qobject_cast<TZakTov *>(d))
                return onLine(l);
            if (auto *c = qobject_cast<TOplata *>(d))
                return onCash(c);
            // Any other dialog is taken as a catalogue: the client for TKlient, the goods item for
            // the rest.
            return catalogue(d, qobject_cast<TKlient *>(d) ? client : ski);
        });
    }
    void cleanup()
    {
        ModalRunner::setHandler({});
        rec.reset();
        Session::clear();
        // The clock is freed again so no later test inherits the fixed time.
        Clock::setNow(QDateTime());
        db.reset();
    }

    // A new order from the keyboard: client, one goods line (Insert), one payment (Insert), "Принять".
    void newOrderFromKeyboard()
    {
        const int before = count("select count(*) from ZAKAZ");
        int shownNum = 0;
        // The line dialog picks the goods through the goods catalogue, which is why TTov follows
        // TZakTov in the dialogs opened.
        onLine = [](TZakTov *l) {
            l->chooseGoodsButton->click();
            l->daysSpin->setValue(1);
            l->saveButton->click();
            return l->result();
        };
        // Pays the full 500, so nothing is left owing after the save.
        onCash = [](TOplata *c) {
            c->amountEdit->setText("500");
            c->saveButton->click();
            return c->result();
        };
        onEditor = [&](TZakaz *w) {
            shownNum = w->numberEdit->text().toInt();
            // The checks run in a void lambda because QVERIFY and QCOMPARE end in a bare return on
            // failure, which an int-returning handler cannot compile; a failure still reaches the
            // save below.
            [&] {
                QVERIFY(w->saveButton->isDefault());
                QVERIFY(!w->returnRadio->isEnabled());
                QVERIFY(w->hireRadio->isChecked());
                w->chooseClientButton->click();
                QCOMPARE(w->nameEdit->text(), QString("Иванов Иван"));
                // The client's discount is read out with its figure, as shown.
                QVERIFY(w->discountLabel->text().endsWith(QStringLiteral(" %")));
                QCOMPARE(w->discountLabel->accessibleName(), w->discountLabel->text());
                // Insert on the goods grid opens the line dialog for a new line.
                QTest::keyClick(w->goodsGrid, Qt::Key_Insert);
                QCOMPARE(w->goodsGrid->item(0, 0)->text(), QString("Лыжи беговые"));
                QCOMPARE(w->goodsGrid->item(0, 7)->text(), QString("Прокат"));
                // 500 is one day at CEND 500.
                QCOMPARE(w->totalEdit->text(), QString("500"));
                QCOMPARE(w->depositGroup->title(), QString("Залог (рекомендуется: Сумма: 500)"));
                // Insert on the payments grid opens the cash window; once it takes 500, nothing
                // remains to pay.
                QTest::keyClick(w->paymentsGrid, Qt::Key_Insert);
                QCOMPARE(w->toPayEdit->text(), QString("0"));
            }();
            w->saveButton->click();
            return w->result();
        };
        // NewOrder returns true here, where the order is saved, and false when the editor is
        // cancelled, as in cancelWritesNothing.
        QVERIFY(TZakaz::NewOrder(nullptr));
        QCOMPARE(rec->texts(), QStringList{});
        QCOMPARE(opened, (QStringList{"TZakaz", "TKlient", "TZakTov", "TTov", "TOplata"}));
        QCOMPARE(count("select count(*) from ZAKAZ"), before + 1);
        // The new order is found by the number the editor showed, since its key is not known here.
        const QVariantList z = DM->select("select KOD, TIP, KLKOD, SUMITOG, SUMOST from ZAKAZ where NUM=:N",
                                          {{"N", shownNum}}).value(0);
        // TIP 2 is the hire operation, the one the grid shows as "Прокат".
        QCOMPARE(z.value(1).toInt(), 2);
        QCOMPARE(z.value(2).toInt(), client);
        QCOMPARE(z.value(3).toDouble(), 500.0);
        QCOMPARE(z.value(4).toDouble(), 0.0);
        const int kod = z.value(0).toInt();
        QCOMPARE(count("select count(*) from ZAKTOV where KODZAK=:K and KODTOV=:T and ZAKCOUNT=1 and TIP=2",
                       {{"K", kod}, {"T", ski}}), 1);
        // A KASSA row of TIP 1 is a payment; in the tests below the deposit is TIP 2 and its
        // return TIP 0.
        QCOMPARE(count("select count(*) from KASSA where KODZAK=:K and TIP=1 and SUMMA=500 and KODKL=:C",
                       {{"K", kod}, {"C", client}}), 1);
        const QVariantList counters = DM->select("select RESERVCOUNT, PROCATCOUNT, PRODANCOUNT from TOV where KOD=:K",
                                                 {{"K", ski}}).value(0);
        // Saving a hire moves one unit into PROCATCOUNT, with nothing reserved or sold.
        QCOMPARE(counters, (QVariantList{0, 1, 0}));
        QCOMPARE(lockRows(kod), 0);
    }

    // Opening and saving an unchanged order keeps its period to the second; the lock is gone afterwards.
    void unchangedSaveKeepsPeriod()
    {
        // The 17 seconds check that the period survives a save to the second.
        const QDateTime from(QDate(2026, 2, 27), QTime(10, 0, 17));
        // 26 h 30 min splits into 1 day, 2 hours and 30 minutes, the values the spins must show.
        const QDateTime to = from.addSecs(26 * 3600 + 30 * 60);
        const int kod = addOrder(700, from, to, 1);
        onEditor = [&](TZakaz *w) {
            [&] {
                QCOMPARE(lockRows(kod), 1);
                QCOMPARE(w->daysSpin->value(), 1);
                QCOMPARE(w->hoursSpin->value(), 2);
                QCOMPARE(w->minutesSpin->value(), 30);
                // Hidden because nothing in the period has changed yet.
                QVERIFY(w->applyToAllButton->isHidden());
            }();
            w->saveButton->click();
            return w->result();
        };
        QVERIFY(TZakaz::EditOrder(nullptr, kod));
        QCOMPARE(rec->texts(), QStringList{});
        const QVariantList z = DM->select("select PEROT, PERDO, PERDN, PERCH from ZAKAZ where KOD=:K",
                                          {{"K", kod}}).value(0);
        QCOMPARE(z.value(0).toDateTime(), from);
        QCOMPARE(z.value(1).toDateTime(), to);
        QCOMPARE(z.value(2).toInt(), 1);
        QCOMPARE(z.value(3).toInt(), 2);
        QCOMPARE(lockRows(kod), 0);
    }

    // Deleting the only line leaves one empty row; saving then refuses and writes nothing.
    void deleteOnlyLineThenSave()
    {
        const int kod = addOrder(701, now, now.addDays(1), 1);
        onEditor = [&](TZakaz *w) {
            [&] {
                QTest::keyClick(w->goodsGrid, Qt::Key_Delete);
                // The line is gone from the order data while the grid keeps one blank row.
                QCOMPARE(w->order.order.goods.size(), 0);
                QCOMPARE(w->goodsGrid->rowCount(), 1);
                QVERIFY(!w->goodsGrid->item(0, 0));
                w->saveButton->click();
                QCOMPARE(rec->texts(), QStringList{"Ничего не выбрано для проката!"});
            }();
            // Cancel after the refused save, so EditOrder returns false and the stored line stays.
            w->cancelButton->click();
            return w->result();
        };
        QVERIFY(!TZakaz::EditOrder(nullptr, kod));
        QCOMPARE(count("select count(*) from ZAKTOV where KODZAK=:K", {{"K", kod}}), 1);
    }

    // The order-wide status change asks, then sets every line's state and prices it again (or leaves it).
    void orderWideStatusChange_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("tip");
        QTest::addColumn<QString>("stateText");
        QTest::addColumn<double>("sumItog");
        // OK sets every line to TIP 4, "Продажа", priced at CENP 9000; Cancel keeps TIP 2 at 500.
        QTest::newRow("OK: sold at the sale price") << true << 4 << "Продажа" << 9000.0;
        QTest::newRow("Cancel: lines as they were") << false << 2 << "Прокат" << 500.0;
    }
    void orderWideStatusChange()
    {
        QFETCH(bool, ok);
        QFETCH(int, tip);
        QFETCH(QString, stateText);
        QFETCH(double, sumItog);
        const int kod = addOrder(702, now, now.addDays(1), 2);
        TZakaz w;
        w.OpenOrder(ordersave::load(kod));
        // Loaded is still false, so the radio changes without the question.
        w.saleRadio->click(); // before the window is shown: nothing happens
        QCOMPARE(rec->texts(), QStringList{});
        w.Loaded = true;
        rec->answers = {ok};
        // With Loaded set, the same click asks the question, which is answered from the row.
        w.saleRadio->click();
        QCOMPARE(rec->texts(), QStringList{"Изменить статус для всех позиций заказа?"});
        QCOMPARE(rec->entries.last().caption, QString("Внимание"));
        // The header stays on sale even when the lines are left as they were.
        QVERIFY(w.saleRadio->isChecked());
        QCOMPARE(w.generalOperation(), 4);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(w.order.order.goods[i].TIP, tip);
            QCOMPARE(w.order.order.goods[i].SUMITOG, sumItog);
            QCOMPARE(w.goodsGrid->item(i, 7)->text(), stateText);
        }
        // There are two lines, so the total is twice the line sum: 18000 or 1000.
        QCOMPARE(w.totalEdit->text(), numbers::formatMoney(2 * sumItog));
    }

    // A 51st goods or service line is refused before any dialog opens.
    void fiftyFirstLineRefused_data()
    {
        QTest::addColumn<bool>("services");
        QTest::newRow("goods") << false;
        QTest::newRow("services") << true;
    }
    void fiftyFirstLineRefused()
    {
        QFETCH(bool, services);
        // For goods, MaxEntries lines are stored. For services, one goods line is stored and
        // MaxEntries empty services are added in memory before opening.
        const int kod = addOrder(703, now, now.addDays(1), services ? 1 : rental::MaxEntries);
        TZakaz w;
        ordersave::EditedOrder o = ordersave::load(kod);
        for (int i = 0; services && i < rental::MaxEntries; ++i)
            o.order.services.append(rental::TUslug{});
        w.OpenOrder(o);
        // run() goes through the default editor handler, which returns at once; opened is cleared
        // after it so only dialogs from the click count.
        w.run(); // the handler returns at once
        opened.clear();
        (services ? w.addServiceButton : w.addGoodsButton)->click();
        QCOMPARE(rec->texts(), QStringList{"Превышено максимально допустимое количество позиций"});
        QCOMPARE(opened, QStringList{});
        // Without a client nothing opens either.
        TZakaz fresh;
        fresh.OpenNew();
        rec->clear();
        (services ? fresh.addServiceButton : fresh.addGoodsButton)->click();
        fresh.addPaymentButton->click();
        QCOMPARE(rec->texts(), (QStringList{"Сначала выберите клиента", "Выберите клиента"}));
        QCOMPARE(opened, QStringList{});
    }

    // The period parts move the end; a changed date gives the parts; both show "Изменить для всех строк".
    void periodSpinsMoveEnd_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QDateTime>("end");
        const QDateTime start(QDate(2026, 3, 1), QTime(12, 0));
        // From 12:00, the end is two days later at 15:15.
        QTest::newRow("2 d 3 h 15 m") << 2 << 3 << 15 << start.addSecs((2 * 24 + 3) * 3600 + 15 * 60);
        // Hours above 24 are taken as they are, moving the end to 18:00 the next day.
        QTest::newRow("hours beyond a day") << 0 << 30 << 0 << start.addSecs(30 * 3600);
        // 90 minutes, ending at 13:30.
        QTest::newRow("minutes only") << 0 << 0 << 90 << start.addSecs(90 * 60);
    }
    void periodSpinsMoveEnd()
    {
        QFETCH(int, days);
        QFETCH(int, hours);
        QFETCH(int, minutes);
        QFETCH(QDateTime, end);
        TZakaz w;
        w.OpenNew();
        QVERIFY(w.applyToAllButton->isHidden());
        w.daysSpin->setValue(days);
        w.hoursSpin->setValue(hours);
        w.minutesSpin->setValue(minutes);
        QCOMPARE(w.periodToDate->date(), end.date());
        QCOMPARE(w.periodToTime->time(), end.time());
        QVERIFY(!w.applyToAllButton->isHidden());
        // Setting the end date three days after the start gives 3 days and keeps the end time, so
        // the hours are the end hour less 12: 3, 6 and 1 for the three rows.
        w.periodToDate->setDate(now.date().addDays(3));
        QCOMPARE(w.daysSpin->value(), 3);
        QCOMPARE(w.hoursSpin->value(), end.time().hour() - 12);
    }

    // "Изменить для всех строк" gives every line the header period and prices it again, then hides itself.
    void applyPeriodToAllLines()
    {
        const int kod = addOrder(706, now, now.addDays(1), 2);
        TZakaz w;
        w.OpenOrder(ordersave::load(kod));
        w.run();
        // Three days in the header show the button before any line takes the new period.
        w.daysSpin->setValue(3);
        QVERIFY(!w.applyToAllButton->isHidden());
        w.applyToAllButton->click();
        QVERIFY(w.applyToAllButton->isHidden());
        for (const rental::TTovar &l : std::as_const(w.order.order.goods)) {
            QCOMPARE(l.PEROT, now);
            QCOMPARE(l.PERDO, now.addDays(3));
            // Three days at 500 a day.
            QCOMPARE(l.SUMITOG, 1500.0);
        }
        QCOMPARE(w.goodsGrid->item(1, 3)->text(), now.addDays(3).toString("dd.MM.yyyy hh:mm"));
        // Two lines of 1500 each.
        QCOMPARE(w.totalEdit->text(), numbers::formatMoney(3000));
        QCOMPARE(rec->texts(), QStringList{});
    }

    // "Отмена" after changes writes nothing: the order as it was, no new order, and the editor's lock is gone.
    void cancelWritesNothing()
    {
        const int kod = addOrder(704, now, now.addDays(1), 1);
        const int orders = count("select count(*) from ZAKAZ");
        onEditor = [&](TZakaz *w) {
            // Changes both the lines and the number before cancelling, so either would show if it
            // were written.
            w->deleteGoodsButton->click();
            w->numberEdit->setText("999");
            w->cancelButton->click();
            return w->result();
        };
        QVERIFY(!TZakaz::EditOrder(nullptr, kod));
        // The same handler cancels a new order as well.
        QVERIFY(!TZakaz::NewOrder(nullptr));
        QCOMPARE(count("select count(*) from ZAKAZ"), orders);
        // The typed number, 999, was not stored.
        QCOMPARE(count("select NUM from ZAKAZ where KOD=:K", {{"K", kod}}), 704);
        QCOMPARE(count("select count(*) from ZAKTOV where KODZAK=:K", {{"K", kod}}), 1);
        QCOMPARE(lockRows(kod), 0);
        QCOMPARE(rec->texts(), QStringList{});
    }

    // An order open in another editor: the warning; Cancel opens nothing, OK opens it and closing removes only
    // this editor's lock.
    void lockHeldElsewhere_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void lockHeldElsewhere()
    {
        QFETCH(bool, ok);
        const int kod = addOrder(705, now, now.addDays(1), 1);
        // Another editor's lock, taken before this editor opens the order.
        const ordersave::OpenLock other = ordersave::takeLock(kod);
        QCOMPARE(other.state, ordersave::OpenLock::State::Taken);
        // Answers the lock warning: OK opens the editor anyway, Cancel opens nothing.
        rec->answers = {ok};
        int locksWhileOpen = 0;
        onEditor = [&](TZakaz *w) {
            locksWhileOpen = lockRows(kod);
            w->cancelButton->click();
            return w->result();
        };
        QVERIFY(!TZakaz::EditOrder(nullptr, kod));
        QCOMPARE(rec->texts(), QStringList{ordersave::LockWarningText});
        QCOMPARE(rec->entries.value(0).caption, QString("Внимание"));
        QCOMPARE(opened, ok ? QStringList{"TZakaz"} : QStringList{});
        // While the editor is open, its lock stands beside the other one.
        QCOMPARE(locksWhileOpen, ok ? 2 : 0);
        QCOMPARE(lockRows(kod), 1);
        // The lock left is the other editor's own row.
        QCOMPARE(count("select KOD from LOCKTAB where ZAKID=:Z", {{"Z", kod}}), other.kod);
        // Released here since this test took it.
        ordersave::releaseLock(other.kod);
    }

    // A new order with the client and one day's hire of one ski, taken through the catalogues.
    void fillNewOrder(TZakaz &w)
    {
        onLine = [](TZakTov *l) {
            l->chooseGoodsButton->click();
            l->daysSpin->setValue(1);
            l->saveButton->click();
            return l->result();
        };
        w.OpenNew();
        // run() returns at once through the default editor handler; the buttons below then act as
        // a user would.
        w.run();
        w.chooseClientButton->click();
        // Opens the line dialog, which chooses the goods through the catalogue for one day.
        w.addGoodsButton->click();
    }

    // Every typed number is checked before any question: nothing is asked, booked or written.
    void badInputAsksNothing_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("toPay");
        QTest::addColumn<QString>("deposit");
        // A letter after the digits.
        QTest::newRow("order number with letters") << "12а" << "500" << "";
        // 99999999999 is above 2147483647, the largest 32-bit int.
        QTest::newRow("order number beyond 32 bits") << "99999999999" << "500" << "";
        QTest::newRow("to pay not a number") << "12" << "5о0" << "";
        // Two commas do not make a number.
        QTest::newRow("deposit not a number") << "12" << "500" << "1,2,3";
    }
    void badInputAsksNothing()
    {
        QFETCH(QString, number);
        QFETCH(QString, toPay);
        QFETCH(QString, deposit);
        const int orders = count("select count(*) from ZAKAZ");
        TZakaz w;
        fillNewOrder(w);
        QCOMPARE(w.order.order.goods.size(), 1);
        w.numberEdit->setText(number);
        w.toPayEdit->setText(toPay);
        w.depositTakenRadio->click();
        w.depositSumEdit->setText(deposit);
        rec->clear();
        // Answers are ready in case a question were asked; the single error text shows that none
        // was.
        rec->answers = {true, true};
        w.saveButton->click();
        QCOMPARE(rec->texts(), QStringList{"Введены неверные данные! Заказ не сохранён!"});
        QVERIFY(!w.saved());
        // The typed number is left in the field.
        QCOMPARE(w.numberEdit->text(), number);
        QCOMPARE(count("select count(*) from ZAKAZ"), orders);
    }

    // The payment and deposit prompts open the cash window; a save that then fails keeps the entries, and the next
    // save asks for neither again.
    void promptsAreNotRepeatedAfterFailedSave()
    {
        TZakaz w;
        fillNewOrder(w);
        // One day of one ski is owed in full.
        QCOMPARE(w.toPayEdit->text(), QString("500"));
        w.depositTakenRadio->click();
        w.depositSumEdit->setText("1000");
        onCash = [](TOplata *c) {
            c->saveButton->click();
            return c->result();
        };
        // Removing the client makes the save fail after both questions have been answered.
        DM->exec("delete from KLIENT where KOD=:K", {{"K", client}});
        rec->clear();
        rec->answers = {true, true};
        w.saveButton->click();
        QCOMPARE(rec->texts().mid(0, 2),
                 (QStringList{"Совершить операцию оплаты заказа?", "Совершить операцию приёма залога?"}));
        QCOMPARE(rec->entries.size(), 3); // the failure
        QVERIFY(!w.saved());
        // The payment and the deposit taken in the cash window stay in the order data, and toPay
        // drops to 0 by the 500 paid.
        QCOMPARE(w.order.order.cash.size(), 2);
        QCOMPARE(w.toPayEdit->text(), QString("0"));
        QCOMPARE(count("select count(*) from ZAKAZ where KLKOD=:K", {{"K", client}}), 0);

        // The client is restored under the same key so the next save can succeed.
        DM->exec("insert into KLIENT (KOD, NAME, SKID, SKIDVAL, BLACKLIST) values (:K, 'Иванов Иван', 0, 0, 0)",
                 {{"K", client}});
        rec->clear();
        w.saveButton->click();
        // No question this time: the cash entries from the failed save are reused.
        QCOMPARE(rec->texts(), QStringList{});
        QVERIFY(w.saved());
        const int kod = w.order.header.KOD;
        // One payment of 500 (TIP 1) and one deposit of 1000 (TIP 2).
        QCOMPARE(DM->select("select TIP, SUMMA from KASSA where KODZAK=:K order by TIP", {{"K", kod}}),
                 (QList<QVariantList>{{1, 500.0}, {2, 1000.0}}));
        // ZALDENSOST 1 marks a money deposit as taken, as the next test sets it by hand.
        QCOMPARE(DM->select("select ZALDENSOST, ZALSUM, SUMOST from ZAKAZ where KOD=:K", {{"K", kod}}).value(0),
                 (QVariantList{1, 1000.0, 0.0}));
    }

    // An existing order whose money deposit was taken and is now given back asks for the return once.
    void depositReturnAskedForStoredDeposit()
    {
        const int kod = addOrder(707, now, now.addDays(1), 1);
        // The order is made to hold a taken money deposit of 1000.
        DM->exec("update ZAKAZ set ZALDENSOST=1, ZALSUM=1000 where KOD=:K", {{"K", kod}});
        onCash = [](TOplata *c) {
            c->saveButton->click();
            return c->result();
        };
        onEditor = [&](TZakaz *w) {
            w->depositReturnedRadio->click();
            // Queued just before the save so the only question, the return, gets OK.
            rec->answers = {true};
            w->saveButton->click();
            return w->result();
        };
        QVERIFY(TZakaz::EditOrder(nullptr, kod));
        QCOMPARE(rec->texts(), QStringList{"Совершить операцию возврата залога?"});
        // A return writes a KASSA row of TIP 0 and sets ZALDENSOST to 2.
        QCOMPARE(count("select count(*) from KASSA where KODZAK=:K and TIP=0", {{"K", kod}}), 1);
        QCOMPARE(count("select ZALDENSOST from ZAKAZ where KOD=:K", {{"K", kod}}), 2);
        // Saved again with "Отдан": the return is not asked again (only the unpaid rest is).
        rec->clear();
        onEditor = [](TZakaz *w) {
            w->saveButton->click();
            return w->result();
        };
        QVERIFY(TZakaz::EditOrder(nullptr, kod));
        QCOMPARE(rec->texts(), QStringList{"Совершить операцию оплаты заказа?"});
    }

    // "Инфо о клиенте" needs the clients right.
    void clientInfoNeedsRight()
    {
        // SK 0 is what refuses here; ZZ and ST keep their values from init.
        Session::setRight("SK", 0);
        TZakaz w;
        w.OpenNew();
        w.clientInfoButton->click();
        QCOMPARE(rec->texts(), QStringList{"Недостаточно прав для совершения данной операции!"});
        QCOMPARE(opened, QStringList{});
    }

    // The payments grid sorts by the clicked column; the first click on "Дата" sorts ascending.
    void paymentsSort()
    {
        TZakaz w;
        w.OpenNew();
        auto entry = [](int day, double summa, const QString &prim) {
            rental::TKASSA k;
            k.DAT = QDateTime(QDate(2026, 2, day), QTime(9, 0));
            k.SUMMA = summa;
            k.PRIM = prim;
            return k;
        };
        // Days 3, 1 and 2, with amounts 100, 300 and 200 and notes b, a and c, so each column
        // orders them differently.
        w.order.order.cash = {entry(3, 100, "b"), entry(1, 300, "a"), entry(2, 200, "c")};
        w.run(); // on show: date descending
        auto column = [&](int c) {
            QStringList t;
            for (int r = 0; r < w.paymentsGrid->rowCount(); ++r)
                t << w.paymentsGrid->item(r, c)->text();
            return t;
        };
        QCOMPARE(column(0), (QStringList{"03.02.2026", "02.02.2026", "01.02.2026"}));
        // The first click on the date column reverses the shown order to ascending.
        w.sortPayments(0);
        QCOMPARE(column(0), (QStringList{"01.02.2026", "02.02.2026", "03.02.2026"}));
        w.sortPayments(4); // the other columns start ascending: their first click sorts descending
        QCOMPARE(column(4), (QStringList{"c", "b", "a"}));
        w.sortPayments(4);
        QCOMPARE(column(4), (QStringList{"a", "b", "c"}));
        w.sortPayments(3);
        // Amounts, on a first click, come largest first.
        QCOMPARE(column(3), (QStringList{"300", "200", "100"}));
    }

    // A scan in the window adds the item's line (a second scan raises it) and shows the outcome in the status
    // line; an unknown code sounds and says so there, with no box and no line dialog.
    void scanInTheWindow()
    {
        // An order with no lines, so the scan makes the first one.
        const int kod = addOrder(708, now, now.addDays(1), 0);
        int beeps = 0;
        // Counts beeps instead of sounding them; the guard puts the default back even when a check
        // fails.
        scanner::setBeep([&] { ++beeps; });
        const auto restoreBeep = qScopeGuard([] { scanner::setBeep({}); });
        TZakaz w;
        w.OpenOrder(ordersave::load(kod));
        w.run();
        ScanKeys keys;
        // ScanKeys feeds the code to the goods grid as a scanner would.
        keys.scan(w.goodsGrid, "4600777");
        QCOMPARE(w.order.order.goods.size(), 1);
        QCOMPARE(w.goodsGrid->item(0, 1)->text(), QStringLiteral("4600777"));
        QCOMPARE(w.scanStatus->text(), QStringLiteral("Добавлено: Лыжи беговые"));
        QCOMPARE(w.totalEdit->text(), numbers::formatMoney(500));
        // Same code again: the count on the existing line becomes 2 and the total 1000.
        keys.scan(w.goodsGrid, "4600777");
        QCOMPARE(w.order.order.goods.size(), 1);
        QCOMPARE(w.order.order.goods[0].ZAKCOUNT, 2);
        QCOMPARE(w.totalEdit->text(), numbers::formatMoney(1000));
        keys.scan(w.goodsGrid, "999999");
        // One beep, for the unknown code only.
        QCOMPARE(beeps, 1);
        QCOMPARE(w.scanStatus->text(), QStringLiteral("Штрих-код не найден: 999999"));
        QCOMPARE(w.order.order.goods.size(), 1);
        QCOMPARE(rec->texts(), QStringList{});
        // Only the editor itself was opened; scanning opened no line dialog and no message box.
        QCOMPARE(opened, QStringList{"TZakaz"});
    }
};

QTEST_MAIN(TstZakaz)
#include "tst_zakaz.moc"
