/*
 * Tests the letter window TSendMes and the settings window's test letter against an SMTP test
 * server on loopback, with a fresh test database for each test. init builds the database, the
 * message recorder and a temporary program directory, then seeds the company row and one letter
 * template. cleanup tears them down again. Dialogs opened modally are answered through
 * ModalRunner's handler, which inspects the dialog, may click in it and returns the result the
 * opener sees. Messages shown to the user are captured by MessageRecorder and checked by how the
 * last one begins. mailbox must run before a window sends, since it stores the server's port and
 * the sealed password in the settings row.
 */
#include "admin/pis.h"
#include "app/logpas.h"
#include "app/main.h"
#include "catalogues/klient.h"
#include "core/config.h"
#include "core/numbers.h"
#include "ui/datagrid.h"
#include "admin/sett.h"
#include "core/net.h"
#include "core/secrets.h"
#include "core/session.h"
#include "mail/sendmes.h"
#include "recorder.h"
#include "smtpserver.h"
#include "testdb.h"
#include "ui/modalrunner.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

// The letter window "Письмо": filling from a template, and sending through the settings' mailbox to a real SMTP
// server on loopback; the test letter of the settings window.
class TstSendMes : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    // Collects every message the code under test shows; tests check the number of entries and the
    // beginning of the last one.
    std::unique_ptr<MessageRecorder> rec;
    // Becomes the session's program directory, so the key file that seals the mailbox password
    // lives here and disappears with the test.
    std::unique_ptr<QTemporaryDir> programDir;

    void mailbox(int port, const QString &password)
    {
        const QString sealed = *secrets::seal(password, Session::programDir());
        DM->runUnit([&] {
            DM->exec("update NASTR set HOST='127.0.0.1', PORT=:P, MLG='prokat@example.ru', MPS=:S where KOD=1",
                     {{"P", port}, {"S", sealed}});
        });
    }
    // The client name carries the text "#MainTel#", and pickTemplate expects it to survive filling
    // unchanged, so text taken from the client is not substituted again.
    static letters::Values client()
    {
        letters::Values v;
        v.ClientName = "Шутник #MainTel#";
        v.SpisTovar = "Платье (с 01.02.26 10:00 по 02.02.26 10:00)\n";
        v.ZakazDeb = "150 руб.";
        return v;
    }

private slots:
    // As the program's main does before any thread starts: the letters go out through libcurl.
    void initTestCase() { QVERIFY(net::initGlobal()); }
    // Each test starts from a new database and recorder; the company data and the single template
    // seeded here are what prepare and pickTemplate compare against.
    void init()
    {
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
        rec = std::make_unique<MessageRecorder>();
        programDir = std::make_unique<QTemporaryDir>();
        Session::setProgramDir(programDir->path() + '/');
        // The template's placeholders are written in mixed case (#clientname#, #ZAKAZDEB#,
        // #SpisTovar#), yet the expected texts show every one replaced, so matching ignores case.
        DM->runUnit([] {
            DM->exec("update MDAT set NAIM='Вельмора', FAKADR='ул. Мира, 1', TEL='123-45', FAKS='123-46' where KOD=1");
            DM->exec("delete from PIS");
            DM->exec("delete from VIDPIS");
            DM->exec("insert into VIDPIS (KOD, VID) values (1, 'Долги')");
            DM->exec("insert into PIS (KOD, KODVID, TEMA, PISMO) values (1, 1, 'Долг', "
                     "'#clientname#, ваш долг #ZAKAZDEB#. Товары:\n#SpisTovar#\n#MainName#, #MainTel#')");
        });
    }
    // The handler is cleared first because the lambdas set in tests capture locals by reference
    // that no longer exist once the test function returns.
    void cleanup()
    {
        ModalRunner::setHandler({});
        rec.reset();
        Session::clear();
        db.reset();
    }

    // A subject typed earlier is cleared by Prepare, and the company's name, address, phone and
    // fax come from the MDAT row seeded in init.
    void prepare()
    {
        TSendMes w;
        w.subjectEdit->setText("старая тема");
        w.Prepare(client(), "client@example.ru");
        QCOMPARE(w.windowTitle(), QString("Письмо"));
        QCOMPARE(w.recipientEdit->text(), QString("client@example.ru"));
        QCOMPARE(w.subjectEdit->text(), QString());
        QCOMPARE(w.MainName, QString("Вельмора"));
        QCOMPARE(w.MainAddress, QString("ул. Мира, 1"));
        QCOMPARE(w.MainTel, QString("123-45"));
        QCOMPARE(w.MainFax, QString("123-46"));
        QCOMPARE(w.templateButton->toolTip(), QString("Изменить"));
        QCOMPARE(w.recipientEdit->maxLength(), 100);
    }

    // "..." opens the templates in pick mode; the pick fills subject and text. An opener without goods or debt
    // (the birthdays report) leaves those placeholders empty.
    void pickTemplate_data()
    {
        QTest::addColumn<bool>("withOrder");
        QTest::addColumn<QString>("text");
        // The debt "150 руб." meets the template's own full stop, giving "руб..". SpisTovar ends
        // in a newline and the template adds another, so an empty line comes before the company
        // name.
        QTest::newRow("orders tab") << true
                                    << "Шутник #MainTel#, ваш долг 150 руб.. Товары:\nПлатье (с 01.02.26 10:00 по "
                                       "02.02.26 10:00)\n\nВельмора, 123-45";
        // With no goods and no debt the placeholders become empty: "долг ." and two newlines in a
        // row.
        QTest::newRow("birthdays report") << false << "Шутник #MainTel#, ваш долг . Товары:\n\nВельмора, 123-45";
    }
    void pickTemplate()
    {
        QFETCH(bool, withOrder);
        QFETCH(QString, text);
        letters::Values v = client();
        if (!withOrder)
            v.SpisTovar = v.ZakazDeb = QString();
        TSendMes w;
        w.Prepare(v, "client@example.ru");
        QString mode;
        bool pickShown = false;
        // Only the TPis dialog is answered: the handler records its mode and whether the pick bar
        // shows, clicks the choose button and returns the dialog's own result. Any other dialog is
        // rejected.
        ModalRunner::setHandler([&](QDialog *d) {
            auto *p = qobject_cast<TPis *>(d);
            if (!p)
                return int(QDialog::Rejected);
            mode = p->From_Mod;
            pickShown = !p->pickBar->isHidden();
            p->chooseButton->click();
            return p->result();
        });
        // Right level 1 on SSP is set before the click, so picking a template needs no higher
        // level than viewing.
        Session::setRight("SSP", 1); // looking is enough to pick
        w.templateButton->click();
        QCOMPARE(mode, QString("SendMes"));
        QVERIFY(pickShown);
        QCOMPARE(w.subjectEdit->text(), QString("Долг"));
        QCOMPARE(w.textEdit->toPlainText(), text);
        // A successful pick shows no message at all.
        QVERIFY(rec->entries.isEmpty());
    }

    // "Отправить": the letter goes out through the settings' mailbox; the window stays open either way.
    void send_data()
    {
        QTest::addColumn<QString>("password");  // the mailbox password stored (sealed)
        QTest::addColumn<QString>("recipient");
        QTest::addColumn<QString>("message");   // the message begins so
        QTest::addColumn<bool>("delivered");
        QTest::newRow("sent") << "secret" << "  client@example.ru " << "Успешная отправка" << true;
        QTest::newRow("login refused") << "wrong" << "client@example.ru" << "Ошибка:  Auth:" << false;
        QTest::newRow("recipient refused") << "secret" << "refuse@example.ru" << "Ошибка:  SMTP:" << false;
        QTest::newRow("recipient without @") << "secret" << "client.example.ru" << "Ошибка:  Address:" << false;
    }
    void send()
    {
        QFETCH(QString, password);
        QFETCH(QString, recipient);
        QFETCH(QString, message);
        QFETCH(bool, delivered);
        SmtpTestServer server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        mailbox(server.port(), password);
        TSendMes w;
        // The window trusts the test server's certificate authority file, so the connection to the
        // loopback server can be verified.
        w.options.caFile = server.caFile();
        w.Prepare(client(), recipient);
        w.subjectEdit->setText("Напоминание");
        w.textEdit->setPlainText("Здравствуйте!\nВерните платье.");
        w.sendButton->click();
        QCOMPARE(rec->entries.size(), 1);
        QVERIFY2(rec->last().startsWith(message), qPrintable(rec->last()));
        // A refused login, a refused recipient or an address without "@" leaves the server with no
        // letter, while the recorder still holds exactly one message.
        QCOMPARE(server.letters().size(), delivered ? 1 : 0);
        if (delivered) {
            const QJsonObject m = server.letters().first();
            QCOMPARE(m["rcpt_tos"][0].toString(), QString("client@example.ru"));
            QCOMPARE(m["from_address"].toString(), QString("prokat@example.ru"));
            QCOMPARE(m["subject"].toString(), QString("Напоминание"));
            // The line break typed in the plain text arrives as CRLF in the letter's body.
            QCOMPARE(m["body"].toString(), QString("Здравствуйте!\r\nВерните платье."));
        }
        // The window keeps the text after sending, whether or not the letter went out.
        QCOMPARE(w.textEdit->toPlainText(), QString("Здравствуйте!\nВерните платье.")); // kept for another try
    }

    // A password sealed under another key file cannot be used: a clear message, nothing is sent.
    void passwordUnreadable()
    {
        SmtpTestServer server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        mailbox(server.port(), "secret");
        // Removing the key file after sealing leaves the stored password unreadable; remove must
        // succeed, which shows that sealing created the file.
        QVERIFY(QFile::remove(Session::programDir() + secrets::KeyFileName));
        TSendMes w;
        w.options.caFile = server.caFile();
        w.Prepare(client(), "client@example.ru");
        w.sendButton->click();
        QCOMPARE(rec->entries.size(), 1);
        QVERIFY2(rec->last().startsWith("Ошибка: Нет файла ключа"), qPrintable(rec->last()));
        // No login reached the server, so the failure is found before any connection is made.
        QVERIFY(server.logins().isEmpty());
    }

    // A key file others can read: one warning when the key is read for sending; the password is still read.
    void looseKeyWarned()
    {
        // No server runs here; port 25 is only stored, and the test calls MailboxLetter directly
        // and checks the letter it returns.
        mailbox(25, "secret");
        // Adding ReadOther makes the key file readable by others, which triggers the single
        // warning that suggests "chmod 600".
        QVERIFY(QFile::setPermissions(Session::programDir() + secrets::KeyFileName,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        QString error;
        const smtp::Letter letter = MailboxLetter(&error);
        QCOMPARE(error, QString());
        QCOMPARE(letter.password, QString("secret"));
        QCOMPARE(rec->entries.size(), 1);
        QCOMPARE(rec->entries[0].kind, Messages::Kind::Warning);
        QVERIFY2(rec->last().contains("chmod 600"), qPrintable(rec->last()));
    }

    // "Тестовое письмо" with the values as typed; an empty password field uses the stored password.
    void testLetter_data()
    {
        QTest::addColumn<QString>("typedPassword");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("delivered");
        // An empty typed password falls back to the stored "secret" and still delivers; a wrong
        // typed password is refused at login.
        QTest::newRow("stored password") << "" << "Успешная отправка" << true;
        QTest::newRow("typed password") << "secret" << "Успешная отправка" << true;
        QTest::newRow("typed wrong password") << "bad" << "Ошибка:  Auth:" << false;
    }
    void testLetter()
    {
        QFETCH(QString, typedPassword);
        QFETCH(QString, message);
        QFETCH(bool, delivered);
        SmtpTestServer server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        // Port 1 is stored on purpose: the letter can reach the server only through the port typed
        // in portEdit.
        mailbox(1, "secret"); // the stored port is not used: the typed one is
        TSett s;
        s.caFile = server.caFile();
        s.Load(config::CurrencyWords{}, QString());
        s.portEdit->setText(QString::number(server.port()));
        s.mailPasswordEdit->setText(typedPassword);
        s.testAddressEdit->setText(" admin@example.ru ");
        s.testLetterButton->click();
        QCOMPARE(rec->entries.size(), 1);
        QVERIFY2(rec->last().startsWith(message), qPrintable(rec->last()));
        QCOMPARE(server.letters().size(), delivered ? 1 : 0);
        if (delivered) {
            const QJsonObject m = server.letters().first();
            QCOMPARE(m["subject"].toString(), QString("Test"));
            QCOMPARE(m["body"].toString(), QString("Test message"));
            QCOMPARE(m["rcpt_tos"][0].toString(), QString("admin@example.ru"));
        }
    }

    // The openers: the clients catalogue (the current client) and the orders tab (the order under the cursor,
    // with its own goods lines).
    void clientsOpener()
    {
        // The handler copies the client name and recipient from the letter window and rejects it,
        // so no letter is sent. Row 1 is chosen rather than row 0 so that the values must come
        // from the current row.
        TKlient list;
        QVERIFY(list.findClients());
        QVERIFY(list.KlientModel->rowCount() > 1);
        list.clientsGrid->setCurrentRow(1);
        QString client, recipient;
        ModalRunner::setHandler([&](QDialog *d) {
            if (auto *w = qobject_cast<TSendMes *>(d)) {
                client = w->ClientName;
                recipient = w->recipientEdit->text();
            }
            return int(QDialog::Rejected);
        });
        list.letterButton->click();
        QCOMPARE(client, list.KlientModel->value(1, "NAME").toString());
        QCOMPARE(recipient, list.KlientModel->value(1, "EMAIL").toString());
    }

    // Closes the test database and writes a local Connection file in its directory, so that TMain
    // opens the database on its own; the login dialog is accepted with its default values.
    void ordersTabOpener()
    {
        db->disconnect();
        QVERIFY(config::writeLines(db->dir() + "Connection", config::Connection{"local", "", "LocalPath"}.toLines()));
        ModalRunner::setHandler([](QDialog *d) {
            auto *lp = qobject_cast<TLogPas *>(d);
            if (!lp)
                return int(QDialog::Rejected);
            lp->loginButton->click();
            return lp->result();
        });
        TMain m(db->dir());
        QVERIFY(m.FormShow());
        QVERIFY(m.ZakazModel->rowCount() > 1);
        QStringList seen;
        // Rows 0 and 1 are both opened so that the final check can show that each letter comes
        // from its own order.
        for (int row : {0, 1}) {
            m.ordersGrid->selectRow(row);
            QCOMPARE(m.ordersGrid->currentIndex().row(), row);
            // The expected values are read straight from ZAKAZ, KLIENT and ZAKTOV by the order's
            // key, without using the window.
            const int kod = m.ordersGrid->currentValue("KOD").toInt();
            // What the letter must say, read here on its own.
            const auto order = DM->select("select k.NAME, k.EMAIL, z.SUMOST from ZAKAZ z join KLIENT k on "
                                          "k.KOD=z.KLKOD where z.KOD=:K", {{"K", kod}});
            QString goods;
            // Goods lines are ordered by line key, dates are formatted as dd.MM.yy hh:mm, and each
            // line ends in a newline, matching what the window builds.
            for (const auto &l : DM->select("select t.NAZV, l.PEROT, l.PERDO from ZAKTOV l join TOV t on "
                                            "t.KOD=l.KODTOV where l.KODZAK=:K order by l.KOD", {{"K", kod}}))
                goods += l[0].toString() + " (с " + l[1].toDateTime().toString("dd.MM.yy hh:mm") + " по "
                         + l[2].toDateTime().toString("dd.MM.yy hh:mm") + ")\n";
            TSendMes *shown = nullptr;
            letters::Values got;
            QString recipient;
            // Replaces the login handler; it records the letter window's values and rejects the
            // window so nothing is sent.
            ModalRunner::setHandler([&](QDialog *d) {
                if ((shown = qobject_cast<TSendMes *>(d))) {
                    got = shown->values();
                    recipient = shown->recipientEdit->text();
                }
                return int(QDialog::Rejected);
            });
            m.letterButton->click();
            QVERIFY(shown);
            QCOMPARE(got.ClientName, order[0][0].toString());
            QCOMPARE(recipient, order[0][1].toString());
            // The debt text is the order's SUMOST formatted by numbers::moneyText, followed by "
            // руб.".
            QCOMPARE(got.ZakazDeb, numbers::moneyText(order[0][2]) + " руб.");
            QCOMPARE(got.SpisTovar, goods);
            seen << got.SpisTovar;
        }
        // The two goods lists must differ unless both orders have no goods.
        QVERIFY(seen[0] != seen[1] || seen[0].isEmpty());
    }
};

QTEST_MAIN(TstSendMes)
#include "tst_sendmes.moc"
