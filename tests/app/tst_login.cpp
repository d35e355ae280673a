#include "core/session.h"
#include "app/logpas.h"
#include "app/main.h"
#include "core/passwords.h"
#include "data/usrlogin.h"
#include "recorder.h"
#include "testdb.h"
#include "ui/windowmemory.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// The login window against USR: exact comparison, first matching user, the password field's masking.
class TstLogin : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<TMain> m;

    void addUser(int kod, const QString &fio, const QString &lg, const QString &ps, int sk)
    {
        DM->exec("insert into USR (KOD, FIO, LG, PS, ZZ, SK, ZK) values (:K, :F, :L, :P, 0, :SK, 1)",
                 {{"K", kod}, {"F", fio}, {"L", lg}, {"P", passwords::hash(ps)}, {"SK", sk}});
    }

private slots:
    void initTestCase()
    {
        db = std::make_unique<TestDb>();
        addUser(50, "Оператор Один", "oper", "Secret", 1);
        addUser(60, "Оператор Два", "oper", "Secret", 2); // same login and password: the first by KOD wins
        addUser(70, "С пробелом", " space", "pw", 0);
        m = std::make_unique<TMain>(db->dir());
    }
    void cleanupTestCase()
    {
        m.reset();
        db.reset();
    }

    void credentials_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("fio"); // empty: refused
        QTest::newRow("admin") << "admin" << "brisk" << "Администратор";
        QTest::newRow("first of two equal users") << "oper" << "Secret" << "Оператор Один";
        QTest::newRow("password case") << "oper" << "secret" << "";
        QTest::newRow("login case") << "Oper" << "Secret" << "";
        QTest::newRow("leading blank kept") << " space" << "pw" << "С пробелом";
        QTest::newRow("leading blank missing") << "space" << "pw" << "";
        QTest::newRow("trailing blank in password") << "admin" << "brisk " << "";
        QTest::newRow("empty") << "" << "" << "";
    }
    void credentials()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, fio);
        MessageRecorder rec;
        m->GOOD = false;
        m->setWindowTitle("Вельмора");
        Session::setRights(TPRAVA{});
        WindowMemory::setUser(QString());
        TLogPas lp(m.get());
        lp.loginEdit->setText(login);
        lp.passwordEdit->setText(password);
        lp.loginButton->click();
        if (fio.isEmpty()) {
            QCOMPARE(rec.texts(), QStringList{"Неверный логин или пароль!"});
            QVERIFY(!m->GOOD);
            QCOMPARE(lp.result(), 0); // still open for another try
            QCOMPARE(WindowMemory::user(), QString()); // the windows before login
        } else {
            QVERIFY(rec.entries.isEmpty());
            QVERIFY(m->GOOD);
            QCOMPARE(m->windowTitle(), "Вельмора (" + fio + ")");
            QCOMPARE(lp.result(), int(QDialog::Accepted));
            QCOMPARE(WindowMemory::user(), login); // the user's own windows from now on
        }
    }

    // The prefetch runs while the password is checked, for a login that names a user; a refusal undoes it.
    void prefetchWhileChecking_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("prefetches");
        QTest::addColumn<int>("discards");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("right password") << "oper" << "Secret" << 1 << 0 << true;
        QTest::newRow("wrong password") << "oper" << "secret" << 1 << 1 << false;
        QTest::newRow("unknown login") << "nobody" << "Secret" << 0 << 0 << false;
    }
    void prefetchWhileChecking()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(int, prefetches);
        QFETCH(int, discards);
        QFETCH(bool, accepted);
        MessageRecorder rec;
        Session::clear();
        TLogPas lp(m.get());
        int prefetched = 0, discarded = 0;
        TPRAVA rightsWhilePrefetching;
        lp.prefetch = [&] {
            ++prefetched;
            rightsWhilePrefetching = Session::rights();
        };
        lp.discard = [&] { ++discarded; };
        lp.loginEdit->setText(login);
        lp.passwordEdit->setText(password);
        lp.loginButton->click();
        QCOMPARE(prefetched, prefetches);
        QCOMPARE(discarded, discards);
        QCOMPARE(lp.result() == QDialog::Accepted, accepted);
        QCOMPARE(rec.texts(), accepted ? QStringList() : QStringList{"Неверный логин или пароль!"});
        // No right is given before the check has passed (the user's SK and ZK are 1).
        QCOMPARE(rightsWhilePrefetching.SK + rightsWhilePrefetching.ZK, 0);
    }

    void rightsCopied()
    {
        MessageRecorder rec;
        TLogPas lp(m.get());
        lp.loginEdit->setText("oper");
        lp.passwordEdit->setText("Secret");
        lp.loginButton->click();
        QCOMPARE(Session::rights().SK, 1);
        QCOMPARE(Session::rights().ZK, 1);
        QCOMPARE(Session::rights().ZZ, 0);
        QVERIFY(Session::rights().ClientsView());
        QVERIFY(!Session::rights().ClientsChange());
        QVERIFY(!Session::rights().CashChange());
        QVERIFY(Session::rights().CashTabVisible());
        QVERIFY(!Session::rights().OrdersChange());
    }

    // A check already made is not made again while the stored hash and the password are the same; any other pair
    // is checked. A remembered outcome that contradicts the hash shows that no check was made.
    void checkedPasswordsReused_data()
    {
        QTest::addColumn<QString>("rememberedHashOf"); // "" : a hash no user has
        QTest::addColumn<QString>("rememberedPassword");
        QTest::addColumn<bool>("rememberedMatches");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("kod"); // 0: refused
        QTest::newRow("same hash and password: the remembered outcome") << "oper" << "Nonsense" << true << "Nonsense" << 50;
        QTest::newRow("same pair refused before") << "oper" << "Secret" << false << "Secret" << 60;
        QTest::newRow("another password: checked") << "oper" << "Nonsense" << true << "Secret" << 50;
        QTest::newRow("the hash changed since: checked") << "" << "Secret" << false << "Secret" << 50;
        QTest::newRow("nothing remembered, wrong") << "" << "x" << true << "wrong" << 0;
    }
    void checkedPasswordsReused()
    {
        QFETCH(QString, rememberedHashOf);
        QFETCH(QString, rememberedPassword);
        QFETCH(bool, rememberedMatches);
        QFETCH(QString, password);
        QFETCH(int, kod);
        const QVector<QVariantMap> users = usrlogin::candidates(*DM, "oper");
        QCOMPARE(users.size(), 2);
        usrlogin::CheckedPasswords checked;
        const QString hash = rememberedHashOf.isEmpty() ? passwords::hash("Secret") : users[0].value("PS").toString();
        checked.remember(hash, rememberedPassword, rememberedMatches);
        QCOMPARE(usrlogin::firstMatch(users, password, &checked).value("KOD").toInt(), kod);
        // What was checked now is remembered with its true outcome.
        if (!(rememberedHashOf == "oper" && rememberedPassword == password))
            QCOMPARE(checked.outcome(users[0].value("PS").toString(), password), std::optional<bool>(password == "Secret"));
    }

    // The probe of the default administrator fills the fields only when the password is still the default one; "Вход"
    // on them then logs in.
    void probeOfTheDefaultAdmin()
    {
        MessageRecorder rec;
        TLogPas changed(m.get());
        changed.ProbeDefaultAdmin("admin", "not-the-password");
        QCOMPARE(changed.loginEdit->text(), QString());
        QCOMPARE(changed.passwordEdit->text(), QString());
        TLogPas lp(m.get());
        lp.ProbeDefaultAdmin("admin", "brisk");
        QCOMPARE(lp.loginEdit->text(), QString("admin"));
        m->GOOD = false;
        lp.loginButton->click();
        QVERIFY(m->GOOD);
        QCOMPARE(Session::user().fio, QString("Администратор"));
        QVERIFY(rec.texts().isEmpty());
    }

    // The password is checked as it is typed, one check at a time, the last text typed last; "Вход" then finds
    // its check made. A window closed while a check runs waits for it.
    void passwordCheckedAsTyped()
    {
        MessageRecorder rec;
        const QVector<QVariantMap> users = usrlogin::candidates(*DM, "oper");
        const QString hash = users.first().value("PS").toString();
        {
            TLogPas lp(m.get());
            QTest::keyClicks(lp.loginEdit, "oper");
            QTest::keyClicks(lp.passwordEdit, "Secret");
            lp.waitForCheckAhead();
            QCoreApplication::processEvents(); // the text typed meanwhile is checked next
            lp.waitForCheckAhead();
            QCOMPARE(lp.checkedPasswords().outcome(hash, "Secret"), std::optional<bool>(true));
            m->GOOD = false;
            lp.loginButton->click();
            QVERIFY(m->GOOD);
            QCOMPARE(Session::user().fio, QString("Оператор Один"));
        }
        {
            TLogPas closed(m.get());
            QTest::keyClicks(closed.loginEdit, "oper");
            QTest::keyClicks(closed.passwordEdit, "x");
        }
        QVERIFY(rec.texts().isEmpty());
    }

    void passwordFieldMasking()
    {
        TLogPas lp(m.get());
        QCOMPARE(lp.loginEdit->maxLength(), 15);
        QCOMPARE(lp.passwordEdit->maxLength(), 15);
        QCOMPARE(lp.passwordEdit->echoMode(), QLineEdit::Password);
        lp.PrefillDefaultAdmin("admin", "brisk");
        QCOMPARE(lp.loginEdit->text(), QString("admin"));
        QCOMPARE(lp.passwordEdit->echoMode(), QLineEdit::Password);
        lp.passwordEdit->setEchoMode(QLineEdit::Normal);
        QTest::keyClick(lp.passwordEdit, Qt::Key_X);
        QCOMPARE(lp.passwordEdit->echoMode(), QLineEdit::Password); // a keystroke masks
        lp.passwordEdit->setEchoMode(QLineEdit::Normal);
        QTest::mouseClick(lp.passwordEdit, Qt::LeftButton);
        QCOMPARE(lp.passwordEdit->text(), QString()); // a click empties
        QCOMPARE(lp.passwordEdit->echoMode(), QLineEdit::Password);
    }

    void cancelAndKeys()
    {
        m->GOOD = true;
        TLogPas lp(m.get());
        QVERIFY(lp.loginButton->isDefault());
        lp.cancelButton->click();
        QVERIFY(!m->GOOD);
        QCOMPARE(lp.result(), int(QDialog::Rejected));
        TLogPas lp2(m.get());
        lp2.show();
        QTest::keyClick(&lp2, Qt::Key_Escape);
        QVERIFY(!lp2.isVisible());
        QCOMPARE(lp2.result(), int(QDialog::Rejected));
    }

    void databaseErrorKeepsWindowOpen()
    {
        MessageRecorder rec;
        TLogPas lp(m.get());
        db->disconnect();
        lp.loginEdit->setText("admin");
        lp.passwordEdit->setText("brisk");
        lp.loginButton->click();
        QCOMPARE(rec.entries.size(), 1);
        QCOMPARE(int(rec.entries.first().kind), int(Messages::Kind::Error));
        QVERIFY(lp.result() != QDialog::Accepted);
        db->reconnect();
    }
};

QTEST_MAIN(TstLogin)
#include "tst_login.moc"
