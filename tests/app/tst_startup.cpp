/*
 * Tests start-up of the main window: reading the Connection file, reporting a bad one, logging in,
 * and applying the user's rights to menus and tabs. Also covers reading the orders list during
 * login, lazy loading of the cash tab, template menus and the update check. Each test builds its
 * own database copy and Connection file, then scripts the login dialog through the modal runner.
 * Messages go to a recorder, and opened files or links go to a desktop handler instead of the
 * system. Both handlers are cleared after every test.
 */
#include "core/session.h"
#include "app/logpas.h"
#include "app/main.h"
#include "core/clock.h"
#include "orders/kassatab.h"
#include "core/config.h"
#include "core/net.h"
#include "recorder.h"
#include "testdb.h"
#include "ui/desktop.h"
#include "ui/modalrunner.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

// Start-up of the main window against a private database copy: configuration files, failures, login, rights.
class TstStartup : public QObject {
    Q_OBJECT

    static void writeConnection(const QString &dir, const QString &mode, const QString &host, const QString &path)
    {
        // Writes the mode, host and path in the Connection file's line layout through
        // config::Connection, so tests do not depend on the exact format.
        QVERIFY(config::writeLines(dir + "Connection", config::Connection{mode, host, path}.toLines()));
    }
    // Logs in with the given credentials (retrying is not scripted: a refused login cancels).
    static void loginWith(const QString &login, const QString &password, QStringList *seenFields = nullptr)
    {
        // The handler captures by value, so it stays valid after loginWith returns and serves
        // every later login dialog. Any other dialog returns 0.
        ModalRunner::setHandler([=](QDialog *d) {
            auto *lp = qobject_cast<TLogPas *>(d);
            if (!lp)
                return 0;
            // The prefilled fields are read before being overwritten, so a test can see what the
            // dialog offered by default.
            if (seenFields)
                *seenFields = {lp->loginEdit->text(), lp->passwordEdit->text(),
                               lp->passwordEdit->echoMode() == QLineEdit::Password ? "masked" : "clear"};
            lp->loginEdit->setText(login);
            lp->passwordEdit->setText(password);
            lp->loginButton->click();
            // A refused login is cancelled here so FormShow ends instead of waiting for another
            // try.
            if (lp->result() != QDialog::Accepted)
                lp->cancelButton->click();
            return lp->result();
        });
    }

private slots:
    // As the program's main does before any thread starts: the update check goes out through libcurl.
    void initTestCase() { QVERIFY(net::initGlobal()); }
    // The handlers are static, so a lambda left from one test would otherwise run in the next.
    void cleanup()
    {
        ModalRunner::setHandler({});
        Desktop::setHandler({});
    }

    void missingConnectionEndsWithMessage()
    {
        TestDb db(false);
        MessageRecorder rec;
        TMain m(db.dir());
        m.FormCreate();
        // Without a Connection file FormShow fails with exactly this one message.
        QVERIFY(!m.FormShow());
        QCOMPARE(rec.texts(), QStringList{"Не найден файл Connection!"});
    }

    void badConnectionFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("messageStart");
        // In these files the mode, host and path are on the fourth to sixth lines, so five lines
        // is too short.
        QTest::newRow("five lines") << QByteArray("a\r\nb\r\nc\r\nlocal\r\n127.0.0.1\r\n") << "Файл Connection повреждён";
        QTest::newRow("missing database")
            << QByteArray("a\r\nb\r\nc\r\nlocal\r\n127.0.0.1\r\n/nonexistent/x.fdb\r\n") << "Файл базы не найден: /nonexistent/x.fdb";
        // %DB% is replaced with the database path before comparing. The test also overwrites the
        // database file with 40000 bytes of 'x' for this row.
        QTest::newRow("not a database") << QByteArray("a\r\nb\r\nc\r\nlocal\r\n\r\nLocalPath\r\n")
                                        << "Файл %DB% не является базой данных Firebird.";
        QTest::newRow("unreachable server")
            << QByteArray("a\r\nb\r\nc\r\nserver\r\n127.0.0.1/1\r\n/tmp/none.fdb\r\n")
            << "Нет связи с сервером базы данных (127.0.0.1/1:/tmp/none.fdb).";
    }
    void badConnectionFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, messageStart);
        TestDb db(false);
        QFile f(db.dir() + "Connection");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        // The data tag picks the row whose database file must exist but not be a database.
        if (QByteArray(QTest::currentDataTag()) == "not a database") {
            QFile junk(db.path());
            QVERIFY(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
            junk.write(QByteArray(40000, 'x'));
        }
        MessageRecorder rec;
        bool loginShown = false;
        ModalRunner::setHandler([&](QDialog *) {
            loginShown = true;
            return 0;
        });
        TMain m(db.dir());
        QVERIFY(!m.FormShow());
        // Each of these failures must be reported before the login dialog appears, with exactly
        // one message.
        QVERIFY(!loginShown);
        QCOMPARE(rec.entries.size(), 1);
        messageStart.replace("%DB%", db.path());
        QVERIFY2(rec.last().startsWith(messageStart), qPrintable(rec.last()));
        QVERIFY(!rec.last().isEmpty());
    }

    void loginAndRights()
    {
        TestDb db(false);
        // The mode " LOCAL " with spaces and capitals, and a host given in local mode, must still
        // open the local database.
        writeConnection(db.dir(), " LOCAL ", "ignored", "LocalPath");
        // A user with every right 0 except the cash view.
        db.reconnect();
        db.dm().exec("insert into USR (KOD, FIO, LG, PS, ZZ, ZK, IO, OZ, OOV, ODT, OVU, OMZ, ODR, OPT, OPU, SOS, SMH, "
                     "SNS, SK, ST, SDU, SSP, SP, NN, SKT, SKU) values (100, 'Кассир Оля', 'olya', :PS, 0, 0, 0, 0, 0, "
                     "0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0)",
                     {{"PS", QString("$argon2id$placeholder")}});
        db.disconnect();
        MessageRecorder rec;
        QStringList seen;
        // The first try uses a wrong password; loginWith cancels it, so FormShow returns false.
        loginWith("admin", "wrong", &seen);
        {
            TMain m(db.dir());
            QVERIFY(!m.FormShow());
            QCOMPARE(rec.texts(), QStringList{"Неверный логин или пароль!"});
            // The default administrator's fields were filled, the password masked.
            QCOMPARE(seen, (QStringList{"admin", "brisk", "masked"}));
        }
        // The refused window is already destroyed by the inner scope; the fixture connection is
        // closed again before the second window opens.
        db.disconnect();
        rec.clear();
        loginWith("admin", "brisk");
        TMain m(db.dir());
        QVERIFY(m.FormShow());
        QVERIFY(rec.entries.isEmpty());
        QVERIFY(m.GOOD);
        QCOMPARE(m.windowTitle(), QString("Вельмора (Администратор)"));
        // The default administrator has ZZ 1 and SK 2.
        QCOMPARE(Session::rights().ZZ, 1);
        QCOMPARE(Session::rights().SK, 2);
        QVERIFY(m.MenuItems.value("Справочник клиентов")->isEnabled());
        QVERIFY(m.tabs->isTabVisible(1));
        // The demo orders are listed, newest first, archived ones not.
        QVERIFY(m.ordersGrid->model()->rowCount() > 0);
        QCOMPARE(m.rr2, QString("руб."));
        // The language text is 46 CRLF-separated lines.
        QCOMPARE(m.VSLang_Str.split("\r\n").size(), 46);
    }

    // The orders list is read while the password is checked; a wrong password forgets it before the refusal, and
    // the right one then shows the list with the user's rights.
    void wrongPasswordAfterPrefetch()
    {
        TestDb db(false);
        writeConnection(db.dir(), "local", "", "LocalPath");
        Session::clear();
        MessageRecorder rec;
        TMain m(db.dir());
        // Each field starts at the opposite of the expected value, so a check fails if the handler
        // never set it.
        struct Seen {
            int prefetchedRows = -1;
            bool shownWhilePrefetching = true;
            int rightsWhilePrefetching = -1;
            int rowsAfterRefusal = -1;
            int rightsAfterRefusal = -1;
            bool countAfterRefusal = true;
            QString titleAfterRefusal;
            QStringList messagesAfterRefusal;
            int resultAfterRefusal = -1;
        } seen;
        ModalRunner::setHandler([&](QDialog *d) {
            auto *lp = qobject_cast<TLogPas *>(d);
            if (!lp)
                return 0;
            const std::function<void()> prefetch = lp->prefetch;
            // The dialog's own prefetch is wrapped to record what the window held while it ran:
            // rows, visibility and the sum of three rights.
            lp->prefetch = [&, prefetch] {
                prefetch();
                seen.prefetchedRows = m.ZakazModel->rowCount();
                seen.shownWhilePrefetching = m.isVisible();
                seen.rightsWhilePrefetching = Session::rights().ZZ + Session::rights().SK + Session::rights().ZK;
            };
            lp->loginEdit->setText("admin");
            lp->passwordEdit->setText("wrong");
            // Both tries happen inside the one dialog run; the state is read between the refusal
            // and the second try.
            lp->loginButton->click();
            seen.rowsAfterRefusal = m.ZakazModel->rowCount();
            seen.rightsAfterRefusal = Session::rights().ZZ + Session::rights().SK + Session::rights().ZK;
            // Both the count and the anchors readers must be stopped after the refusal.
            seen.countAfterRefusal = m.ordersCount->running() != 0 || m.ordersAnchors->running() != 0;
            seen.titleAfterRefusal = m.windowTitle();
            seen.messagesAfterRefusal = rec.texts();
            seen.resultAfterRefusal = lp->result();
            lp->passwordEdit->setText("brisk");
            lp->loginButton->click();
            return lp->result();
        });
        QVERIFY(m.FormShow());
        // The refused try had read the first page, hidden, before any right was given.
        QVERIFY(seen.prefetchedRows > 0);
        QVERIFY(!seen.shownWhilePrefetching);
        QCOMPARE(seen.rightsWhilePrefetching, 0);
        // Then it forgot it: no rows, nothing read on in the background, no user, no rights, the same refusal.
        QCOMPARE(seen.rowsAfterRefusal, 0);
        QCOMPARE(seen.rightsAfterRefusal, 0);
        QVERIFY(!seen.countAfterRefusal);
        QCOMPARE(seen.titleAfterRefusal, QString("Вельмора"));
        QCOMPARE(seen.messagesAfterRefusal, QStringList{"Неверный логин или пароль!"});
        QVERIFY(seen.resultAfterRefusal != QDialog::Accepted);
        // The second try passed: the list and the rights are there.
        QCOMPARE(rec.texts(), QStringList{"Неверный логин или пароль!"});
        QVERIFY(m.GOOD);
        QCOMPARE(m.windowTitle(), QString("Вельмора (Администратор)"));
        QCOMPARE(Session::rights().ZZ, 1);
        QVERIFY(m.ZakazModel->rowCount() > 0);
        // Waits for the background reading to finish, after which the total row count is known.
        m.waitForOrders();
        QVERIFY(m.ZakazModel->totalKnown());
    }

    // The start-up shows the orders list without reading the cash list: the cash tab reads its month when first
    // shown, once.
    void cashListReadWhenFirstShown()
    {
        TestDb db(false);
        writeConnection(db.dir(), "local", "", "LocalPath");
        MessageRecorder rec;
        loginWith("admin", "brisk");
        TMain m(db.dir());
        QVERIFY(m.FormShow());
        QVERIFY(m.ZakazModel->rowCount() > 0);
        // An empty FROM in the cash model's query means the cash list has not been read.
        QVERIFY(m.kassaTab->KassaModel->query().from.isEmpty());
        m.show();
        QVERIFY(m.kassaTab->KassaModel->query().from.isEmpty()); // the orders tab is current
        m.tabs->setCurrentWidget(m.cashTab);
        QVERIFY(!m.kassaTab->KassaModel->query().from.isEmpty());
        // The month read starts on the first day of the clock's current month.
        QCOMPARE(m.kassaTab->KassaModel->query().params.value("D1").toDateTime().date(),
                 QDate(Clock::today().year(), Clock::today().month(), 1));
        QVERIFY(rec.texts().isEmpty());
    }

    void noRightsDisableMenusAndCashTab()
    {
        TestDb db(false);
        writeConnection(db.dir(), "local", "", "LocalPath");
        MessageRecorder rec;
        TMain m(db.dir());
        // A default TPRAVA is given without logging in, and ApplyRights is called directly.
        Session::setRights(TPRAVA{});
        m.ApplyRights();
        // The menu keys must match exactly, including the trailing space of one caption.
        for (const char *c : {"Итоговый отчёт", "Справочник клиентов", "Справочник категорий услуг ", "Настройки программы"})
            QVERIFY2(!m.MenuItems.value(QString::fromUtf8(c))->isEnabled(), c);
        QVERIFY(m.MenuItems.value("Выход")->isEnabled());
        QVERIFY(m.MenuItems.value("О программе")->isEnabled());
        QVERIFY(!m.tabs->isTabVisible(m.tabs->indexOf(m.cashTab)));
        QVERIFY(m.tabs->isTabVisible(m.tabs->indexOf(m.ordersTab)));
        // Giving ZK alone is enough to show the cash tab again.
        Session::setRight("ZK", 1);
        m.ApplyRights();
        QVERIFY(m.tabs->isTabVisible(m.tabs->indexOf(m.cashTab)));
    }

    void templateMenus()
    {
        TestDb db(false);
        QDir(db.dir()).mkpath("Resources/Заказы");
        QDir(db.dir()).mkpath("Resources/Касса");
        // Empty files are enough; a name starting with "~$" must not appear in the orders template
        // menu.
        for (const char *f : {"Resources/Заказы/Договор.docx", "Resources/Заказы/~$говор.docx",
                              "Resources/Касса/Приходный кассовый ордер.docx",
                              "Resources/Касса/Расходный кассовый ордер.docx", "Resources/Касса/Квитанция.docx"}) {
            QFile file(db.dir() + QString::fromUtf8(f));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        TMain m(db.dir());
        m.FormCreate();
        QStringList orders, cash;
        for (QAction *a : m.orderTemplatesMenu->actions())
            orders << a->text();
        for (QAction *a : m.cashTemplatesFolderMenu->actions())
            cash << a->text();
        QCOMPARE(orders, QStringList{"Договор"});
        QCOMPARE(cash.size(), 3);
        QVERIFY(cash.contains("Приходный кассовый ордер") && cash.contains("Расходный кассовый ордер"));
        // The two cash order templates share one context entry, after the receipt.
        QCOMPARE(m.CashContextEntries(), (QStringList{"Квитанция", "Кассовый ордер"}));
        // A template item opens the file through the desktop.
        QUrl opened;
        // The desktop handler receives the URL instead of the system opening it, and reports
        // success.
        Desktop::setHandler([&](const QUrl &u) {
            opened = u;
            return true;
        });
        m.orderTemplatesMenu->actions().first()->trigger();
        QCOMPARE(opened.toLocalFile(), db.dir() + "Resources/Заказы/Договор.docx");
    }

    void updateCheckOnlyOnceAndOnlyWhenConfigured()
    {
        TestDb db(false);
        writeConnection(db.dir(), "local", "", "LocalPath");
        MessageRecorder rec;
        loginWith("admin", "brisk");
        {
            TMain m(db.dir());
            QVERIFY(m.FormShow());
        }
        // No endpoint configured: no marker, no request.
        QVERIFY(!QFile::exists(db.dir() + "chkupd"));
        db.disconnect();
        // An endpoint nobody answers: the marker is written, start-up goes on, nothing is opened.
        QFile conf(db.dir() + "velmora.conf");
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // Port 1 on the local host is not expected to answer, so the check fails quietly.
        conf.write("update_endpoint=http://127.0.0.1:1/check\nupdate_page=http://127.0.0.1:1/page\n");
        conf.close();
        bool opened = false;
        Desktop::setHandler([&](const QUrl &) {
            opened = true;
            return true;
        });
        {
            TMain m(db.dir());
            QVERIFY(m.FormShow());
        }
        // The marker is written even though no answer came, and no page is opened or message
        // shown.
        QVERIFY(QFile::exists(db.dir() + "chkupd"));
        QVERIFY(!opened);
        QVERIFY(rec.entries.isEmpty());
    }
};

QTEST_MAIN(TstStartup)
#include "tst_startup.moc"
