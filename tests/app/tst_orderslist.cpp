/*
 * Tests the orders tab of the main window against a private database that each test refills with
 * its own clients, goods and orders. The helpers insert rows through the data module and read the
 * grid's model back by order number, so each check names an order rather than a row. The per-test
 * setup stands the clock at noon, writes a local connection file and scripts the login dialog to
 * accept. Only then does it build and show the main window. Messages are captured by a recorder,
 * so a test can also check that nothing was reported.
 */
#include "app/logpas.h"
#include "app/main.h"
#include "core/clock.h"
#include "core/config.h"
#include "orders/printzakaz.h"
#include "recorder.h"
#include "testdb.h"
#include "ui/datasetmodel.h"
#include "ui/modalrunner.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QToolButton>
#include <QCheckBox>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTimer>
#include <QtTest>

// The orders tab of the main window on a fixture of orders made here.
class TstOrdersList : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<TMain> m;
    MessageRecorder *rec = nullptr;

    // Column indices of the orders grid in display order, used with the model's index() and the
    // header's section numbers.
    enum Col { cNum, cDat, cKlnt, cTel, cPerOt, cPerDo, cSum, cDolg, cZalDen, cZalSum, cZalDoc, cZalPodr };

    // Adds a client under the next key from the KLIENT_ID generator; every client gets phone
    // '555', which the list test reads back.
    int addClient(const QString &name, const QVariant &karta)
    {
        const int k = DM->NewKod2("KLIENT_ID");
        DM->exec("insert into KLIENT (KOD, NAME, MOBTEL, KARTA) values (:K, :N, '555', :C)", {{"K", k}, {"N", name}, {"C", karta}});
        return k;
    }
    // Adds goods with one item in stock under the next TOV_ID key; a null barcode leaves STRIHKOD
    // empty so barcode search cannot match it.
    int addGoods(const QString &name, const QVariant &barcode)
    {
        const int k = DM->NewKod2("TOV_ID");
        DM->exec("insert into TOV (KOD, NAZV, STRIHKOD, COUNTTOVAR) values (:K, :N, :B, 1)", {{"K", k}, {"N", name}, {"B", barcode}});
        return k;
    }
    // An order with one goods line in state tip due back at perdo.
    int addOrder(int num, int klient, int tov, int tip, const QDateTime &perdo, double sumost = 0, int zalDen = 0,
                 int zalDoc = 0, int arch = 0)
    {
        // The order date is num days back, so a lower number is newer and the default list shows
        // 1, 2, 3, 4. The total is 100 × num, so order 4 has the largest sum. The pick-up time is
        // one day before the due time.
        const int k = DM->NewKod2("ZAKAZ_ID");
        DM->exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, PEROT, PERDO, KLKOD, SUMITOG, SUMOST, ZALDENSOST, "
                 "ZALDOCSOST, ZAL, ZALPRIM, ZALSUM) values (:K, :NUM, 1, :A, :DAT, :PEROT, :PERDO, :KL, :S, :O, :ZD, "
                 ":ZC, 'Паспорт', 'серия 1', 100)",
                 {{"K", k}, {"NUM", num}, {"A", arch}, {"DAT", QDateTime::currentDateTime().addDays(-num)},
                  {"PEROT", perdo.addDays(-1)}, {"PERDO", perdo}, {"KL", klient}, {"S", 100.0 * num}, {"O", sumost},
                  {"ZD", zalDen}, {"ZC", zalDoc}});
        // The state that drives period colouring is on the goods line, not the order, whose own
        // TIP is always 1.
        DM->exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, PEROT, PERDO, ZAKCOUNT) values (:K, :Z, :T, :TIP, :PEROT, :PERDO, 1)",
                 {{"K", DM->NewKod2("ZAKTOV_ID")}, {"Z", k}, {"T", tov}, {"TIP", tip}, {"PEROT", perdo.addDays(-1)}, {"PERDO", perdo}});
        return k;
    }
    // Linear scan of the current model rows; -1 when the order is not listed, and cell() then
    // reads an invalid index and gets an invalid QVariant.
    int rowOfNum(int num)
    {
        for (int r = 0; r < m->ordersGrid->model()->rowCount(); ++r)
            if (m->ordersGrid->model()->index(r, cNum).data().toInt() == num)
                return r;
        return -1;
    }
    QVariant cell(int num, int col, int role) { return m->ordersGrid->model()->index(rowOfNum(num), col).data(role); }
    // Order numbers in the grid's current row order, so comparisons check both filtering and
    // sorting.
    QList<int> listedNums()
    {
        QList<int> nums;
        for (int r = 0; r < m->ordersGrid->model()->rowCount(); ++r)
            nums << m->ordersGrid->model()->index(r, cNum).data().toInt();
        return nums;
    }

private slots:
    void init()
    {
        // A fresh database per test keeps one test's added orders and sorting out of the next.
        db = std::make_unique<TestDb>();
        // Only the fixture's orders.
        for (const char *t : {"KASSA", "ZAKUSL", "ZAKTOV", "ZAKAZ"})
            DM->exec(QString("delete from %1").arg(t));
        // The list's "today" and "now" come from the workstation's clock, stood here at noon.
        const QDateTime now(QDate::currentDate(), QTime(12, 0));
        // At noon, plus or minus five minutes stays within today, so orders 1 and 2 fall on either
        // side of "now" but on the same date.
        Clock::setNow(now);
        const int ivan = addClient("Иванов Иван", "K-0001");
        const int petr = addClient("Петров Пётр", QVariant()); // no card
        const int bike = addGoods("Велосипед Горный", "B-555");
        const int tent = addGoods("Палатка", QVariant()); // no barcode
        addOrder(1, ivan, bike, 2, now.addSecs(5 * 60));                         // due later today
        addOrder(2, ivan, bike, 2, now.addSecs(-5 * 60));                        // due earlier today: due + overdue
        addOrder(3, petr, tent, 1, now.addDays(-2), 50, 1, 2);                   // overdue, debt, money deposit held
        addOrder(4, petr, tent, 3, now.addDays(-2), -10, 2, 1);                  // returned: no period colour, overpaid
        addOrder(5, ivan, bike, 2, now.addDays(3), 0, 0, 0, 1);                  // archived
        // The fixture's connection is closed before the main window opens its own from the
        // Connection file written next.
        db->disconnect();
        QVERIFY(config::writeLines(db->dir() + "Connection", config::Connection{"local", "", "LocalPath"}.toLines()));
        rec = new MessageRecorder;
        // Every modal dialog during start-up is taken as the login dialog; its button is clicked
        // with the prefilled fields and its result returned.
        ModalRunner::setHandler([](QDialog *d) {
            auto *lp = qobject_cast<TLogPas *>(d);
            lp->loginButton->click(); // the default administrator's fields are filled in
            return lp->result();
        });
        m = std::make_unique<TMain>(db->dir());
        QVERIFY(m->FormShow());
    }
    void cleanup()
    {
        // The clock goes back to real time first. The main window is destroyed before the recorder
        // and the database it uses.
        Clock::setNow({});
        m.reset();
        delete rec;
        rec = nullptr;
        ModalRunner::setHandler({});
        db.reset();
    }

    void defaultListAndColours()
    {
        // Order 5 is archived and so absent even though it is due in three days.
        QCOMPARE(listedNums(), (QList<int>{1, 2, 3, 4})); // newest order date first, archived hidden
        const QColor orange(255, 140, 0), red(Qt::red), white(Qt::white);
        // Due later today: underlined, not red.
        QVERIFY(cell(1, cPerDo, Qt::FontRole).value<QFont>().underline());
        QVERIFY(!cell(1, cPerDo, Qt::BackgroundRole).isValid());
        // Due earlier today: underlined and white on red.
        QVERIFY(cell(2, cPerOt, Qt::FontRole).value<QFont>().underline());
        // Order 2's due time has passed today, so both the underline and the red background apply.
        QCOMPARE(cell(2, cPerOt, Qt::BackgroundRole).value<QColor>(), red);
        QCOMPARE(cell(2, cPerOt, Qt::ForegroundRole).value<QColor>(), white);
        // Overdue, with debt: period red, sums orange; money deposit held: red text in 8 and 9 only.
        QCOMPARE(cell(3, cPerDo, Qt::BackgroundRole).value<QColor>(), red);
        QVERIFY(!cell(3, cPerDo, Qt::FontRole).isValid());
        QCOMPARE(cell(3, cDolg, Qt::BackgroundRole).value<QColor>(), orange);
        // Order 3 has ZALDENSOST 1: the money deposit columns get red text. Its document deposit
        // value 2 shows a different caption and no colour.
        QCOMPARE(cell(3, cZalDen, Qt::ForegroundRole).value<QColor>(), red);
        QCOMPARE(cell(3, cZalSum, Qt::ForegroundRole).value<QColor>(), red);
        QVERIFY(!cell(3, cZalDoc, Qt::ForegroundRole).isValid());
        QCOMPARE(cell(3, cZalDen, Qt::DisplayRole).toString(), QString("Взят"));
        QCOMPARE(cell(3, cZalDoc, Qt::DisplayRole).toString(), QString("Отдан"));
        // Returned lines never colour the period; an overpaid order is orange like a debtor.
        QVERIFY(!cell(4, cPerDo, Qt::BackgroundRole).isValid());
        QVERIFY(!cell(4, cPerDo, Qt::FontRole).isValid());
        // Order 4's remainder of -10 is an overpayment and still gets the debtor's orange on the
        // sum.
        QCOMPARE(cell(4, cSum, Qt::BackgroundRole).value<QColor>(), orange);
        QCOMPARE(cell(4, cZalDoc, Qt::ForegroundRole).value<QColor>(), red);
        // The deposit column joins ZAL and ZALPRIM with a space, both set to fixed values by
        // addOrder for every order.
        QCOMPARE(cell(4, cZalPodr, Qt::DisplayRole).toString(), QString("Паспорт серия 1"));
        QCOMPARE(cell(1, cKlnt, Qt::DisplayRole).toString(), QString("Иванов Иван"));
        QCOMPARE(cell(1, cTel, Qt::DisplayRole).toString(), QString("555"));
    }

    // A remainder that is a rounding residue of sums in doubles shows "0" and is no debt: no orange.
    void residueIsNoDebt()
    {
        const int kl = addClient("Сидоров Сидор", "K-0009");
        const int tv = addGoods("Самокат", "S-1");
        // (0.1 + 0.2) - 0.3 is about 5.6e-17 in doubles, not zero; 0.004 also shows as "0". Both
        // orders have returned lines, so only the debt colouring is under test.
        addOrder(7, kl, tv, 3, Clock::now().addDays(-1), (0.1 + 0.2) - 0.3);
        addOrder(6, kl, tv, 3, Clock::now().addDays(-1), 0.004);
        // Orders added after the window opened appear only after a refresh.
        m->refreshOrders();
        for (int num : {6, 7}) {
            QVERIFY(rowOfNum(num) >= 0);
            QVERIFY(!cell(num, cDolg, Qt::BackgroundRole).isValid());
            QCOMPARE(cell(num, cDolg, Qt::DisplayRole).toString(), QString("0"));
        }
    }

    void search_data()
    {
        // Each row gives the five search fields in the order of the edits filled in search().
        QTest::addColumn<QStringList>("fields"); // number, barcode, goods name, card, client
        QTest::addColumn<bool>("archived");
        QTest::addColumn<QList<int>>("nums");
        // Spaces around the number are ignored and only order 3 matches.
        QTest::newRow("number") << QStringList{" 3 ", "", "", "", ""} << false << QList<int>{3};
        QTest::newRow("not a number: nothing happens") << QStringList{"x", "", "", "", ""} << false << QList<int>{1, 2, 3, 4};
        // "b-5" matches "B-555" ignoring case; the tent has no barcode, so only Ivanov's bike
        // orders 1 and 2 match.
        QTest::newRow("barcode other case") << QStringList{"", "b-5", "", "", ""} << false << QList<int>{1, 2};
        QTest::newRow("goods name other case") << QStringList{"", "", "горн", "", ""} << false << QList<int>{1, 2};
        // Only Ivanov has a card, so a card prefix finds his listed orders.
        QTest::newRow("card") << QStringList{"", "", "", "k-0", ""} << false << QList<int>{1, 2};
        QTest::newRow("client other case") << QStringList{"", "", "", "", "ПЕТРОВ"} << false << QList<int>{3, 4};
        // With the archive box checked, Ivanov's archived order 5 is included after 1 and 2.
        QTest::newRow("archived too") << QStringList{"", "", "", "", "иванов"} << true << QList<int>{1, 2, 5};
        QTest::newRow("nothing found") << QStringList{"", "", "", "", "Сидоров"} << false << QList<int>{};
    }
    void search()
    {
        QFETCH(QStringList, fields);
        QFETCH(bool, archived);
        QFETCH(QList<int>, nums);
        QLineEdit *edits[] = {m->orderNumberEdit, m->barcodeEdit, m->goodsNameEdit, m->cardEdit, m->clientEdit};
        for (int i = 0; i < 5; ++i)
            edits[i]->setText(fields[i]);
        m->archivedCheck->setChecked(archived);
        // The fields and the archive box take effect only on clicking Find.
        m->findButton->click();
        QCOMPARE(listedNums(), nums);
        // The archive button's caption follows the selected order; with none listed, the filter.
        const QVariant arch = m->ordersGrid->currentValue("ARCH");
        // With a selected order the tooltip follows its ARCH value; with an empty list
        // currentValue is invalid and the checkbox state decides.
        QCOMPARE(m->archiveOrderButton->toolTip(), (arch.isValid() ? arch.toInt() == 1 : archived)
                                                       ? QString("Достать из архива") : QString("Убрать в архив"));
        QVERIFY(rec->entries.isEmpty());
    }

    void titleClickSortsAndRefreshKeepsIt()
    {
        QHeaderView *h = m->ordersGrid->horizontalHeader();
        // The first click sorts ascending: sums 100, 200, 300, 400 give orders 1 to 4; the second
        // reverses them.
        emit h->sectionClicked(cSum);
        QCOMPARE(listedNums(), (QList<int>{1, 2, 3, 4}));
        emit h->sectionClicked(cSum);
        QCOMPARE(listedNums(), (QList<int>{4, 3, 2, 1}));
        // The selected order follows the data module.
        m->ordersGrid->setCurrentIndex(m->ordersGrid->model()->index(1, 0));
        QCOMPARE(m->ordersGrid->currentValue("NUM").toInt(), 3);
        // Another workstation adds an order; the refresh shows it and keeps the sort and the selected order, which
        // has moved down a row.
        const int kl = DM->scalar("select min(KOD) from KLIENT").toInt();
        const int tv = DM->scalar("select min(KOD) from TOV").toInt();
        // Order 9 has sum 900, so in the kept descending sort it goes on top and order 3 moves
        // from row 1 to row 2.
        addOrder(9, kl, tv, 3, QDateTime::currentDateTime().addDays(-30));
        m->refreshOrders();
        QCOMPARE(listedNums(), (QList<int>{9, 4, 3, 2, 1}));
        QCOMPARE(m->ordersGrid->currentIndex().row(), 2);
        QCOMPARE(m->ordersGrid->currentValue("NUM").toInt(), 3);
        QCOMPARE(m->ordersGrid->currentValue("NUM").toInt(), 3);
        // Sorting by client ascending puts an Ivanov order first.
        emit h->sectionClicked(cKlnt);
        QCOMPARE(m->ordersGrid->model()->index(0, cKlnt).data().toString(), QString("Иванов Иван"));
    }

    void autoRefreshOnlyWhenMainWindowActive()
    {
        // Network mode shows the manual refresh button, and the auto-refresh checkbox then starts
        // a 60 000 ms timer.
        m->setNetworkMode(true);
        QVERIFY(!m->refreshButton->isHidden());
        m->autoRefreshCheck->click();
        QVERIFY(m->autoRefreshTimer->isActive());
        QCOMPARE(m->autoRefreshTimer->interval(), 60000);
        const int kl = DM->scalar("select min(KOD) from KLIENT").toInt();
        const int tv = DM->scalar("select min(KOD) from TOV").toInt();
        addOrder(8, kl, tv, 3, QDateTime::currentDateTime().addDays(-30));
        // The main window is not the active window (offscreen, nothing activated): the tick does nothing.
        m->autoRefreshTick();
        QVERIFY(!listedNums().contains(8));
        m->refreshOrders();
        QVERIFY(listedNums().contains(8));
        m->autoRefreshCheck->click();
        QVERIFY(!m->autoRefreshTimer->isActive());
        m->setNetworkMode(false);
        QVERIFY(m->refreshButton->isHidden());
    }

    void indicatorOpensTheOrderLines()
    {
        QStringList opened;
        ModalRunner::setHandler([&opened](QDialog *d) {
            opened << d->metaObject()->className();
            return int(QDialog::Rejected);
        });
        // The vertical header's row 2 in the default list is order 3, Petrov's tent order with one
        // goods line.
        emit m->ordersGrid->verticalHeader()->sectionClicked(2);
        QCOMPARE(m->ordersGrid->currentValue("NUM").toInt(), 3);
        QCOMPARE(DM->ZakTov.rowCount(), 1);
        QCOMPARE(DM->ZakTov.field("TOVNAME").toString(), QString("Палатка"));
        QCOMPARE(opened, QStringList{"TfmInfoTovUsl"}); // the order contents view
    }

    void printActionOpensThePrintWindow()
    {
        int printed = -1;
        bool sendDefault = false;
        // Records the order shown in the print window and whether Send is its default button;
        // every dialog is rejected so nothing prints.
        ModalRunner::setHandler([&](QDialog *d) {
            if (auto *w = qobject_cast<TfmPrintZakaz *>(d)) {
                printed = w->order();
                sendDefault = w->sendButton->isDefault();
            }
            return int(QDialog::Rejected);
        });
        // Row 1 of the default list is order 2.
        m->ordersGrid->selectRow(1);
        const QList<QAction *> actions = m->ordersGridMenu->actions();
        QCOMPARE(actions.size(), 5);
        QCOMPARE(actions[0]->text(), QString("Печать"));
        QCOMPARE(actions[1]->text(), QString("Отправить клиенту"));
        QCOMPARE(actions[2]->text(), QString("Выдача"));
        QCOMPARE(actions[3]->text(), QString("Возврат"));
        QCOMPARE(actions[4]->text(), QString("История удалённых заказов"));
        actions[0]->trigger();
        QCOMPARE(printed, m->ZakazModel->value(1, "KOD").toInt()); // the order under the list cursor
        QVERIFY(!sendDefault);

        // "Отправить клиенту" opens the same window for the same order, ready to send; without LibreOffice it is
        // disabled and says why.
        if (!actions[1]->isEnabled()) {
            QVERIFY(actions[1]->toolTip().contains("LibreOffice"));
            return;
        }
        printed = -1;
        actions[1]->trigger();
        QCOMPARE(printed, m->ZakazModel->value(1, "KOD").toInt());
        QVERIFY(sendDefault);
    }

    void everyControlHasAnAccessibleName()
    {
        const auto widgets = m->findChildren<QWidget *>();
        for (QWidget *w : widgets) {
            const bool input = qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractButton *>(w)
                               || qobject_cast<QTableView *>(w);
            // Line edits, buttons and tables are checked. Top-level widgets and editors or buttons
            // inside a table view are skipped.
            if (!input || w->parent() == nullptr || qobject_cast<QTableView *>(w->parentWidget()))
                continue;
            if (w->objectName().startsWith("qt_"))
                continue; // Qt's own internals (spin box arrows, scroll bars)
            // A failure names the widget's class and tooltip, since unnamed widgets are otherwise
            // hard to find.
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->metaObject()->className() + QString(" ") + w->toolTip()));
        }
        QCOMPARE(m->goodsNameEdit->accessibleName(), QString("Название товара"));
        QCOMPARE(m->findButton->accessibleName(), QString("Найти"));
        QCOMPARE(m->findButton->toolTip(), QString("Найти"));
    }
};

QTEST_MAIN(TstOrdersList)
#include "tst_orderslist.moc"
