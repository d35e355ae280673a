/*
 * Each test starts the main window on a fresh test database in local mode, logged in as the
 * default administrator by a ModalRunner handler that clicks the login button. The tests then
 * trigger main menu actions found by their text in MenuItems. The window each action opens is
 * intercepted as it would be shown modally: the test either records its class or fills and saves
 * it. The effects are then read back from the main window's fields and from the files in the
 * database folder.
 */
#include "admin/osnsved.h"
#include "admin/pis.h"
#include "admin/sett.h"
#include "admin/usr.h"
#include "app/logpas.h"
#include "app/main.h"
#include "core/config.h"
#include "recorder.h"
#include "testdb.h"
#include "ui/modalrunner.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

// The main menu opens the users, settings, company details and letter templates windows; the settings window
// drives the main window's refresh controls and hands the saved currency words back to it.
class TstMenus : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<MessageRecorder> rec;
    std::unique_ptr<TMain> m;

private slots:
    void init()
    {
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
        db->disconnect();
        // The Connection file is written before TMain is built, so the main window starts in local
        // mode; that is why the refresh controls begin hidden.
        QVERIFY(config::writeLines(db->dir() + "Connection", config::Connection{"local", "", "LocalPath"}.toLines()));
        rec = std::make_unique<MessageRecorder>();
        // This handler answers only the login window; any other dialog is rejected, so no test
        // window is left open.
        ModalRunner::setHandler([](QDialog *d) {
            auto *lp = qobject_cast<TLogPas *>(d);
            if (!lp)
                return int(QDialog::Rejected);
            lp->loginButton->click(); // the default administrator
            return lp->result();
        });
        m = std::make_unique<TMain>(db->dir());
        QVERIFY(m->FormShow());
        // Startup messages are dropped so that each test sees only the messages of its own
        // actions.
        rec->clear();
    }
    void cleanup()
    {
        m.reset();
        ModalRunner::setHandler({});
        rec.reset();
        db.reset();
    }

    void opens_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("window");
        QTest::newRow("users") << "Справочник пользователей" << "TUsr";
        QTest::newRow("company details") << "Справочник основных сведений" << "TOsnSved";
        QTest::newRow("letter templates") << "Справочник шаблонов писем" << "TPis";
        QTest::newRow("settings") << "Настройки программы" << "TSett";
    }
    void opens()
    {
        QFETCH(QString, item);
        QFETCH(QString, window);
        QString opened;
        // This handler replaces the login handler for this test only: it records the class name of
        // the dialog the menu item opens and rejects it at once.
        ModalRunner::setHandler([&](QDialog *d) {
            opened = d->metaObject()->className();
            return int(QDialog::Rejected);
        });
        QAction *a = m->MenuItems.value(item);
        QVERIFY(a);
        QVERIFY(a->isEnabled());
        a->trigger();
        QCOMPARE(opened, window);
        // An empty recorder proves the item opened its window without any refusal or error first.
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->last()));
    }

    // The network mode shows the refresh controls at once, even when the window is cancelled; saved words are
    // the program's from then on.
    void settingsDriveTheMainWindow()
    {
        QVERIFY(m->refreshButton->isHidden());
        ModalRunner::setHandler([](QDialog *d) {
            auto *s = qobject_cast<TSett *>(d);
            if (!s)
                return int(QDialog::Rejected);
            // The window is rejected after the radio is switched, so the refresh controls must
            // react to the switch itself and not to the save.
            s->networkRadio->setChecked(true);
            return int(QDialog::Rejected);
        });
        m->MenuItems.value("Настройки программы")->trigger();
        QVERIFY(!m->refreshButton->isHidden());
        QVERIFY(!m->autoRefreshCheck->isHidden());

        ModalRunner::setHandler([](QDialog *d) {
            auto *s = qobject_cast<TSett *>(d);
            if (!s)
                return int(QDialog::Rejected);
            s->localRadio->setChecked(true);
            // currencyWordEdit(2) is the edit whose saved text must reach both the main window's
            // rr2 and the VSet file in the database folder.
            s->currencyWordEdit(2)->setText("грн.");
            s->portEdit->setText("587");
            s->vatEdit->setText("0");
            s->saveButton->click();
            return s->result();
        });
        m->MenuItems.value("Настройки программы")->trigger();
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->last()));
        QVERIFY(m->refreshButton->isHidden());
        QCOMPARE(m->rr2, QString("грн."));
        QCOMPARE(config::readVSet(db->dir() + "VSet").rr2, QString("грн."));
    }
};

QTEST_MAIN(TstMenus)
#include "tst_menus.moc"
