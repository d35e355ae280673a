// The counter's window over a stored order: scanning through the field with Enter (which never accepts the
// window), a bad code said in the status line with nothing marked, the units, condition and repair typed in a
// row's editors, "Принять" saving it all, nothing marked refused, and the right to change orders.
#include "core/clock.h"
#include "core/session.h"
#include "data/latefees.h"
#include "data/ordersave.h"
#include "orders/counter.h"
#include "orders/latereturn.h"
#include "recorder.h"
#include "scankeys.h"
#include "testdb.h"
#include "ui/desktop.h"
#include "ui/modalrunner.h"
#include "ui/scanner.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

class TstCounter : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<MessageRecorder> rec;
    const QDateTime now{QDate(2026, 3, 1), QTime(12, 0)};
    int kodZak = 0, tent = 0, boat = 0;

    int addItem(const QString &name, const QString &barcode)
    {
        const int k = DM->NewKod2("TOV_ID");
        DM->exec("insert into TOV (KOD, NAZV, STRIHKOD, DOST, COUNTTOVAR, RESERVCOUNT, PROCATCOUNT, REMONTCOUNT, "
                 "SPISANCOUNT, PRODANCOUNT, CEND) values (:K, :N, :B, 0, 5, 0, 0, 0, 0, 0, 400)",
                 {{"K", k}, {"N", name}, {"B", barcode}});
        return k;
    }
    // An order with the tent (3 units) and the boat (1 unit) on hire.
    int addOrder()
    {
        const int client = DM->NewKod2("KLIENT_ID");
        DM->exec("insert into KLIENT (KOD, NAME, SKID, SKIDVAL, BLACKLIST) values (:K, 'Сидоров', 0, 0, 0)",
                 {{"K", client}});
        ordersave::EditedOrder o = ordersave::newOrder();
        o.KLNT.Kod = client;
        for (const auto &[kodTov, units] : {std::pair{tent, 3}, std::pair{boat, 1}}) {
            rental::TTovar l;
            l.KODTOV = kodTov;
            l.TIP = 2;
            l.ZAKCOUNT = units;
            l.PEROT = now.addDays(-2);
            l.PERDO = now;
            l.SUMPROK = l.SUMITOG = 1000;
            o.order.goods << l;
        }
        return ordersave::save(o).KOD;
    }
    QString linesText()
    {
        QStringList out;
        for (const auto &r : DM->select("select KODTOV, TIP, ZAKCOUNT, SUMITOG, SOST from ZAKTOV where KODZAK=:Z "
                                        "order by KOD",
                                        {{"Z", kodZak}}))
            out << QStringLiteral("%1/%2/%3/%4/%5")
                       .arg(r[0].toInt() == tent ? "tent" : "boat")
                       .arg(r[1].toInt())
                       .arg(r[2].toInt())
                       .arg(r[3].toDouble())
                       .arg(r[4].toString());
        return out.join(' ');
    }
    static void scan(TCounter &w, const QString &code)
    {
        w.scanEdit->setText(code);
        QTest::keyClick(w.scanEdit, Qt::Key_Return);
    }

private slots:
    void init()
    {
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
        Clock::setNow(now);
        Session::setRights(TPRAVA{});
        Session::setRight("ZZ", 1);
        Session::logIn({1, QStringLiteral("Кассир Петрова"), QStringLiteral("kassa")}, Session::rights());
        rec = std::make_unique<MessageRecorder>();
        tent = addItem(QStringLiteral("Палатка"), QStringLiteral("4600001"));
        boat = addItem(QStringLiteral("Лодка"), QStringLiteral("4600002"));
        kodZak = addOrder();
    }
    void cleanup()
    {
        ModalRunner::setHandler({});
        Desktop::setHandler({});
        rec.reset();
        db.reset();
        Session::clear();
        Clock::setNow(QDateTime());
    }

    // Two scans of the tent and one bad code: the window stays open, the rows show the marks, the bad code is said
    // in the status line without a message box; the condition and one unit to repair typed in the row, then
    // "Принять": the tent is a returned line of 2 and a line of 1 on hire, the money split, the repair recorded.
    void scanMarkAndAccept()
    {
        TCounter w(ordersave::load(kodZak), counter::Mode::Return);
        w.show();
        QCOMPARE(w.linesGrid->rowCount(), 2);
        scan(w, "4600001");
        scan(w, "4600001");
        QVERIFY(w.isVisible());
        QCOMPARE(w.movingBox(0)->value(), 2);
        QVERIFY(w.scanEdit->text().isEmpty());
        scan(w, "9999999");
        QVERIFY2(w.status().contains("9999999"), qPrintable(w.status()));
        QCOMPARE(w.model().movingUnits(), 2);
        QVERIFY(rec->entries.isEmpty());

        w.damagedBox(0)->setValue(3); // more than are coming back: refused, the box shows what holds
        QVERIFY(w.status().contains("не больше"));
        QCOMPARE(w.damagedBox(0)->value(), 0);
        w.damagedBox(0)->setValue(1);
        w.conditionEdit(0)->setText(QStringLiteral("порвано дно"));
        w.acceptButton->click();
        QVERIFY(w.saved());
        QCOMPARE(linesText(), QString("tent/2/1/333.33/ boat/2/1/1000/ tent/3/2/666.67/порвано дно"));
        const auto repair = DM->select("select KODTOV, KODZAK, KOL, PRIM, USR from REMONT");
        QCOMPARE(repair.size(), 1);
        QCOMPARE(repair[0][0].toInt(), tent);
        QCOMPARE(repair[0][2].toInt(), 1);
        QCOMPARE(repair[0][3].toString(), QStringLiteral("порвано дно"));
        QCOMPARE(repair[0][4].toString(), QStringLiteral("Кассир Петрова"));
        QCOMPARE(DM->scalar("select REMONTCOUNT from TOV where KOD=:K", {{"K", tent}}).toInt(), 1);
    }

    // Everything comes back a day and two hours late under a rule of 10 % of the day price (400) per started day,
    // with a money deposit of 2000 held: the fee window shows 2 days for each of the 4 units (320), "Начислить"
    // adds it; the question of the deposit says what stays owed, "Да" books the deposit against the debt; one save
    // writes it all and the return act opens. A lowered fee without the discounts right is refused first.
    void lateReturnChargedAndDepositSettled()
    {
        latefee::Rule rule;
        rule.name = QStringLiteral("Сутки");
        rule.amount = 10;
        rule.isDefault = true;
        latefees::saveRule(rule);
        DM->runUnit([&] {
            DM->exec("update ZAKAZ set ZALSUM=2000, ZALDENSOST=1 where KOD=:K", {{"K", kodZak}});
        });
        Clock::setNow(now.addDays(1).addSecs(2 * 3600));

        QStringList feeTexts;
        ModalRunner::setHandler([&](QDialog *d) {
            auto *fee = qobject_cast<TLateReturn *>(d);
            if (!fee)
                return int(QDialog::Rejected);
            feeTexts << fee->linesLabel->text();
            fee->chargedEdit->setValue(100); // lowered without the right: refused, the window stays
            fee->reasonEdit->setText(QStringLiteral("постоянный клиент"));
            fee->chargeButton->click();
            feeTexts << rec->last();
            fee->chargedEdit->setValue(320);
            fee->chargeButton->click();
            return fee->result();
        });
        QStringList opened;
        Desktop::setHandler([&](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
        rec->answers = {true};
        // The program's folder with the shipped act, where the filled act goes to Tmp/.
        QTemporaryDir programDir;
        QVERIFY(QDir().mkpath(programDir.filePath("Resources/Возврат")));
        QVERIFY(QDir().mkpath(programDir.filePath("Tmp")));
        const QString act = QStringLiteral("Resources/Возврат/Акт возврата.docx");
        QVERIFY(QFile::copy(QStringLiteral(VELMORA_SOURCE_DIR "/resources/") + act, programDir.filePath(act)));
        Session::setProgramDir(programDir.path() + '/');
        auto restoreProgramDir = qScopeGuard([] { Session::setProgramDir(QString()); });

        TCounter w(ordersave::load(kodZak), counter::Mode::Return);
        w.moveAll();
        w.acceptButton->click();
        QVERIFY(w.saved());
        QCOMPARE(feeTexts.size(), 2);
        QVERIFY2(feeTexts[0].contains("Всего: 320.00 руб."), qPrintable(feeTexts[0]));
        QVERIFY2(!feeTexts[1].isEmpty() && feeTexts[1] != feeTexts[0], "the lowered fee was not refused");

        const auto fees = DM->select("select SUMITOG from ZAKUSL where KODZAK=:Z", {{"Z", kodZak}});
        QCOMPARE(fees.size(), 1);
        QCOMPARE(fees[0][0].toDouble(), 320.0);
        const QString question = rec->entries.last().text;
        QVERIFY2(question.contains("320"), qPrintable(question));
        const auto cash = DM->select("select TIP, SUMMA from KASSA where KODZAK=:Z order by TIP", {{"Z", kodZak}});
        QCOMPARE(cash.size(), 2);
        QCOMPARE(cash[0][1].toDouble(), -2000.0);
        QCOMPARE(cash[1][1].toDouble(), 2000.0);
        const auto order = DM->select("select SUMITOG, SUMOST, ZALDENSOST from ZAKAZ where KOD=:K", {{"K", kodZak}});
        QCOMPARE(order[0][0].toDouble(), 2320.0);
        QCOMPARE(order[0][1].toDouble(), 320.0);
        QCOMPARE(order[0][2].toInt(), 2);
        QCOMPARE(opened.size(), 1);
        QVERIFY2(opened[0].contains("Акт возврата") && QFileInfo(opened[0]).isFile(), qPrintable(opened[0]));
    }

    // The clerk goes back from the fee window: nothing is written, the window stays open.
    void lateFeeCancelledWritesNothing()
    {
        latefee::Rule rule;
        rule.name = QStringLiteral("Сутки");
        rule.amount = 10;
        rule.isDefault = true;
        latefees::saveRule(rule);
        Clock::setNow(now.addDays(1));
        ModalRunner::setHandler([](QDialog *d) {
            d->reject();
            return int(QDialog::Rejected);
        });
        const QString before = linesText();
        TCounter w(ordersave::load(kodZak), counter::Mode::Return);
        w.moveAll();
        w.acceptButton->click();
        QVERIFY(!w.saved());
        QCOMPARE(linesText(), before);
        QCOMPARE(DM->scalar("select count(*) from ZAKUSL where KODZAK=:Z", {{"Z", kodZak}}).toInt(), 0);
    }

    // A scanner's keys go to whatever field has the focus: typed into a row's condition they still mark a unit and
    // leave the condition as it was; the same code again within 300 ms counts once; an unknown code sounds and is
    // said in the status line, with no message box.
    void scannerAnywhereInTheWindow()
    {
        int beeps = 0;
        scanner::setBeep([&] { ++beeps; });
        auto restoreBeep = qScopeGuard([] { scanner::setBeep({}); });
        TCounter w(ordersave::load(kodZak), counter::Mode::Return);
        w.show();
        ScanKeys keys;
        keys.scan(w.conditionEdit(0), "4600001");
        QCOMPARE(w.movingBox(0)->value(), 1);
        QCOMPARE(w.conditionEdit(0)->text(), QString());
        // The same code again 100 ms after the last key: one scan.
        keys.clock -= 900;
        keys.scan(w.conditionEdit(0), "4600001");
        QCOMPARE(w.movingBox(0)->value(), 1);
        keys.scan(w.scanEdit, "4600001");
        QCOMPARE(w.movingBox(0)->value(), 2);
        keys.scan(w.scanEdit, "7777777");
        QCOMPARE(beeps, 1);
        QVERIFY2(w.status().contains("7777777"), qPrintable(w.status()));
        QCOMPARE(w.model().movingUnits(), 2);
        QVERIFY(rec->entries.isEmpty());
    }

    // Two workstations return different lines of one order, each from the order as it was loaded before the other
    // saved: both returns stand, and the items' counters equal the sums of the lines.
    void twoWorkstationsReturnDifferentLines()
    {
        counter::CounterModel first(ordersave::load(kodZak), counter::Mode::Return);
        counter::CounterModel second(ordersave::load(kodZak), counter::Mode::Return);
        QCOMPARE(first.setMoving(0, 2), QString());
        QCOMPARE(second.setMoving(1, 1), QString());
        first.save(QStringLiteral("Первая касса"));
        Clock::setNow(now.addSecs(3600));
        second.save(QStringLiteral("Вторая касса"));
        QCOMPARE(linesText(), QString("tent/2/1/333.33/ boat/3/1/1000/ tent/3/2/666.67/"));
        for (const int item : {tent, boat}) {
            const auto counters = DM->select(
                "select PROCATCOUNT, RESERVCOUNT, (select coalesce(sum(ZAKCOUNT), 0) from ZAKTOV where KODTOV=:T "
                "and TIP=2), (select coalesce(sum(ZAKCOUNT), 0) from ZAKTOV where KODTOV=:T and TIP=1) "
                "from TOV where KOD=:T",
                {{"T", item}});
            QCOMPARE(counters[0][0].toInt(), counters[0][2].toInt());
            QCOMPARE(counters[0][1].toInt(), counters[0][3].toInt());
        }
    }

    // The tent's line is returned in part on another workstation while this window shows it: "Принять" writes
    // nothing, says which line changed, and the window shows the order as stored now, with no marks.
    void lineMovedElsewhereReloads()
    {
        TCounter w(ordersave::load(kodZak), counter::Mode::Return);
        w.moveAll();
        w.conditionEdit(0)->setText(QStringLiteral("порвано дно"));
        counter::CounterModel other(ordersave::load(kodZak), counter::Mode::Return);
        QCOMPARE(other.setMoving(0, 2), QString());
        other.save(QStringLiteral("Вторая касса"));
        const QString stored = linesText();
        w.acceptButton->click();
        QVERIFY(!w.saved());
        QCOMPARE(linesText(), stored);
        QCOMPARE(rec->entries.size(), 1);
        QVERIFY2(rec->entries[0].text.contains(QStringLiteral("«Палатка»")), qPrintable(rec->entries[0].text));
        QCOMPARE(w.linesGrid->rowCount(), 2);
        QCOMPARE(w.linesGrid->item(0, 3)->text(), QStringLiteral("1")); // the tent's unit still out
        QCOMPARE(w.model().movingUnits(), 0);
        QVERIFY2(w.status().contains(QStringLiteral("загружен заново")), qPrintable(w.status()));
    }

    // "Принять" with nothing marked, or without the right to change orders: nothing is written.
    void refusedAccept_data()
    {
        QTest::addColumn<bool>("marked");
        QTest::addColumn<int>("right");
        QTest::newRow("nothing marked") << false << 1;
        QTest::newRow("no right") << true << 0;
    }
    void refusedAccept()
    {
        QFETCH(bool, marked);
        QFETCH(int, right);
        Session::setRight("ZZ", right);
        const QString before = linesText();
        TCounter w(ordersave::load(kodZak), counter::Mode::Return);
        if (marked)
            w.moveAll();
        w.acceptButton->click();
        QVERIFY(!w.saved());
        QCOMPARE(linesText(), before);
        if (marked)
            QCOMPARE(rec->entries.size(), 1);
        else
            QCOMPARE(w.status(), QStringLiteral("Ничего не отмечено."));
    }

    // Run on an order with nothing to hand out says so and opens no window; the lock is not left behind.
    void nothingToHandOut()
    {
        bool opened = false;
        ModalRunner::setHandler([&](QDialog *) {
            opened = true;
            return int(QDialog::Rejected);
        });
        QVERIFY(!TCounter::Run(nullptr, kodZak, counter::Mode::HandOut));
        QVERIFY(!opened);
        QCOMPARE(rec->entries.size(), 1);
        QCOMPARE(DM->scalar("select count(*) from LOCKTAB").toInt(), 0);
    }
};

QTEST_MAIN(TstCounter)
#include "tst_counter.moc"
