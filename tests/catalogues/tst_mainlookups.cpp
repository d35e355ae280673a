/*
 * Drives the main window against a fresh test database to check the clients list it opens and the
 * orders export. Each test gets a new TestDb and TMain from init. Every modal dialog goes through
 * ModalRunner, and TKlient dialogs are handed to onList, so a test swaps that lambda before
 * clicking to inspect or drive the list. The export is caught through Desktop's handler, which
 * receives the file the export opens, and the sheet is read back with readXlsx. cleanup clears
 * both handlers before destroying the recorder, window and database.
 */
#include "core/session.h"
#include "app/main.h"
#include "catalogues/klient.h"
#include "recorder.h"
#include "testdb.h"
#include "xlsx.h"
#include "ui/datasetmodel.h"
#include "ui/desktop.h"
#include "ui/modalrunner.h"

#include <QAction>
#include <QDateTimeEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

// The main window's side of the clients catalogue (the menu item and the client lookup) and the orders list
// export.
class TstMainLookups : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<TMain> m;
    std::unique_ptr<MessageRecorder> rec;
    // Behaviour of the clients list while it is shown modally; it returns the dialog result, and
    // the default set in init rejects without touching the list.
    std::function<int(TKlient *)> onList;

    // Column positions in the orders grid; cKlnt (2) is the client name column used for sorting
    // and reading cells.
    enum Col { cNum, cDat, cKlnt, cTel };

    int addClient(const QString &name, const QString &tel)
    {
        const int k = DM->NewKod2("KLIENT_ID");
        DM->exec("insert into KLIENT (KOD, NAME, MOBTEL, KARTA) values (:K, :N, :T, '')", {{"K", k}, {"N", name}, {"T", tel}});
        return k;
    }
    void addOrder(int num, int klient, const QDateTime &dat, double sum, double ost, int zalDen, int zalDoc)
    {
        const int k = DM->NewKod2("ZAKAZ_ID");
        // Rent runs from one hour after dat to two days after it, with ZALSUM 1000 and a document
        // deposit of 'Паспорт' plus 'серия <num>'. For order 102 placed 11.03.2024 09:15 that
        // gives 11.03 10:15 to 13.03 09:15, which the export test expects.
        DM->exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, PEROT, PERDO, KLKOD, SUMITOG, SUMOST, ZALDENSOST, "
                 "ZALDOCSOST, ZAL, ZALPRIM, ZALSUM) values (:K, :NUM, 2, 0, :DAT, :A, :B, :KL, :S, :O, :ZD, :ZC, "
                 "'Паспорт', :ZP, 1000)",
                 {{"K", k}, {"NUM", num}, {"DAT", dat}, {"A", dat.addSecs(3600)}, {"B", dat.addDays(2)}, {"KL", klient},
                  {"S", sum}, {"O", ost}, {"ZD", zalDen}, {"ZC", zalDoc}, {"ZP", QString("серия %1").arg(num)}});
        // Each order gets one goods line, on the lowest existing goods key.
        const int tov = DM->scalar("select min(KOD) from TOV").toInt();
        DM->exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, PEROT, PERDO, SUMITOG, ZAKCOUNT) values (:K, :Z, :T, 2, :A, :B, :S, 1)",
                 {{"K", DM->NewKod2("ZAKTOV_ID")}, {"Z", k}, {"T", tov}, {"A", dat.addSecs(3600)}, {"B", dat.addDays(2)}, {"S", sum}});
    }
    QString exportOrders()
    {
        QString file;
        // The handler stores the local path of the URL the export asks the desktop to open and
        // reports success; file stays empty if nothing is opened.
        Desktop::setHandler([&](const QUrl &u) {
            file = u.toLocalFile();
            return true;
        });
        m->exportButton->click();
        Desktop::setHandler({});
        return file;
    }

private slots:
    // A Russian default locale is set once for the whole run, so locale-dependent formatting is
    // the same in every test.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void init()
    {
        db = std::make_unique<TestDb>();
        m = std::make_unique<TMain>(db->dir());
        // Level 2 of the SK right lets the clients menu item be enabled; ApplyRights runs after
        // the right is set so the window picks it up, as the later switch to 0 shows.
        Session::setRight("SK", 2);
        m->ApplyRights();
        rec = std::make_unique<MessageRecorder>();
        onList = [](TKlient *) { return int(QDialog::Rejected); };
        ModalRunner::setHandler([this](QDialog *d) {
            auto *l = qobject_cast<TKlient *>(d);
            return l ? onList(l) : int(QDialog::Rejected);
        });
    }
    void cleanup()
    {
        // Handlers are cleared before the objects they capture are destroyed, then the window goes
        // before the database it was opened on.
        ModalRunner::setHandler({});
        Desktop::setHandler({});
        rec.reset();
        m.reset();
        db.reset();
    }

    void menuOpensTheListForBrowsing()
    {
        // A filter left by an earlier window is dropped.
        DM->Klient.setParam("NAME", "%Сидоров%");
        DM->Klient.setParam("KARTA", "%");
        DM->Klient.open();
        QAction *item = m->MenuItems.value("Справочник клиентов");
        QVERIFY(item && item->isEnabled());
        QString mode;
        bool barHidden = false;
        int rows = -1;
        // Reads the list's mode, pick bar and row count while it is modal, then closes it without
        // choosing.
        onList = [&](TKlient *l) {
            mode = l->From_Mod;
            barHidden = l->pickBar->isHidden();
            rows = l->KlientModel->rowCount();
            return int(QDialog::Rejected);
        };
        item->trigger();
        QCOMPARE(mode, QString("Menu"));
        QVERIFY(barHidden);
        QCOMPARE(rows, DM->scalar("select count(*) from KLIENT").toInt());
        // Without the right the item is disabled.
        Session::setRight("SK", 0);
        m->ApplyRights();
        QVERIFY(!item->isEnabled());
    }

    void clientLookupFillsTheFilter_data()
    {
        QTest::addColumn<bool>("choose");
        QTest::newRow("chosen") << true;
        QTest::newRow("closed without choosing") << false;
    }
    void clientLookupFillsTheFilter()
    {
        QFETCH(bool, choose);
        // A name longer than the filter field takes by typing.
        const QString name = "Константинопольская Александра Вячеславовна";
        const int kod = addClient(name, "1");
        // Orders are read with an empty filter first, so the row count afterwards shows whether
        // choosing a client started a new read.
        DM->SetZakazFilter(TDM::ZakazFilter{});
        m->readOrders(QVariant(), 0);
        const int listed = m->ZakazModel->rowCount();
        // Text already in the field, which must survive when the list is closed without a choice.
        m->clientEdit->setText("прежний");
        QString mode;
        bool barShown = false;
        onList = [&](TKlient *l) {
            mode = l->From_Mod;
            barShown = !l->pickBar->isHidden();
            if (!choose)
                return int(QDialog::Rejected);
            // Moves the dataset to the new client and refreshes the grid before choosing, so the
            // choose button acts on that row.
            l->standOnKey(kod);
            l->showList();
            l->chooseButton->click();
            return l->result();
        };
        m->pickClientButton->click();
        QCOMPARE(mode, QString("MainFind"));
        QVERIFY(barShown);
        QCOMPARE(m->clientEdit->text(), choose ? name : QString("прежний"));
        // The search is not run.
        QCOMPARE(DM->Zakaz.param("NAME").toString(), QString("%"));
        QCOMPARE(m->ZakazModel->rowCount(), listed);
        QVERIFY(rec->entries.isEmpty());
    }

    void ordersExportInQueryOrder()
    {
        // Orders and the rows tied to them are cleared, ZAKAZ last, so only the three orders below
        // are exported.
        for (const char *t : {"KASSA", "ZAKUSL", "ZAKTOV", "ZAKAZ"})
            DM->exec(QString("delete from %1").arg(t));
        const int ya = addClient("Яковлев", "89120000001"); // a phone that looks like a number
        const int ab = addClient("Абрамов", "+7 2");
        const int mi = addClient("Миронов", "+7 3");
        const QDateTime base(QDate(2024, 3, 10), QTime(9, 15));
        addOrder(101, ab, base, 1500, 0, 1, 0);              // oldest
        addOrder(102, ya, base.addDays(1), 2500.5, 500, 0, 1); // middle
        addOrder(103, mi, base.addDays(2), 900, 0, 2, 2);      // newest
        DM->SetZakazFilter(TDM::ZakazFilter{});
        m->readOrders(QVariant(), 0);
        // On screen: by client name; the selected order is the middle one.
        m->sortOrders(cKlnt);
        QCOMPARE(m->ordersGrid->model()->index(0, cKlnt).data().toString(), QString("Абрамов"));
        m->ordersGrid->setCurrentIndex(m->ordersGrid->model()->index(2, 0));
        QCOMPARE(m->ordersGrid->currentValue("NUM").toInt(), 102);

        m->cashPeriodFrom->setDate(QDate(2024, 3, 1));
        m->cashPeriodTo->setDate(QDate(2024, 3, 31));
        const QString file = exportOrders();
        QVERIFY(!file.isEmpty());
        QVERIFY(rec->entries.isEmpty());
        const QJsonArray rows = readXlsx(file);
        QFile::remove(file);
        // Four leading rows (title in row 1, headings in row 3) and one row per order, so data
        // starts at index 4.
        QCOMPARE(rows.size(), 4 + 3);
        QCOMPARE(rows[1].toArray()[0].toString(), QString("Заказы (с 01.03.2024 по 31.03.2024)"));
        QStringList headings;
        for (const auto &v : rows[3].toArray())
            headings << v.toString();
        QCOMPARE(headings, (QStringList{"№", "Дата", "Клиент", "Телефон", "Аренда с", "Аренда по", "Сумма", "Долг",
                                        "Ден. залог", "Взято", "Вещ. залог", "Заложен"}));
        // Newest order first, as the query reads them, whatever the screen's sort.
        QList<int> nums;
        for (int r = 4; r < rows.size(); ++r)
            nums << rows[r].toArray()[0].toInt();
        // 103, 102, 101 follows DAT from newest to oldest and differs from the screen order 101,
        // 103, 102.
        QCOMPARE(nums, (QList<int>{103, 102, 101}));
        const QJsonArray middle = rows[5].toArray();
        // Dates are written as "dd.MM.yyyy" and "dd.MM.yy hh:mm" texts, which the sheet may store as dates.
        const auto moment = [](const QJsonValue &v, const QString &text, const QString &iso) {
            // Accepts either the exact text or a cell the reader returns as an ISO date-time
            // starting with the expected minute.
            return v.toString() == text || v.toString().startsWith(iso);
        };
        QVERIFY2(moment(middle[1], "11.03.2024", "2024-03-11 00:00"), qPrintable(middle[1].toString()));
        QCOMPARE(middle[2].toString(), QString("Яковлев"));
        // The phone made only of digits must stay text, with no number formatting.
        QCOMPARE(middle[3].toString(), QString("89120000001"));
        QVERIFY2(moment(middle[4], "11.03.24 10:15", "2024-03-11 10:15"), qPrintable(middle[4].toString()));
        QVERIFY2(moment(middle[5], "13.03.24 09:15", "2024-03-13 09:15"), qPrintable(middle[5].toString()));
        QCOMPARE(middle[6].toDouble(), 2500.5);
        QCOMPARE(middle[7].toDouble(), 500.0);
        // For this order ZALDENSOST 0 is shown as 'Нет' and ZALDOCSOST 1 as 'Взят', while the
        // document deposit joins ZAL and ZALPRIM.
        QCOMPARE(middle[8].toString(), QString("Нет"));
        QCOMPARE(middle[9].toDouble(), 1000.0);
        QCOMPARE(middle[10].toString(), QString("Взят"));
        QCOMPARE(middle[11].toString(), QString("Паспорт серия 102"));
        // The order the operator selected is still the one the order operations act on.
        QCOMPARE(m->ordersGrid->currentValue("NUM").toInt(), 102);

        // Another cash period changes the title only.
        m->cashPeriodFrom->setDate(QDate(2024, 4, 1));
        m->cashPeriodTo->setDate(QDate(2024, 4, 30));
        const QString file2 = exportOrders();
        const QJsonArray rows2 = readXlsx(file2);
        QFile::remove(file2);
        QCOMPARE(rows2[1].toArray()[0].toString(), QString("Заказы (с 01.04.2024 по 30.04.2024)"));
        QCOMPARE(rows2.size(), rows.size());
        // From row 2 on, headings and order rows match the first export exactly.
        for (int r = 2; r < rows.size(); ++r)
            QCOMPARE(rows2[r].toArray(), rows[r].toArray());
    }
};

QTEST_MAIN(TstMainLookups)
#include "tst_mainlookups.moc"
