/*
 * Exercises the report windows against a fresh test database for each test, with demo orders
 * removed, two clients added in init and the clock fixed through Clock::setNow. Fixture helpers
 * insert clients, goods, services, orders, goods lines, service lines and cash rows with plain
 * SQL. Each helper takes its key from DM->NewKod2 and returns it, so a test can map the rows a
 * report reads back to labels. Tests either call a report's static Define/Open/Compute on a
 * DataSet, or build the window and press its buttons while global hooks catch dialogs, opened
 * files and letters. Exports are caught through the Desktop handler and read back from the
 * workbook as rows of JSON cells, and cleanup resets the hooks before the database is dropped.
 */
#include "app/logpas.h"
#include "app/main.h"
#include "catalogues/klient.h"
#include "catalogues/klientrec.h"
#include "catalogues/tov.h"
#include "catalogues/tovrec.h"
#include "catalogues/usl.h"
#include "catalogues/uslrec.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/session.h"
#include "orders/oplata.h"
#include "recorder.h"
#include "reportwindows/otchdolg.h"
#include "reportwindows/otchdr.h"
#include "reportwindows/otchdvig.h"
#include "reportwindows/otchitog.h"
#include "reportwindows/otchozid.h"
#include "reportwindows/otchpt.h"
#include "reportwindows/otchpu.h"
#include "reportwindows/otchusl.h"
#include "reportwindows/otchzal.h"
#include "reportwindows/popularitychart.h"
#include "testdb.h"
#include "ui/backgroundlist.h"
#include "ui/datagrid.h"
#include "ui/desktop.h"
#include "ui/modalrunner.h"
#include "xlsx.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>
#include <atomic>

using namespace reportwindows;
using Nums = QList<int>;

// The report windows on a shop of our own: which rows each report lists for its filters, the values it computes,
// its actions and rights, and what its export writes.
class TstReports : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    // Collects the messages the code under test shows; tests assert on its entries, kinds and
    // texts, and clear it between steps so that only the messages of one action are compared.
    std::unique_ptr<MessageRecorder> rec;
    // Installed as the clock in init. Overdue texts such as the export row's "4д. 6ч." are
    // measured from this instant, and the May defaults expected from the menu openers match its
    // month.
    const QDateTime now{QDate(2024, 5, 14), QTime(15, 42, 10)};
    // Keys of the two clients made in init. Both have February birthdays, which the birthday tests
    // rely on, and only ivanov has an e-mail, which the letter tests expect.
    int ivanov = 0, petrova = 0;

    // Builds a time in 2024 at 10:00 unless told otherwise. at(5, 31, 23, 59) is the last minute
    // of May, used to check that a period's end date counts to the end of its day.
    static QDateTime at(int month, int day, int h = 10, int m = 0) { return {QDate(2024, month, day), QTime(h, m)}; }

    // The card is "R" plus the key and the phone is "8912" plus the key, so an expected phone can
    // be written as "8912%1" and filled with the key. Discount and blacklist start at zero, and a
    // null birthday stores no birth date.
    int addClient(const QString &name, const QVariant &birthday = QVariant(), const QString &email = QString())
    {
        const int k = DM->NewKod2("KLIENT_ID");
        DM->exec("insert into KLIENT (KOD, NAME, KARTA, SKID, SKIDVAL, BLACKLIST, MOBTEL, DENROZD, EMAIL) "
                 "values (:K, :N, :C, 0, 0, 0, :T, :D, :E)",
                 {{"K", k}, {"N", name}, {"C", QString("R%1").arg(k)}, {"T", QString("8912%1").arg(k)},
                  {"D", birthday}, {"E", email}});
        return k;
    }
    // The stock count is fixed at 5. The barcode is a QVariant so that a goods row can have a null
    // barcode, which the barcode filters drop as soon as a part is typed.
    int addGoods(const QString &name, const QVariant &barcode, const QString &art = QString())
    {
        const int k = DM->NewKod2("TOV_ID");
        DM->exec("insert into TOV (KOD, NAZV, STRIHKOD, ART, COUNTTOVAR) values (:K, :N, :B, :A, 5)",
                 {{"K", k}, {"N", name}, {"B", barcode}, {"A", art}});
        return k;
    }
    // Every service is priced at 100; the sums the popularity tests expect come from the line sums
    // given to addServiceLine.
    int addService(const QString &name)
    {
        const int k = DM->NewKod2("USL_ID");
        DM->exec("insert into USL (KOD, NAZV, CENA) values (:K, :N, 100)", {{"K", k}, {"N", name}});
        return k;
    }
    // The order type is always 2. SUMOST is the outstanding amount the debt report turns into a
    // balance. ZAL, ZALPRIM and ZALDOCSOST carry the deposit kind, its note and its state; the
    // deposits report labels state 1 as held, labels 2 as returned, and lists no order in state 0.
    int addOrder(int num, const QDateTime &dat, int client, double sumItog, double sumOst, int arch = 0,
                 const QVariant &zal = QVariant(), const QVariant &zalPrim = QVariant(), int zalDocSost = 0)
    {
        const int k = DM->NewKod2("ZAKAZ_ID");
        DM->exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, KLKOD, SUMITOG, SUMOST, ZAL, ZALPRIM, ZALDOCSOST) "
                 "values (:K, :N, 2, :A, :D, :KL, :S, :O, :Z, :ZP, :ZS)",
                 {{"K", k}, {"N", num}, {"A", arch}, {"D", dat}, {"KL", client}, {"S", sumItog},
                  {"O", sumOst}, {"Z", zal}, {"ZP", zalPrim}, {"ZS", zalDocSost}});
        return k;
    }
    // TIP is the line's state as the movement test labels it: 1 reserved, 2 on hire, 3 returned, 4
    // sold. PEROT and PERDO are the rental start and end. Count and sum default to one item for
    // 100.
    int addLine(int order, int goods, int tip, const QDateTime &perot, const QDateTime &perdo, int count = 1,
                double sum = 100)
    {
        const int k = DM->NewKod2("ZAKTOV_ID");
        DM->exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, PEROT, PERDO, ZAKCOUNT, SUMITOG) "
                 "values (:K, :Z, :T, :TIP, :PO, :PD, :C, :S)",
                 {{"K", k}, {"Z", order}, {"T", goods}, {"TIP", tip}, {"PO", perot}, {"PD", perdo}, {"C", count},
                  {"S", sum}});
        return k;
    }
    // DAT is when the service was done. The services-done report filters on it, while services
    // popularity goes by the order's date, as their tests show.
    int addServiceLine(int order, int service, const QDateTime &dat, int kol = 1, double sum = 100)
    {
        const int k = DM->NewKod2("ZAKUSL_ID");
        DM->exec("insert into ZAKUSL (KOD, KODZAK, KODUSL, DAT, KOL, SUMITOG) values (:K, :Z, :U, :D, :KOL, :S)",
                 {{"K", k}, {"Z", order}, {"U", service}, {"D", dat}, {"KOL", kol}, {"S", sum}});
        return k;
    }
    // PR comes from the sign: a negative amount such as -500 is stored with PR 0, anything else
    // with PR 1. Without a date the row falls on a fixed day inside May, so it lands in the May
    // period. nal defaults to 1; the summary test treats 1 as cash and 0 as non-cash.
    int addCash(int order, int client, int tip, double summa, const QDateTime &dat = QDateTime(), int nal = 1)
    {
        const int k = DM->NewKod2("KASSA_ID");
        DM->exec("insert into KASSA (KOD, KODZAK, KODKL, TIP, PR, NAL, DAT, SUMMA) "
                 "values (:K, :Z, :KL, :T, :PR, :NAL, :D, :S)",
                 {{"K", k}, {"Z", order}, {"KL", client}, {"T", tip}, {"PR", summa < 0 ? 0 : 1}, {"NAL", nal},
                  {"D", dat.isValid() ? dat : at(5, 2)}, {"S", summa}});
        return k;
    }
    // Reads one field of each row as an int, in the DataSet's row order; a null value reads as 0.
    static Nums column(const DataSet &ds, const QString &field)
    {
        Nums out;
        for (int r = 0; r < ds.rowCount(); ++r)
            out << ds.physValue(r, field).toInt();
        return out;
    }
    // The May period that most filters in these tests use; the tests rely on its last day counting
    // up to 23:59.
    static Period may() { return {QDate(2024, 5, 1), QDate(2024, 5, 31)}; }
    // The export of a window: the cells of the written workbook, row by row.
    QJsonArray exportOf(const std::function<void()> &run)
    {
        // The handler records the path the window asks the desktop to open and reports success, so
        // nothing is really opened. It is reset before the workbook is read, so no later open is
        // caught here. An empty array means no file was opened, which is how a refused export is
        // detected; the file is deleted after reading.
        QString file;
        Desktop::setHandler([&](const QUrl &u) {
            file = u.toLocalFile();
            return true;
        });
        run();
        Desktop::setHandler({});
        if (file.isEmpty())
            return {};
        const QJsonArray rows = readXlsx(file);
        QFile::remove(file);
        return rows;
    }
    // Turns one exported row into strings. Null cells become empty strings, and numbers go through
    // QVariant::toString, so 1234.5 reads as "1234.5" with a dot even under the Russian default
    // locale.
    static QStringList texts(const QJsonValue &row)
    {
        QStringList out;
        for (const auto &v : row.toArray())
            out << (v.isNull() ? QString() : v.toVariant().toString());
        return out;
    }

private slots:
    // The windows then format numbers with a decimal comma, which is why on-screen amounts are
    // compared as "250,5" or "1234,5".
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void init()
    {
        // A new database per test, so rows added by one test never reach another; QVERIFY2 stops
        // with the database's own error text.
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
        Clock::setNow(now);
        // Our own shop: the demo's orders would mix into every report.
        for (const char *t : {"KASSA", "ZAKUSL", "ZAKTOV", "LOCKTAB", "ZAKAZ"})
            DM->exec(QString("delete from %1").arg(t));
        // Clearing every stored birthday leaves only the clients made here for the birthday
        // report.
        DM->exec("update KLIENT set DENROZD=null");
        ivanov = addClient("Иванов Иван", QDate(1980, 2, 20), "ivanov@example.ru");
        petrova = addClient("Петрова Анна", QDate(1975, 2, 3));
        // No rights at all, so each test grants only the ones it needs through Session::setRight.
        Session::setRights(TPRAVA{});
        rec = std::make_unique<MessageRecorder>();
    }
    // Hooks are reset before the session, clock and database go, so the next test starts without
    // this test's handlers. The recorder is released before Session::clear.
    void cleanup()
    {
        ListLoader::setBeforeStatement({});
        // Restores the default under which find waits for its rows; typingWhileAReportReads turns
        // it off.
        BackgroundList::setWaitForEachRead(true);
        ModalRunner::setHandler({});
        Desktop::setHandler({});
        setLetterHook({});
        setOrderShownHook({});
        rec.reset();
        Session::clear();
        Clock::setNow(QDateTime());
        db.reset();
    }

    // ---- debts

    void debtRowsAndBalances()
    {
        // Each case is one order with its cash rows, numbered and dated on the day of its number.
        // listed says whether the debt report shows it, and the three sums are its expected
        // balance, deposit balance and paid total. Across the cases BALANS is the negated SUMOST
        // (400 gives -400, -50 gives 50), SUMPLAT adds the kind-1 cash, and BALZAL nets kinds 2
        // and 0. Case 7's 0.1 + 0.2 - 0.3 is not exactly 0 in doubles and case 2 leaves 1e-12, yet
        // both must drop out.
        struct Case {
            int num;
            double sumItog, sumOst;
            int arch;
            QList<QPair<int, double>> cash; // kind, amount
            bool listed;
            double balans, balZal, sumPlat;
        };
        const QList<Case> cases = {
            {1, 1000, 400, 0, {{1, 600}}, true, -400, 0, 600},
            {2, 500, 1e-12, 0, {{1, 500}}, false, 0, 0, 0},             // paid to a residue: no debt
            {3, 700, 0, 0, {{2, 500}, {0, -500}}, false, 0, 0, 0},      // deposit taken and returned
            {4, 700, 0, 0, {{2, 300}, {1, 700}}, true, 0, 300, 700},    // deposit held
            {5, 300, -50, 0, {{1, 350}}, true, 50, 0, 350},             // overpaid
            {6, 200, 200, 1, {}, true, -200, 0, 0},                     // archived orders count too
            {7, 900, 0, 0, {{2, 0.1}, {2, 0.2}, {0, -0.3}}, false, 0, 0, 0}, // deposits netting to zero in kopecks
        };
        QHash<int, int> kod;
        for (const Case &c : cases) {
            kod[c.num] = addOrder(c.num, at(5, c.num), ivanov, c.sumItog, c.sumOst, c.arch);
            for (const auto &[tip, amount] : c.cash)
                addCash(kod[c.num], ivanov, tip, amount);
        }
        // Opened directly with an empty client filter, so every listed order appears and no window
        // or grid is involved.
        DataSet ds(DM, "O_Dolg");
        TOtchDolg::Define(ds);
        TOtchDolg::Open(ds, QString());
        Nums expected;
        // Walking the cases backwards gives the expected newest-number-first order, here 6, 5, 4,
        // 1.
        for (auto it = cases.rbegin(); it != cases.rend(); ++it)
            if (it->listed)
                expected << it->num;
        QCOMPARE(column(ds, "NUM"), expected); // newest number first
        for (const Case &c : cases) {
            if (!c.listed)
                continue;
            // locate makes the order current, so the field reads that follow come from its row.
            QVERIFY(ds.locate("NUM", c.num));
            QCOMPARE(ds.field("BALANS").toDouble(), c.balans);
            QCOMPARE(ds.field("BALZAL").toDouble(), c.balZal);
            QCOMPARE(ds.field("SUMPLAT").toDouble(), c.sumPlat);
            QCOMPARE(ds.field("KLKOD").toInt(), ivanov);
            QCOMPARE(ds.field("NAME").toString(), QString("Иванов Иван"));
        }
    }

    // The three orders are numbered 1 to 3 with sums 300, 100 and 200. Clicking the "Сумма заказа"
    // header sorts the grid ascending by sum, giving 2, 3, 1 on screen, while the export still
    // follows the query.
    void sortingChangesOnlyTheScreen()
    {
        addOrder(1, at(5, 3), petrova, 300, 300);
        addOrder(2, at(5, 1), ivanov, 100, 100);
        addOrder(3, at(5, 2), ivanov, 200, 200);
        TOtchDolg w;
        QVERIFY(w.find());
        w.reportGrid->horizontalHeader()->sectionClicked(2); // "Сумма заказа"
        QStringList shown;
        for (int r = 0; r < 3; ++r)
            shown << w.reportGrid->model()->index(r, 0).data().toString();
        QCOMPARE(shown, (QStringList{"2", "3", "1"}));
        const QJsonArray rows = exportOf([&] { w.exportButton->click(); });
        QStringList exported;
        // Rows 0 to 3 of a workbook are the heading block (title in row 1, subtitle in row 2,
        // column headings in row 3), so data starts at row 4.
        for (int r = 4; r < rows.size(); ++r)
            exported << texts(rows[r]).value(0);
        QCOMPARE(exported, (QStringList{"3", "2", "1"})); // the query's order: newest number first
    }

    // Orders 10 and 11 belong to ivanov and 12 to petrova. The typed text matches part of the
    // client's name whatever its case and surrounding blanks: "  иВАН " keeps both of ivanov's
    // orders and "анна" keeps petrova's. Text with quotes or SQL syntax finds nothing and raises
    // no message.
    void debtClientFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Nums>("nums");
        QTest::newRow("empty: every client") << "" << Nums{12, 11, 10};
        QTest::newRow("any case, blanks trimmed") << "  иВАН " << Nums{11, 10};
        QTest::newRow("part of a name") << "анна" << Nums{12};
        QTest::newRow("SQL-looking text stays a pattern") << "' or 1=1 --" << Nums{};
        QTest::newRow("quote in a name") << "д'Арк" << Nums{};
    }
    void debtClientFilter()
    {
        QFETCH(QString, typed);
        QFETCH(Nums, nums);
        addOrder(10, at(5, 1), ivanov, 100, 100);
        addOrder(11, at(5, 2), ivanov, 100, 100);
        addOrder(12, at(5, 3), petrova, 100, 100);
        TOtchDolg w;
        w.clientEdit->setText(typed);
        QVERIFY(w.find());
        QCOMPARE(column(w.data(), "NUM"), nums);
        // The grid must show exactly the rows read, not an earlier set.
        QCOMPARE(w.reportGrid->model()->rowCount(), nums.size());
        // An empty recorder shows that no filter text, quoted or not, led to an error message.
        QVERIFY(rec->entries.isEmpty());
    }

    // The report's rows are read in the background: "Сформировать" returns at once, the window takes typing while
    // the read is held on the reader's thread, and a second "Сформировать" supersedes the first (only its rows,
    // read once to the end).
    void typingWhileAReportReads()
    {
        // The orders belong to different clients, so the rows of the first read (both) and of the
        // second (petrova's only) can be told apart.
        addOrder(10, at(5, 1), ivanov, 100, 100);
        addOrder(12, at(5, 3), petrova, 100, 100);
        // Each statement the list loader runs first takes one permit here, so every read is held
        // until the test releases permits.
        QSemaphore go;
        std::atomic<bool> gaveUp{false};
        // gaveUp records a timeout instead of blocking forever, and is checked once the reads have
        // ended.
        ListLoader::setBeforeStatement([&](int) {
            if (!go.tryAcquire(1, 60000)) // a guard against a hang, not a timing
                gaveUp = true;
        });
        // With waiting turned off, find returns while its read is still held, which w.reading()
        // then confirms.
        BackgroundList::setWaitForEachRead(false);
        TOtchDolg w;
        w.show();
        // rowsRead counts completed reads. A superseded read must not emit it, so exactly one
        // emission is expected.
        QSignalSpy ended(&w, &TReportWindow::rowsRead);
        QVERIFY(w.find());
        QVERIFY(w.reading());
        // Typed while the first read is held: the keys reach the filter through the window's event loop.
        w.clientEdit->setFocus();
        for (const QChar c : QStringLiteral("анна"))
            QCoreApplication::postEvent(w.clientEdit, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QString(c)));
        QCoreApplication::processEvents();
        QCOMPARE(w.clientEdit->text(), QString("анна"));
        // The second find starts a new read with the "анна" filter while the first is still held.
        QVERIFY(w.find());
        go.release(2); // the first read stops at its next row; the second one runs
        QVERIFY(ended.wait(60000));
        // The hook is removed and waiting restored before the checks, so nothing after this point
        // is held by the semaphore even if a check fails and the test returns early.
        ListLoader::setBeforeStatement({});
        BackgroundList::setWaitForEachRead(true);
        QVERIFY(!gaveUp);
        QCOMPARE(ended.size(), 1);
        // Only the second read's rows are kept: order 12, matched by "анна".
        QCOMPARE(column(w.data(), "NUM"), Nums{12});
        QCOMPARE(w.reportGrid->model()->rowCount(), 1);
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('\n')));
    }

    // The debt report presets the payment window from the selected order. An outstanding 250.5
    // becomes an order-payment income of "250,5", with the locale's decimal comma. An overpayment
    // of 40 becomes an expense of "40". Nothing outstanding but a held 300 deposit becomes a
    // deposit-return expense of "300". kind is the combo index the window is expected to show.
    void debtPaymentWindowPreset_data()
    {
        QTest::addColumn<double>("sumOst");
        QTest::addColumn<double>("deposit");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("income");
        QTest::addColumn<QString>("amount");
        QTest::newRow("client owes: Оплата заказа, Приход") << 250.5 << 0.0 << 1 << true << "250,5";
        QTest::newRow("overpaid: Оплата заказа, Расход") << -40.0 << 0.0 << 1 << false << "40";
        QTest::newRow("deposit held: Возврат денежного залога, Расход") << 0.0 << 300.0 << 0 << false << "300";
    }
    void debtPaymentWindowPreset()
    {
        QFETCH(double, sumOst);
        QFETCH(double, deposit);
        QFETCH(int, kind);
        QFETCH(bool, income);
        QFETCH(QString, amount);
        const int order = addOrder(21, at(5, 3), petrova, 500, sumOst);
        if (deposit != 0)
            addCash(order, petrova, 2, deposit);
        // The payment action needs the ZZ right, as actionsNeedTheirRights shows.
        Session::setRight("ZZ", 1);
        TOtchDolg w;
        QVERIFY(w.find());
        QStringList seen;
        // The handler only reads the preset fields, including the order key and the caller mode
        // "Main", and then rejects.
        ModalRunner::setHandler([&](QDialog *d) {
            auto *o = qobject_cast<TOplata *>(d);
            if (!o)
                return int(QDialog::Rejected);
            seen << QString::number(o->kindCombo->currentIndex()) << (o->income() ? "Приход" : "Расход")
                 << o->amountEdit->text() << o->clientEdit->text() << QString::number(o->ZAKAZ_KOD)
                 << o->From_mod;
            return int(QDialog::Rejected);
        });
        w.paymentButton->click();
        QCOMPARE(seen, (QStringList{QString::number(kind), income ? "Приход" : "Расход", amount, "Петрова Анна",
                                    QString::number(order), "Main"}));
        QVERIFY(rec->entries.isEmpty());
    }

    // The payment window is saved with its preset 800, so SUMOST drops to 0 and the report, read
    // again, must lose its only row. The handler returns o->result(), so the report sees the save
    // button's outcome as the dialog result.
    void debtRefreshedAfterPayment()
    {
        const int order = addOrder(31, at(5, 3), ivanov, 800, 800);
        Session::setRight("ZZ", 1);
        TOtchDolg w;
        QVERIFY(w.find());
        QCOMPARE(column(w.data(), "NUM"), Nums{31});
        ModalRunner::setHandler([](QDialog *d) {
            if (auto *o = qobject_cast<TOplata *>(d)) {
                o->saveButton->click();
                return int(o->result());
            }
            return int(QDialog::Rejected);
        });
        w.paymentButton->click();
        QCOMPARE(DM->scalar("select SUMOST from ZAKAZ where KOD=:K", {{"K", order}}).toDouble(), 0.0);
        QVERIFY2(w.data().isEmpty(), "a paid debt must leave the report at once");
        QCOMPARE(w.reportGrid->model()->rowCount(), 0);
    }

    // Each action is paired with the right code it needs (empty when none is granted) and the
    // class of the dialog it should open. Without the right, the action shows the rights message
    // instead.
    void actionsNeedTheirRights_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("right");
        QTest::addColumn<QString>("opens");
        QTest::newRow("payment without the orders right") << "payment" << "" << "";
        QTest::newRow("payment with it") << "payment" << "ZZ" << "TOplata";
        QTest::newRow("client information without the clients right") << "client" << "" << "";
        QTest::newRow("client information with it") << "client" << "SK" << "TKlientRec";
        QTest::newRow("goods information without the goods right") << "goods" << "" << "";
        QTest::newRow("goods information with it") << "goods" << "ST" << "TTovRec";
        QTest::newRow("service information without the services right") << "service" << "" << "";
        QTest::newRow("service information with it") << "service" << "SDU" << "TUslRec";
    }
    void actionsNeedTheirRights()
    {
        QFETCH(QString, action);
        QFETCH(QString, right);
        QFETCH(QString, opens);
        // One order with one goods line on hire and one service line gives each of the three
        // windows a single current row to act on.
        const int order = addOrder(41, at(5, 3), ivanov, 800, 800);
        const int goods = addGoods("Палатка", "4600001");
        const int service = addService("Чистка");
        addLine(order, goods, 2, at(5, 3), at(5, 20));
        addServiceLine(order, service, at(5, 4));
        if (!right.isEmpty())
            Session::setRight(right, 1);
        QStringList opened;
        ModalRunner::setHandler([&](QDialog *d) {
            opened << d->metaObject()->className();
            return int(QDialog::Rejected);
        });
        TOtchDolg dolg;
        TOtchOzid ozid;
        TOtchUsl usl;
        // Each window is formed with its default filters and must hold that one row before its
        // button is pressed.
        for (TReportWindow *w : {static_cast<TReportWindow *>(&dolg), static_cast<TReportWindow *>(&ozid),
                                 static_cast<TReportWindow *>(&usl)}) {
            w->resetFilters();
            QVERIFY(w->find());
            QCOMPARE(w->data().rowCount(), 1);
        }
        if (action == "payment")
            dolg.paymentButton->click();
        else if (action == "client")
            dolg.clientInfoButton->click();
        else if (action == "goods")
            ozid.goodsInfoButton->click();
        else
            usl.serviceInfoButton->click();
        // Without the right, only the rights message is recorded and no dialog reaches the
        // handler.
        if (opens.isEmpty()) {
            QCOMPARE(rec->texts(), QStringList{"Недостаточно прав для совершения данной операции!"});
            QVERIFY(opened.isEmpty());
        } else {
            QCOMPARE(opened, QStringList{opens});
            QVERIFY(rec->entries.isEmpty());
        }
    }

    // The locator installed here answers whether kod can be made current in the order list,
    // finding the archived order only when arch2 is 1. Going to the archived order therefore tries
    // once, widens the list's filter and tries again, so located gains it twice. The shown hook
    // gets true only for that widened attempt.
    void goToOrderShowsArchivedOrders()
    {
        const int listed = addOrder(51, at(5, 2), ivanov, 100, 100);
        const int archived = addOrder(52, at(5, 3), petrova, 100, 100, 1);
        const int tent = addGoods("Палатка", "1");
        for (int order : {listed, archived}) // the orders list shows orders with goods lines
            addLine(order, tent, 2, at(5, 3), at(5, 20));
        // The order list's filter is reset, so arch2 starts other than 1 and the archived order is
        // at first not found.
        DM->SetZakazFilter(TDM::ZakazFilter{});
        // The list stands on an order it lists under the filter: the archived one only with every order.
        QList<int> located;
        setOrderLocator([&](int kod) {
            located << kod;
            return kod != archived || DM->zakazFilter().arch2 == 1;
        });
        QList<bool> shown;
        setOrderShownHook([&](bool all) { shown << all; });
        TOtchDolg w;
        QVERIFY(w.find());
        QVERIFY(w.data().locate("KOD", listed));
        w.goToOrderButton->click();
        QCOMPARE(located, QList<int>{listed});
        QVERIFY(w.data().locate("KOD", archived));
        w.goToOrderButton->click();
        QCOMPARE(located, (QList<int>{listed, archived, archived}));
        QCOMPARE(DM->zakazFilter().arch2, 1);
        QVERIFY(w.data().locate("KOD", listed));
        // Opening a row goes to its order too, here the listed one again.
        emit w.reportGrid->openRow(); // a double click or Enter on the row
        QCOMPARE(located.last(), listed);
        setOrderLocator({});
        QCOMPARE(shown, (QList<bool>{false, true, false}));
        QCOMPARE(w.result(), int(QDialog::Accepted)); // the report closes on the order
    }

    // Each report's pick button opens a catalogue whose From_Mod names the report, such as
    // "O_Dolg" for debts. The choice fills the report's filters: a client name, a goods barcode
    // and name, or for goods popularity the article instead of the barcode.
    void pickModesFillTheFilters_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("filled");
        QTest::newRow("debts: client") << "dolg" << "O_Dolg" << QStringList{"Петрова Анна"};
        QTest::newRow("expected returns: goods") << "ozid" << "O_Ozid" << QStringList{"0099", "Гамак"};
        QTest::newRow("goods movement: goods") << "dvig" << "O_Dvig" << QStringList{"0099", "Гамак"};
        QTest::newRow("services done: client") << "usl-client" << "O_Usl" << QStringList{"Петрова Анна"};
        QTest::newRow("services done: service") << "usl-service" << "O_Usl" << QStringList{"Стирка"};
        QTest::newRow("deposits: client") << "zal" << "O_Zal" << QStringList{"Петрова Анна"};
        QTest::newRow("goods popularity: goods") << "pt" << "O_Pt" << QStringList{"A-99", "Гамак"};
        QTest::newRow("services popularity: service") << "pu" << "O_Pu" << QStringList{"Стирка"};
    }
    void pickModesFillTheFilters()
    {
        QFETCH(QString, report);
        QFETCH(QString, mode);
        QFETCH(QStringList, filled);
        const int goods = addGoods("Гамак", "0099", "A-99");
        const int service = addService("Стирка");
        // The goods right ST, the one the goods information action needs, is granted before any
        // goods catalogue opens.
        Session::setRight("ST", 2);
        QString modeSeen;
        // The handler makes the wanted client, goods or service current and chooses it. Returning
        // d->result() hands back the catalogue's own result, so the report sees an accepted pick.
        ModalRunner::setHandler([&](QDialog *d) {
            if (auto *k = qobject_cast<TKlient *>(d)) {
                modeSeen = k->From_Mod;
                if (k->standOnKey(petrova))
                    k->choose();
            } else if (auto *t = qobject_cast<TTov *>(d)) {
                modeSeen = t->From_Mod;
                if (DM->Tovar.locate("KOD", goods))
                    t->choose();
            } else if (auto *u = qobject_cast<TUsl *>(d)) {
                modeSeen = u->From_Mod;
                if (DM->Usl.locate("KOD", service))
                    u->choose();
            }
            return int(d->result());
        });
        QStringList got;
        if (report == "dolg") {
            TOtchDolg w;
            w.pickClientButton->click();
            got << w.clientEdit->text();
        } else if (report == "ozid") {
            TOtchOzid w;
            w.pickGoodsButton->click();
            got << w.barcodeEdit->text() << w.goodsEdit->text();
        } else if (report == "dvig") {
            TOtchDvig w;
            w.pickGoodsButton->click();
            got << w.barcodeEdit->text() << w.goodsEdit->text();
        } else if (report == "usl-client") {
            TOtchUsl w;
            w.pickClientButton->click();
            got << w.clientEdit->text();
        } else if (report == "usl-service") {
            TOtchUsl w;
            w.pickServiceButton->click();
            got << w.serviceEdit->text();
        } else if (report == "zal") {
            TOtchZal w;
            w.pickClientButton->click();
            got << w.clientEdit->text();
        } else if (report == "pt") {
            TOtchPt w;
            w.pickGoodsButton->click();
            got << w.articleEdit->text() << w.goodsEdit->text();
        } else {
            TOtchPu w;
            w.pickServiceButton->click();
            got << w.serviceEdit->text();
        }
        QCOMPARE(modeSeen, mode);
        QCOMPARE(got, filled);
    }

    // ---- expected returns

    void prosr_data()
    {
        // Overdue time from rental end to the clock is shown as whole days and whole hours,
        // truncated. 3 days 2 hours 30 minutes gives "3д. 2ч.", and 2 days 5 hours 54 minutes
        // gives "2д. 5ч.", not 6 hours. Ten minutes gives "0д. 0ч.". A rental ending at the clock
        // or later is not overdue and gives an empty text.
        QTest::addColumn<QDateTime>("perdo");
        QTest::addColumn<QString>("text");
        const QDateTime n(QDate(2024, 5, 14), QTime(15, 42, 10));
        QTest::newRow("3 days 2 hours 30 minutes") << n.addSecs(-(3 * 86400 + 2 * 3600 + 1800)) << "3д. 2ч.";
        QTest::newRow("2 days 5.9 hours") << n.addSecs(-(2 * 86400 + 5 * 3600 + 54 * 60)) << "2д. 5ч.";
        QTest::newRow("minutes only") << n.addSecs(-600) << "0д. 0ч.";
        QTest::newRow("ends now") << n << "";
        QTest::newRow("ends in the future") << n.addDays(1) << "";
    }
    void prosr()
    {
        QFETCH(QDateTime, perdo);
        QFETCH(QString, text);
        // Prosr takes the clock as an argument, so it is checked apart from Clock.
        QCOMPARE(TOtchOzid::Prosr(perdo, now), text);
    }

    // Every line is in one April order and starts in April, so the period is applied to the rental
    // end. Lines ending in the month are listed in end order, including one ending at 23:59 on the
    // month's last day; the one ending at the next midnight is not, and neither are returned or
    // reserved lines. The barcode part "0012" matches "000123" and drops the skis, which have no
    // barcode, and "ЛЫЖИ" matches in any case.
    void expectedReturns_data()
    {
        QTest::addColumn<bool>("overdueOnly");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("the month, by rental end")
            << false << QDate(2024, 5, 1) << QDate(2024, 5, 31) << "" << ""
            << QStringList{"overdue in May", "no barcode", "due later in May", "last minute of May"};
        QTest::newRow("barcode part") << false << QDate(2024, 5, 1) << QDate(2024, 5, 31) << "0012" << ""
                                      << QStringList{"overdue in May", "due later in May"};
        QTest::newRow("name in any case") << false << QDate(2024, 5, 1) << QDate(2024, 5, 31) << "" << "ЛЫЖИ"
                                          << QStringList{"no barcode", "last minute of May"};
        // With overdueOnly the period is ignored: every on-hire line ending before the clock is
        // listed, even for a July period, and the line due later in May drops out.
        QTest::newRow("only overdue: whatever the start")
            << true << QDate(2024, 5, 1) << QDate(2024, 5, 31) << "" << ""
            << QStringList{"overdue since April", "overdue in May", "no barcode"};
        QTest::newRow("only overdue, a period in the future")
            << true << QDate(2024, 7, 1) << QDate(2024, 7, 31) << "" << ""
            << QStringList{"overdue since April", "overdue in May", "no barcode"};
    }
    void expectedReturns()
    {
        QFETCH(bool, overdueOnly);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, barcode);
        QFETCH(QString, name);
        QFETCH(QStringList, lines);
        const int order = addOrder(61, at(4, 1), ivanov, 100, 0);
        const int tent = addGoods("Палатка", "000123");
        const int skis = addGoods("Лыжи", QVariant());
        QHash<int, QString> names;
        names[addLine(order, tent, 2, at(4, 1), at(4, 20))] = "overdue since April";
        names[addLine(order, tent, 2, at(4, 1), at(5, 10))] = "overdue in May";
        names[addLine(order, skis, 2, at(4, 1), at(5, 12))] = "no barcode";
        names[addLine(order, tent, 2, at(4, 1), at(5, 20))] = "due later in May";
        names[addLine(order, skis, 2, at(4, 1), at(5, 31, 23, 59))] = "last minute of May";
        names[addLine(order, tent, 2, at(4, 1), at(6, 1, 0, 0))] = "first minute of June";
        names[addLine(order, tent, 3, at(4, 1), at(5, 11))] = "returned";
        names[addLine(order, tent, 1, at(4, 1), at(5, 11))] = "reserved";
        DataSet ds(DM, "O_Ozid");
        TOtchOzid::Define(ds);
        // Open takes the period, the barcode part, the name part and the overdue flag, in that
        // order.
        TOtchOzid::Open(ds, {{from, to}, barcode, name, overdueOnly});
        QStringList got;
        for (int r = 0; r < ds.rowCount(); ++r)
            got << names.value(ds.physValue(r, "ZTKOD").toInt());
        QCOMPARE(got, lines);
        // Every row's PROSR must agree with Prosr computed on the fixed clock.
        for (int r = 0; r < ds.rowCount(); ++r)
            QCOMPARE(ds.physValue(r, "PROSR").toString(),
                     TOtchOzid::Prosr(ds.physValue(r, "PERDO").toDateTime(), now));
    }

    // The two on-hire lines of o1 and the one of o2 all fall in the default period, so the report
    // has three rows. A letter is built for the current row's client and lists all of that
    // client's lines, but not the other client's. Each line is the goods name with its rental
    // start and end as dd.MM.yy hh:mm, followed by a newline. Name, address, phone and fax come
    // from MDAT row 1, written just before.
    void expectedReturnsLetter()
    {
        const int o1 = addOrder(71, at(5, 1), ivanov, 100, 0);
        const int o2 = addOrder(72, at(5, 2), petrova, 100, 0);
        const int tent = addGoods("Палатка", "1");
        const int skis = addGoods("Лыжи", "2");
        addLine(o1, tent, 2, at(5, 1, 9, 0), at(5, 10, 18, 30));
        addLine(o2, tent, 2, at(5, 2), at(5, 11));
        addLine(o1, skis, 2, at(5, 3, 12, 0), at(5, 12, 12, 0));
        DM->exec("update MDAT set NAIM='Вельмора-прокат', FAKADR='ул. Мира, 5', TEL='111', FAKS='222' where KOD=1");
        TOtchOzid w;
        w.resetFilters();
        QVERIFY(w.find());
        QCOMPARE(w.data().rowCount(), 3);
        QList<LetterValues> sent;
        w.letterButton->click(); // no letter window installed: nothing happens
        QVERIFY(rec->entries.isEmpty());
        // The hook receives the letter values in place of a letter window, so the test can read
        // them.
        setLetterHook([&](QWidget *, const LetterValues &v) { sent << v; });
        QVERIFY(w.data().locate("NAME", "Иванов Иван"));
        w.letterButton->click();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].ClientName, QString("Иванов Иван"));
        QCOMPARE(sent[0].SpisTovar, QString("Палатка (с 01.05.24 09:00 по 10.05.24 18:30)\n"
                                            "Лыжи (с 03.05.24 12:00 по 12.05.24 12:00)\n"));
        QCOMPARE(sent[0].ZakazDeb, QString());
        QCOMPARE(sent[0].UserMail, QString("ivanov@example.ru"));
        QCOMPARE(sent[0].MainName, QString("Вельмора-прокат"));
        QCOMPARE(sent[0].MainAddress, QString("ул. Мира, 5"));
        QCOMPARE(sent[0].MainTel, QString("111"));
        QCOMPARE(sent[0].MainFax, QString("222"));
    }

    // The debt letter carries the outstanding 250.5 as "250,5 руб." and no goods. The birthday
    // letter for the same client carries neither debt nor goods. Both take the client's e-mail.
    void debtAndBirthdayLetters()
    {
        addOrder(75, at(5, 1), ivanov, 1000, 250.5);
        QList<LetterValues> sent;
        setLetterHook([&](QWidget *, const LetterValues &v) { sent << v; });
        TOtchDolg dolg;
        QVERIFY(dolg.find());
        dolg.letterButton->click();
        TOtchDr dr;
        dr.monthCombo->setCurrentIndex(1); // Февраль
        QVERIFY(dr.find());
        // Making ivanov current directs the birthday letter to that client.
        QVERIFY(dr.data().locate("KOD", ivanov));
        dr.letterButton->click();
        QCOMPARE(sent.size(), 2);
        const QList<QStringList> got = {
            {sent[0].ClientName, sent[0].ZakazDeb, sent[0].SpisTovar, sent[0].UserMail},
            {sent[1].ClientName, sent[1].ZakazDeb, sent[1].SpisTovar, sent[1].UserMail}};
        QCOMPARE(got, (QList<QStringList>{{"Иванов Иван", "250,5 руб.", "", "ivanov@example.ru"},
                                          {"Иванов Иван", "", "", "ivanov@example.ru"}}));
        QVERIFY(rec->entries.isEmpty());
    }

    // ---- goods movement

    void goodsMovement_data()
    {
        // states holds four state flags. The row {false, true, false, true} keeps the on-hire and
        // sold lines, so the second flag is on hire and the fourth is sold. Rows come newest order
        // first, and within an order in the order the lines were added. The June order and its
        // line stay outside the May period. With the rental range on, only the reserved and
        // returned lines remain. A barcode part keeps the tent lines and drops the skis; SQL
        // syntax matches nothing.
        QTest::addColumn<QList<bool>>("states");
        QTest::addColumn<bool>("rentalOn");
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<QStringList>("lines");
        const QList<bool> all{true, true, true, true};
        QTest::newRow("every state, newest order first")
            << all << false << "" << QStringList{"sold", "reserved", "on hire", "returned", "no barcode"};
        QTest::newRow("no state ticked") << QList<bool>{false, false, false, false} << false << ""
                                         << QStringList{};
        QTest::newRow("on hire and sold") << QList<bool>{false, true, false, true} << false << ""
                                          << QStringList{"sold", "on hire"};
        QTest::newRow("rental period 10 to 20 May") << all << true << "" << QStringList{"reserved", "returned"};
        QTest::newRow("barcode part") << all << false << "0045" << QStringList{"sold", "reserved", "on hire", "returned"};
        QTest::newRow("SQL-looking barcode") << all << false << "%' or '1'='1" << QStringList{};
    }
    void goodsMovement()
    {
        QFETCH(QList<bool>, states);
        QFETCH(bool, rentalOn);
        QFETCH(QString, barcode);
        QFETCH(QStringList, lines);
        const int older = addOrder(81, at(5, 2), ivanov, 100, 0);
        const int newer = addOrder(82, at(5, 9), petrova, 100, 0);
        const int outside = addOrder(83, at(6, 1), petrova, 100, 0);
        const int tent = addGoods("Палатка", "0045001", "P-1");
        const int skis = addGoods("Лыжи", QVariant());
        QHash<int, QString> names;
        names[addLine(older, tent, 2, at(5, 2), at(5, 25))] = "on hire";
        names[addLine(older, tent, 3, at(5, 12), at(5, 15))] = "returned";
        names[addLine(older, skis, 3, at(5, 2), at(5, 5))] = "no barcode";
        names[addLine(newer, tent, 4, at(5, 9), at(5, 9, 10, 0))] = "sold";
        names[addLine(newer, tent, 1, at(5, 10), at(5, 20, 23, 0))] = "reserved";
        names[addLine(outside, tent, 2, at(6, 1), at(6, 5))] = "order in June";
        TOtchDvig::Filter f;
        f.period = may();
        // f.rental is filled in every case, but the rows with rentalOn false show it has no effect
        // then.
        f.rentalOn = rentalOn;
        f.rental = {QDate(2024, 5, 10), QDate(2024, 5, 20)};
        f.strihkod = barcode;
        for (int i = 0; i < 4; ++i)
            f.states[i] = states[i];
        DataSet ds(DM, "O_Dvig");
        TOtchDvig::Define(ds);
        TOtchDvig::Open(ds, f);
        QStringList got;
        for (int r = 0; r < ds.rowCount(); ++r)
            got << names.value(ds.physValue(r, "ZTKOD").toInt());
        QCOMPARE(got, lines);
        // SOST texts by line state; the barcode-less line was returned too, so it shares
        // "Возвращён".
        const QHash<QString, QString> state{
            {"reserved", "Резерв"}, {"on hire", "Прокат"}, {"returned", "Возвращён"}, {"no barcode", "Возвращён"},
            {"sold", "Продан"}};
        for (int r = 0; r < ds.rowCount(); ++r)
            QCOMPARE(ds.physValue(r, "SOST").toString(), state.value(got[r]));
    }

    // ---- services, deposits, birthdays

    void servicesDone_data()
    {
        // The period is applied to the service line's date, not the order's. The April order's
        // line done at midnight on May 1 is listed and its line at 23:59 on April 30 is not. The
        // May order's line at 23:59 on May 31 is listed and its line at midnight on June 1 is not.
        // Both filters match part of the service or client name in any case.
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("the month, to its last minute") << "" << "" << QStringList{"first", "last minute"};
        QTest::newRow("service name") << "ЧИСТ" << "" << QStringList{"first"};
        QTest::newRow("client name") << "" << "петров" << QStringList{"last minute"};
    }
    void servicesDone()
    {
        QFETCH(QString, service);
        QFETCH(QString, client);
        QFETCH(QStringList, lines);
        const int o1 = addOrder(91, at(4, 28), ivanov, 100, 0);
        const int o2 = addOrder(92, at(5, 3), petrova, 100, 0);
        const int clean = addService("Чистка");
        const int deliver = addService("Доставка");
        QHash<int, QString> names;
        names[addServiceLine(o1, clean, at(5, 1, 0, 0))] = "first";
        names[addServiceLine(o2, deliver, at(5, 31, 23, 59))] = "last minute";
        names[addServiceLine(o2, deliver, at(6, 1, 0, 0))] = "next month";
        names[addServiceLine(o1, clean, at(4, 30, 23, 59))] = "month before";
        DataSet ds(DM, "O_Usl");
        TOtchUsl::Define(ds);
        TOtchUsl::Open(ds, {may(), service, client});
        QStringList got;
        for (int r = 0; r < ds.rowCount(); ++r)
            got << names.value(ds.physValue(r, "UKOD").toInt());
        QCOMPARE(got, lines);
        // ZAKNAZV joins the order number and the order's date as dd.MM.yyyy, such as "Заказ №91 от
        // 28.04.2024" for the April order.
        if (lines.contains("first")) {
            QVERIFY(ds.locate("NUM", 91));
            QCOMPARE(ds.field("ZAKNAZV").toString(), QString("Заказ №91 от 28.04.2024"));
        }
    }

    // Order 101 holds a passport deposit and 102 an archived, returned one. 103 holds a deposit of
    // the other kind with no note, and 104 a deposit in state 0, which no case lists. Rows come
    // newest first, and archived orders count. "ПАСП" matches the kind "Паспорт" in any case.
    // "4510" matches the note "4510 123456" but not "4511 000001", and an empty text keeps 103
    // despite its null note.
    void deposits_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("returned");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("deposit");
        QTest::addColumn<Nums>("nums");
        QTest::newRow("held, texts empty (a deposit without a note too)") << true << false << "" << "" << Nums{103, 101};
        QTest::newRow("returned only") << false << true << "" << "" << Nums{102};
        QTest::newRow("both") << true << true << "" << "" << Nums{103, 102, 101};
        QTest::newRow("neither") << false << false << "" << "" << Nums{};
        QTest::newRow("kind of deposit") << true << true << "ПАСП" << "" << Nums{102, 101};
        QTest::newRow("deposit text") << true << true << "" << "4510" << Nums{101};
    }
    void deposits()
    {
        QFETCH(bool, held);
        QFETCH(bool, returned);
        QFETCH(QString, kind);
        QFETCH(QString, deposit);
        QFETCH(Nums, nums);
        addOrder(101, at(5, 1), ivanov, 0, 0, 0, "Паспорт", "4510 123456", 1);
        addOrder(102, at(5, 2), petrova, 0, 0, 1, "Паспорт", "4511 000001", 2);
        addOrder(103, at(5, 3), petrova, 0, 0, 0, "Права", QVariant(), 1);
        addOrder(104, at(5, 4), petrova, 0, 0, 0, "Права", "77 01", 0);
        DataSet ds(DM, "O_Zal");
        TOtchZal::Define(ds);
        // Open takes the client, the kind, the deposit text and the held and returned flags; the
        // client filter is left empty.
        TOtchZal::Open(ds, {QString(), kind, deposit, held, returned});
        QCOMPARE(column(ds, "NUM"), nums);
        for (int r = 0; r < ds.rowCount(); ++r)
            QCOMPARE(ds.physValue(r, "SOST").toString(),
                     QString(ds.physValue(r, "ZALDOCSOST").toInt() == 1 ? "В наличии" : "Возвращён"));
    }

    // Three clients were born in February: petrova and ivanov from init, and young; the March
    // client is left out. Rows follow the full birth date, year first, so young comes last though
    // born on the 1st. Months 0, 13 and -1 are refused with false, and the previous rows stay in
    // the DataSet.
    void birthdays()
    {
        const int young = addClient("Молодой", QDate(2001, 2, 1));
        addClient("Мартовский", QDate(1990, 3, 5));
        DataSet ds(DM, "O_Dr");
        QVERIFY(TOtchDr::Open(ds, 2));
        QCOMPARE(column(ds, "KOD"), (Nums{petrova, ivanov, young})); // by the full birth date
        for (int month : {0, 13, -1})
            QVERIFY(!TOtchDr::Open(ds, month));
        QCOMPARE(column(ds, "KOD"), (Nums{petrova, ivanov, young}));
    }

    // ---- popularity

    void goodsPopularity_data()
    {
        // Hire counts add ZAKCOUNT over reserved, on-hire and returned lines of orders dated in
        // the period, whatever their rental dates. That gives tents 2 + 1 = 3 for 100 + 50, skis 3
        // for 200, and the pot 1 for 10. Skis and tents tie at 3, and skis come first on the
        // larger sum. A sale count takes only sold lines, giving the pot's 2. The April order's
        // nine tents never count.
        QTest::addColumn<bool>("sale");
        QTest::addColumn<QStringList>("ranking");
        QTest::addColumn<QList<int>>("counts");
        QTest::newRow("hire: equal counts ranked by money") << false << QStringList{"Лыжи", "Палатка", "Котелок"}
                                                            << QList<int>{3, 3, 1};
        QTest::newRow("sale") << true << QStringList{"Котелок"} << QList<int>{2};
    }
    void goodsPopularity()
    {
        QFETCH(bool, sale);
        QFETCH(QStringList, ranking);
        QFETCH(QList<int>, counts);
        const int inMay = addOrder(111, at(5, 5), ivanov, 0, 0);
        const int inApril = addOrder(112, at(4, 30), ivanov, 0, 0);
        const int tent = addGoods("Палатка", "1", "A-1");
        const int skis = addGoods("Лыжи", "2", "A-2");
        const int pot = addGoods("Котелок", "3", "A-3");
        addLine(inMay, tent, 1, at(6, 1), at(6, 3), 2, 100);
        addLine(inMay, tent, 3, at(5, 5), at(5, 6), 1, 50);
        addLine(inMay, skis, 2, at(5, 5), at(5, 7), 3, 200);   // rental outside nothing: order date counts
        addLine(inMay, pot, 2, at(3, 1), at(3, 2), 1, 10);     // rental long before the period still counts
        addLine(inMay, pot, 4, at(5, 5), at(5, 5), 2, 40);
        addLine(inApril, tent, 2, at(5, 5), at(5, 6), 9, 900);  // order outside the period
        DataSet ds(DM, "O_Pt");
        TOtchPt::Open(ds, {may(), QString(), QString(), sale});
        QStringList names;
        QList<int> got;
        for (int r = 0; r < ds.rowCount(); ++r) {
            names << ds.physValue(r, "NAZV").toString();
            got << ds.physValue(r, "CNT").toInt();
        }
        QCOMPARE(names, ranking);
        QCOMPARE(got, counts);
    }

    // CNT counts service lines, not their KOL. Three cleaning lines with KOL 1, 2 and 5 give 3,
    // and their sums 10 + 20 + 50 give an SM of 80. Those lines are dated July yet count, because
    // the order is in May. Cleaning ranks above delivery, whose single line has KOL 7 and a sum of
    // 700, so the line count decides before money. "ДОСТ" keeps only delivery.
    void servicesPopularityCountsLines()
    {
        const int order = addOrder(121, at(5, 5), ivanov, 0, 0);
        const int clean = addService("Чистка");
        const int deliver = addService("Доставка");
        for (int kol : {1, 2, 5})
            addServiceLine(order, clean, at(7, 1), kol, 10 * kol);
        addServiceLine(order, deliver, at(5, 6), 7, 700);
        DataSet ds(DM, "O_Pu");
        TOtchPu::Open(ds, {may(), QString()});
        QCOMPARE(column(ds, "KODUSL"), (Nums{clean, deliver}));
        QCOMPARE(column(ds, "CNT"), (Nums{3, 1}));
        QCOMPARE(ds.physValue(0, "SM").toDouble(), 80.0);
        TOtchPu::Open(ds, {may(), "ДОСТ"});
        QCOMPARE(column(ds, "KODUSL"), (Nums{deliver}));
    }

    // Goods i has count i and sum i, so the ranking runs from 25 down to 1. The chart shows only
    // the first TopRows entries, numbered from "1.". Its last value is 6, so with unbroken counts
    // those are the twenty goods from 25 down to 6, while the report keeps all 25 rows.
    void chartShowsTheTopOfTheRanking()
    {
        const int order = addOrder(131, at(5, 5), ivanov, 0, 0);
        for (int i = 1; i <= 25; ++i)
            addLine(order, addGoods(QString("Товар %1").arg(i), QString::number(i)), 2, at(5, 5), at(5, 6), i, i);
        TOtchPt w;
        w.resetFilters();
        QVERIFY(w.find());
        QCOMPARE(w.data().rowCount(), 25);
        QCOMPARE(w.chart->labels().size(), PopularityChart::TopRows);
        QCOMPARE(w.chart->labels().first(), QString("1. Товар 25"));
        QCOMPARE(w.chart->values().first(), 25.0);
        QCOMPARE(w.chart->values().last(), 6.0);
    }

    // ---- summary

    void summaryFigures()
    {
        // Order 141 at the last minute of May counts and 142 at the first minute of June does not,
        // so figure 1 is 1000. Figure 2 takes the reserved, on-hire and returned lines, 10 + 20 +
        // 30, and figure 3 the one service line, 15, though it is dated July with KOL 2. Figure 4
        // is the sold 40.1, figure 5 the reserved and on-hire lines (10 + 20), and figure 6 the
        // returned line. The June cash of 99 stays out.
        const int order = addOrder(141, at(5, 31, 23, 59), ivanov, 1000, 0);
        addOrder(142, at(6, 1, 0, 0), ivanov, 5000, 0);
        const int tent = addGoods("Палатка", "1");
        addLine(order, tent, 1, at(5, 1), at(5, 2), 1, 10);
        addLine(order, tent, 2, at(5, 1), at(5, 2), 1, 20);
        addLine(order, tent, 3, at(5, 1), at(5, 2), 1, 30);
        addLine(order, tent, 4, at(5, 1), at(5, 2), 1, 40.1);
        addServiceLine(order, addService("Чистка"), at(7, 1), 2, 15);
        addCash(order, ivanov, 1, 0.1, at(5, 3), 1);
        addCash(order, ivanov, 1, 0.2, at(5, 3), 0);
        addCash(order, ivanov, 2, 500, at(5, 4), 1);   // deposit taken in cash: rows 7, 8, 10, 11
        addCash(order, ivanov, 0, -500, at(5, 5), 1);  // and returned in cash: rows 7, 13, 15, 16
        addCash(order, ivanov, 1, -0.05, at(5, 6), 0); // a refund: rows 7, 13, 14, 17
        addCash(order, ivanov, 1, 99, at(6, 1), 1);    // outside the period
        const QVector<TOtchItog::Figure> f = TOtchItog::Compute(may());
        QCOMPARE(f.size(), 17);
        // The five May cash rows are 0.1, 0.2, 500, -500 and -0.05. Figure 7 sums all five to
        // 0.25, figure 8 the positive ones to 500.3, figure 9 the kind-1 payments to 0.3, and
        // figure 10 is the deposit. Figures 11 and 12 split the positive rows by nal: 0.1 + 500
        // with nal 1, 0.2 with nal 0. Figure 13 takes the negative rows, -500.05, figure 14 the
        // negative kind-1 row, and figure 15 the kind-0 return. Figures 16 and 17 split the
        // negative rows by nal.
        const QList<QPair<qint64, QVariant>> expected = {
            {1, 1000},  {3, 60},   {1, 15},     {1, 40.1},   {2, 30},     {1, 30},     {5, 0.25},   {3, 500.3},
            {2, 0.3},   {1, 500},  {2, 500.1},  {1, 0.2},    {2, -500.05}, {1, -0.05}, {1, -500},   {1, -500},
            {1, -0.05}};
        for (int i = 0; i < 17; ++i) {
            QCOMPARE(f[i].count, expected[i].first);
            // QCOMPARE on doubles is a fuzzy comparison, so sums such as 0.1 + 0.2 match 0.3.
            QCOMPARE(f[i].sum.toDouble(), expected[i].second.toDouble());
        }
    }

    // Before any find, the export still writes the 4 heading rows and the 17 label rows with empty
    // values. For a period without orders, every count shows "0" and every sum is empty; cell(r,
    // c) reads the grid, with figures in rows 1 to 17. Once the order exists, the screen shows
    // "1234,5" while the exported cell reads back as "1234.5". A reversed period shows
    // ReversedPeriodText and keeps the last figures, unlike a failed read, which clears them.
    void summaryOfAnEmptyPeriodAndItsExport()
    {
        TOtchItog w;
        // Never formed: the labels with empty values.
        w.resetFilters();
        QJsonArray rows = exportOf([&] { w.exportButton->click(); });
        QCOMPARE(rows.size(), 21);
        QCOMPARE(texts(rows[1]).value(0), QString("Итоговый отчёт"));
        QCOMPARE(texts(rows[3]), (QStringList{"Название", "Количество", "Сумма"}));
        QCOMPARE(texts(rows[4]), (QStringList{"Заключено договоров", "", ""}));
        QCOMPARE(texts(rows[20]), (QStringList{"-- расход платежей безнал", "", ""}));
        // A period without orders and cash: every count 0, every sum empty.
        w.periodFrom->setDate(QDate(2030, 1, 1));
        w.periodTo->setDate(QDate(2030, 1, 31));
        w.findButton->click();
        for (int r = 1; r <= 17; ++r) {
            QCOMPARE(w.cell(r, 1), QString("0"));
            QCOMPARE(w.cell(r, 2), QString());
        }
        addOrder(151, at(5, 31, 23, 59), ivanov, 1234.5, 0);
        w.resetFilters();
        w.findButton->click();
        QCOMPARE(w.cell(1, 1), QString("1"));
        QCOMPARE(w.cell(1, 2), QString("1234,5"));
        rows = exportOf([&] { w.exportButton->click(); });
        QCOMPARE(rows.size(), 21);
        QCOMPARE(texts(rows[4]), (QStringList{"Заключено договоров", "1", "1234.5"}));
        QVERIFY(rec->entries.isEmpty());
        // A reversed period: the message, the figures kept.
        w.periodTo->setDate(QDate(2024, 4, 1));
        w.findButton->click();
        QCOMPARE(rec->texts(), QStringList{ReversedPeriodText()});
        QCOMPARE(w.cell(1, 1), QString("1"));
    }

    // "PDF" beside "Вывод отчёта": the same sheet made PDF by the converter and opened. The stand-in converter
    // writes a PDF header before the sheet's own bytes, so the test reads back which sheet it was given.
    void reportsAsPdf()
    {
        // The script takes the value after --outdir as its output folder and skips other options
        // and the word pdf. Each remaining argument is written to the same base name with .pdf: a
        // 9-byte "%PDF-1.4" line followed by that file's bytes. printf turns %% into a single %,
        // and the environment variable points the program at this script.
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString script = tmp.path() + "/converter.sh";
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nOUT=''\nwhile [ $# -gt 0 ]; do\n"
                "  case \"$1\" in --outdir) OUT=\"$2\"; shift ;; -*|pdf) ;; *) mkdir -p \"$OUT\"; n=$(basename \"$1\"); "
                "{ printf '%%PDF-1.4\\n'; cat \"$1\"; } > \"$OUT/${n%.*}.pdf\" ;; esac\n  shift\ndone\n");
        f.close();
        // The owner execute bit lets the program run the script directly.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("VELMORA_PDF_CONVERTER", script.toLocal8Bit());
        addOrder(151, at(5, 20), ivanov, 1234.5, 1234.5);
        // The sheet inside the "PDF" the window opened; `why` says what was wrong otherwise.
        QString why;
        const auto sheetInPdf = [&](QAbstractButton *pdfButton) {
            QString file;
            Desktop::setHandler([&](const QUrl &u) {
                file = u.toLocalFile();
                return true;
            });
            pdfButton->click();
            Desktop::setHandler({});
            QFile pdf(file);
            // The opened file must be a .pdf starting with that header; read(9) consumes the
            // header, so readAll below returns exactly the sheet's bytes.
            if (!file.endsWith(".pdf") || !pdf.open(QIODevice::ReadOnly) || pdf.read(9) != "%PDF-1.4\n") {
                why = "opened: \"" + file + "\"; messages: " + rec->texts().join(" | ");
                return QJsonArray();
            }
            // Those bytes are written back as a workbook so that readXlsx can read the sheet the
            // converter was given.
            QFile sheet(tmp.path() + "/sheet.xlsx");
            if (!sheet.open(QIODevice::WriteOnly))
                return QJsonArray();
            sheet.write(pdf.readAll());
            sheet.close();
            return readXlsx(sheet.fileName());
        };

        TOtchItog itog;
        itog.resetFilters();
        QVERIFY(itog.pdfButton->isEnabled());
        itog.periodFrom->setDate(QDate(2024, 5, 1));
        itog.periodTo->setDate(QDate(2024, 5, 31));
        QVERIFY(itog.find());
        QJsonArray rows = sheetInPdf(itog.pdfButton);
        QVERIFY2(rows.size() == 21, qPrintable(why));
        QCOMPARE(texts(rows[4]), (QStringList{"Заключено договоров", "1", "1234.5"}));

        TOtchDolg dolg;
        QVERIFY(dolg.find());
        // The debt report's rows come from a background read; waiting for them makes the sheet
        // hold the client's row.
        dolg.waitForRows();
        rows = sheetInPdf(dolg.pdfButton);
        QVERIFY2(!rows.isEmpty(), qPrintable(why));
        QStringList cells;
        for (const QJsonValue &row : rows)
            cells << texts(row);
        QVERIFY2(cells.contains("Иванов Иван"), qPrintable(cells.join('|')));
        // The converter variable is removed so later tests run without it.
        qunsetenv("VELMORA_PDF_CONVERTER");
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('\n')));
    }

    void databaseErrorsShowAMessage()
    {
        // Both windows are formed first, so what follows shows what a failed read does to results
        // already on screen.
        addOrder(191, at(5, 3), ivanov, 100, 100);
        TOtchItog itog;
        itog.resetFilters();
        QVERIFY(itog.find());
        QCOMPARE(itog.cell(1, 1), QString("1"));
        TOtchDolg dolg;
        QVERIFY(dolg.find());
        QCOMPARE(dolg.data().rowCount(), 1);
        db->disconnect();
        // The summary shows "Ошибка при формировании отчёта!" and empties all 17 rows.
        QVERIFY(!itog.find());
        QCOMPARE(rec->texts(), QStringList{"Ошибка при формировании отчёта!"});
        for (int r = 1; r <= 17; ++r) // no old figure beside a missing new one
            QVERIFY(itog.cell(r, 1).isEmpty() && itog.cell(r, 2).isEmpty());
        rec->clear();
        // The debt report shows one error message and leaves an empty grid.
        QVERIFY(!dolg.find());
        QCOMPARE(rec->entries.size(), 1);
        QCOMPARE(rec->entries[0].kind, Messages::Kind::Error);
        QCOMPARE(dolg.reportGrid->model()->rowCount(), 0);
    }

    // A report whose read failed is not exported (its empty grid is no report of an empty period); read again, it
    // is.
    void aFailedReadIsNotExported()
    {
        // After the failed read, the export opens no file and shows one error. Once the database
        // is reconnected and the report read again, the export writes the 4 heading rows plus the
        // single order's row.
        addOrder(181, at(5, 3), ivanov, 100, 100);
        TOtchDolg w;
        QVERIFY(w.find());
        db->disconnect();
        QVERIFY(!w.find());
        rec->clear();
        QCOMPARE(exportOf([&] { w.exportButton->click(); }), QJsonArray());
        QCOMPARE(rec->entries.size(), 1);
        QCOMPARE(rec->entries[0].kind, Messages::Kind::Error);
        QVERIFY(db->reconnect());
        QVERIFY(w.find());
        rec->clear();
        QCOMPARE(exportOf([&] { w.exportButton->click(); }).size(), 4 + 1);
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('\n')));
    }

    void mainMenuOpensTheReports()
    {
        const int listed = addOrder(201, at(5, 2), ivanov, 100, 100);
        const int archived = addOrder(202, at(5, 3), petrova, 100, 100, 1);
        const int tent = addGoods("Палатка", "1");
        for (int order : {listed, archived}) // the orders list shows orders with goods lines
            addLine(order, tent, 2, at(5, 3), at(5, 20));
        // The test's connection is closed and a Connection file is written into the database
        // folder, so the main window opens its own connection from it.
        db->disconnect();
        QVERIFY(config::writeLines(db->dir() + "Connection", config::Connection{"local", "", "LocalPath"}.toLines()));
        QStringList opened;
        // The handler calls onReport through a reference capture, so reassigning it later changes
        // what the report dialogs do.
        std::function<int(QDialog *)> onReport = [](QDialog *) { return int(QDialog::Rejected); };
        ModalRunner::setHandler([&](QDialog *d) {
            if (auto *lp = qobject_cast<TLogPas *>(d)) {
                lp->loginButton->click(); // the default administrator, every right
                return lp->result();
            }
            opened << d->metaObject()->className();
            return onReport(d);
        });
        TMain m(db->dir());
        QVERIFY(m.FormShow());
        // Each of the nine items must exist and be enabled, and triggering it must open the named
        // window class through ModalRunner, in this order.
        const QList<QPair<QString, QString>> items = {
            {"Итоговый отчёт", "TOtchItog"},
            {"Отчёт о задолженности", "TOtchDolg"},
            {"Отчёт об ожидаемых возвратах", "TOtchOzid"},
            {"Отчёт о движении товаров", "TOtchDvig"},
            {"Отчёт о выполненных услугах", "TOtchUsl"},
            {"Отчёт о мат. залоге", "TOtchZal"},
            {"Отчёт о днях рождения", "TOtchDr"},
            {"Отчёт о популярности товаров", "TOtchPt"},
            {"Отчёт о популярности услуг", "TOtchPu"}};
        QStringList expected;
        for (const auto &[caption, window] : items) {
            QAction *a = m.MenuItems.value(caption);
            QVERIFY2(a && a->isEnabled(), qPrintable(caption));
            a->trigger();
            expected << window;
        }
        QCOMPARE(opened, expected);

        // "Перейти к заказу" on an archived order while the list hides archived orders and is searched by a name.
        m.clientEdit->setText("Иванов");
        m.findOrders();
        QVERIFY(!m.archivedCheck->isChecked());
        onReport = [&](QDialog *d) {
            auto *w = qobject_cast<TOtchDolg *>(d);
            if (!w || !w->data().locate("KOD", archived))
                return int(QDialog::Rejected);
            w->goToOrderButton->click();
            return w->result();
        };
        m.MenuItems.value("Отчёт о задолженности")->trigger();
        QVERIFY(m.archivedCheck->isChecked());
        QVERIFY(m.clientEdit->text().isEmpty());
        QCOMPARE(m.ordersGrid->currentKey().toInt(), archived);
        m.close();
    }

    // ---- menu openers, bad input, exports

    void openersResetTheirFilters()
    {
        // The order at 23:59 on the last day of May falls inside the default month, so the debt
        // report opens with one row and the summary with a count of 1. Each Execute opens its
        // window modally with reset filters, and the handler records them in call order. Expected
        // returns shows the clock's month, no barcode and overdue off; movement has its rental
        // range disabled and sold ticked; birthdays shows "Май"; goods popularity has hire chosen.
        addOrder(161, at(5, 31, 23, 59), ivanov, 100, 100);
        QStringList seen;
        ModalRunner::setHandler([&](QDialog *d) {
            if (auto *w = qobject_cast<TOtchOzid *>(d))
                seen << w->periodFrom->date().toString("dd.MM.yyyy") + "-" + w->periodTo->date().toString("dd.MM.yyyy")
                     << w->barcodeEdit->text() << QString::number(w->overdueCheck->isChecked());
            if (auto *w = qobject_cast<TOtchDvig *>(d))
                seen << QString::number(w->rentalFrom->isEnabled()) << QString::number(w->soldCheck->isChecked());
            if (auto *w = qobject_cast<TOtchDr *>(d))
                seen << w->monthCombo->currentText();
            if (auto *w = qobject_cast<TOtchDolg *>(d))
                seen << QString::number(w->data().rowCount()) << w->clientEdit->text();
            if (auto *w = qobject_cast<TOtchItog *>(d))
                seen << w->cell(1, 1);
            if (auto *w = qobject_cast<TOtchPt *>(d))
                seen << QString::number(w->rentRadio->isChecked());
            return int(QDialog::Rejected);
        });
        TOtchOzid::Execute(nullptr);
        TOtchDvig::Execute(nullptr);
        TOtchDr::Execute(nullptr);
        TOtchDolg::Execute(nullptr);
        TOtchItog::Execute(nullptr);
        TOtchPt::Execute(nullptr);
        QCOMPARE(seen, (QStringList{"01.05.2024-31.05.2024", "", "0", "0", "1", "Май", "1", "", "1", "1"}));
        QVERIFY(rec->entries.isEmpty());
    }

    // Each window is first formed with its defaults to show that find works. Its period end is
    // then set before the start, and find must fail with ReversedPeriodText as the only message.
    // The movement window's rental range, once enabled, is checked the same way.
    void reversedPeriodsAreRefused()
    {
        TOtchOzid ozid;
        TOtchDvig dvig;
        TOtchUsl usl;
        TOtchPt pt;
        TOtchPu pu;
        const QList<QPair<TReportWindow *, QDateEdit *>> windows = {
            {&ozid, ozid.periodTo}, {&dvig, dvig.periodTo}, {&usl, usl.periodTo}, {&pt, pt.periodTo},
            {&pu, pu.periodTo}};
        for (const auto &[w, to] : windows) {
            w->resetFilters();
            QVERIFY(w->find());
            to->setDate(QDate(2024, 4, 30));
            rec->clear();
            QVERIFY(!w->find());
            QCOMPARE(rec->texts(), QStringList{ReversedPeriodText()});
        }
        dvig.resetFilters();
        dvig.rentalCheck->setChecked(true);
        dvig.rentalTo->setDate(QDate(2024, 4, 1));
        rec->clear();
        QVERIFY(!dvig.find());
        QCOMPARE(rec->texts(), QStringList{ReversedPeriodText()});
    }

    // Each row names a report, its title, subtitle, headings and first data row, all built from
    // one order with a 600 payment and two tents on hire. Barcodes and articles such as "000123"
    // and "0777" keep their leading zeros, and dates read back as "yyyy-MM-dd hh:mm:ss". "4д. 6ч."
    // is the 4 days 6 hours 42 minutes from rental end to the clock. The debt row's balance is
    // -400.5, from 1000.5 less the 600 paid.
    void exports_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<QStringList>("firstRow");
        QTest::newRow("debts") << "dolg" << "Отчёт о задолженности" << ""
                               << QStringList{"№ заказа", "Дата", "Сумма заказа", "Оплачено", "Баланс", "Баланс залог",
                                              "Клиент", "Телефон"}
                               << QStringList{"171", "2024-05-03 00:00:00", "1000.5", "600", "-400.5", "0",
                                              "Иванов Иван", "8912%1"};
        QTest::newRow("expected returns: barcode as text")
            << "ozid" << "Отчёт об ожидаемых возвратах (с 01.05.2024 по 31.05.2024)" << ""
            << QStringList{"№ заказа", "Дата", "Штрих-код", "Товар", "Кол-во", "Аренда с", "Аренда по", "Просрочка",
                           "Клиент", "Телефон"}
            << QStringList{"171", "2024-05-03 00:00:00", "000123", "Палатка", "2", "2024-05-03 10:00:00",
                           "2024-05-10 09:00:00", "4д. 6ч.", "Иванов Иван", "8912%1"};
        QTest::newRow("goods movement: barcode as text")
            << "dvig" << "Отчёт о движении товаров (с 01.05.2024 по 31.05.2024)" << ""
            << QStringList{"№ заказа", "Дата", "Аренда с", "Аренда по", "Товар", "Кол-во", "Штрихкод", "Артикул",
                           "Сумма", "Состояние", "Клиент"}
            << QStringList{"171", "2024-05-03 00:00:00", "2024-05-03 10:00:00", "2024-05-10 09:00:00", "Палатка", "2",
                           "000123", "0777", "250.25", "Прокат", "Иванов Иван"};
        QTest::newRow("goods popularity") << "pt" << "Отчёт о популярности товаров" << "(с 01.05.2024 по 31.05.2024)"
                                          << QStringList{"Артикул", "Товар", "Кол-во", "Сумма"}
                                          << QStringList{"0777", "Палатка", "2", "250.25"};
        QTest::newRow("birthdays") << "dr" << "Отчёт о днях рождения за Май" << ""
                                   << QStringList{"Клиент", "День рождения", "Телефон", "Адрес", "E-Mail"}
                                   << QStringList{};
    }
    void exports()
    {
        QFETCH(QString, report);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QStringList, headings);
        QFETCH(QStringList, firstRow);
        const int order = addOrder(171, QDateTime(QDate(2024, 5, 3), QTime(0, 0)), ivanov, 1000.5, 400.5);
        addCash(order, ivanov, 1, 600);
        addLine(order, addGoods("Палатка", "000123", "0777"), 2, at(5, 3), at(5, 10, 9, 0), 2, 250.25);
        // The "8912%1" phone is completed with ivanov's key here.
        for (QString &cell : firstRow)
            cell = cell.arg(ivanov);
        // The windows are held through the base class, so one export path serves every report.
        std::unique_ptr<TReportWindow> w;
        if (report == "dolg")
            w = std::make_unique<TOtchDolg>();
        else if (report == "ozid")
            w = std::make_unique<TOtchOzid>();
        else if (report == "dvig")
            w = std::make_unique<TOtchDvig>();
        else if (report == "pt")
            w = std::make_unique<TOtchPt>();
        else
            w = std::make_unique<TOtchDr>();
        w->resetFilters();
        QVERIFY(w->find());
        const QJsonArray rows = exportOf([&] { w->exportButton->click(); });
        QVERIFY(rec->entries.isEmpty());
        // A workbook has 4 heading rows plus one row per data row.
        QCOMPARE(rows.size(), 4 + w->data().rowCount());
        QCOMPARE(texts(rows[1]).value(0), title);
        QCOMPARE(texts(rows[2]).value(0), subtitle);
        QCOMPARE(texts(rows[3]), headings);
        if (!firstRow.isEmpty())
            QCOMPARE(texts(rows[4]), firstRow);
        else
            QCOMPARE(w->data().rowCount(), 0); // May: nobody's birthday; title and headings only
    }

    // The export is written under the temporary folder, so pointing TMPDIR at a missing folder
    // makes writing fail. The window must then show "Ошибка создания отчёта!" and never ask the
    // desktop to open a file. TMPDIR is restored before the checks, so a failed check cannot leave
    // it changed for later tests.
    void exportToAFolderThatCannotBeWritten()
    {
        addOrder(181, at(5, 3), ivanov, 100, 100);
        TOtchDolg w;
        QVERIFY(w.find());
        const QByteArray saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", QByteArray("/nonexistent/velmora-reports"));
        bool opened = false;
        Desktop::setHandler([&](const QUrl &) { return opened = true; });
        w.exportButton->click();
        if (saved.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", saved);
        QVERIFY(!opened);
        QCOMPARE(rec->texts(), QStringList{"Ошибка создания отчёта!"});
    }

    // Walks every child widget of the nine windows and demands an accessible name from each line
    // edit, button, item view, combo box and date edit. Qt's own parts (object names starting with
    // qt_) are skipped, and so are widgets inside views, date edits and combo boxes. The debt
    // window's find button must be its default button, the one Enter presses.
    void accessibleControls()
    {
        TOtchDolg dolg;
        TOtchOzid ozid;
        TOtchDvig dvig;
        TOtchUsl usl;
        TOtchZal zal;
        TOtchDr dr;
        TOtchPt pt;
        TOtchPu pu;
        TOtchItog itog;
        for (QWidget *w : QList<QWidget *>{&dolg, &ozid, &dvig, &usl, &zal, &dr, &pt, &pu, &itog}) {
            for (QWidget *c : w->findChildren<QWidget *>()) {
                const bool control = qobject_cast<QLineEdit *>(c) || qobject_cast<QAbstractButton *>(c)
                                     || qobject_cast<QAbstractItemView *>(c) || qobject_cast<QComboBox *>(c)
                                     || qobject_cast<QDateEdit *>(c);
                if (!control || c->objectName().startsWith("qt_") || qobject_cast<QAbstractItemView *>(c->parentWidget())
                    || qobject_cast<QDateEdit *>(c->parentWidget()) || qobject_cast<QComboBox *>(c->parentWidget())
                    || qobject_cast<QAbstractItemView *>(c->parentWidget() ? c->parentWidget()->parentWidget() : nullptr))
                    continue;
                QVERIFY2(!c->accessibleName().isEmpty(),
                         qPrintable(QString(c->metaObject()->className()) + " in " + w->windowTitle()));
            }
        }
        QVERIFY(dolg.findButton->isDefault());
    }
};

// QTEST_MAIN creates the application and runs each private slot, wrapping each test in init and
// cleanup and running each _data row separately. The moc include is needed because the Q_OBJECT
// class lives in this .cpp.
QTEST_MAIN(TstReports)
#include "tst_reports.moc"
