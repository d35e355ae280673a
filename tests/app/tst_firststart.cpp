/*
 * Tests firststart::openDataFolder, which turns a Request into a data folder path with a trailing
 * slash, or an empty string on failure. The Request can carry a command-line folder, a shop kind
 * to make without asking, and whether a window may be shown. answerWith installs a ModalRunner
 * handler that drives each first-start window through a queue of steps. MessageRecorder captures
 * every message shown. initTestCase points XDG_CONFIG_HOME at a temporary folder so the remembered
 * folder never touches the user's settings. cleanup removes the handler and forgets the remembered
 * folder, so each test starts without one.
 */
#include "app/firststart.h"
#include "core/config.h"
#include "core/datafolder.h"
#include "recorder.h"
#include "ui/modalrunner.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

// The first start of a data folder without a shop: the choice, the shop made, the folder remembered.
class TstFirstStart : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;

    static QStringList connectionLines(const QString &dir)
    {
        // Skips the first three lines of Connection and compares the rest. An unreadable or
        // missing file gives an empty list.
        return config::readLines(dir + "Connection").value_or(QStringList{}).mid(3);
    }
    // Answers the first-start window with these steps; each step fills the window and clicks one button.
    using Step = std::function<void(TFirstStart *)>;
    static void answerWith(QList<Step> steps, int *shown = nullptr)
    {
        // Shared, so every copy of the handler consumes one queue across the repeated showings of
        // the window.
        auto remaining = std::make_shared<QList<Step>>(std::move(steps));
        ModalRunner::setHandler([remaining, shown](QDialog *d) {
            auto *w = qobject_cast<TFirstStart *>(d);
            // Any other dialog is answered with 0, which is Rejected.
            if (!w)
                return 0;
            if (shown)
                ++*shown;
            // With no steps left, the operator leaves through the quit button. With an empty
            // queue, the window is left on its first showing.
            if (remaining->isEmpty()) {
                w->quitButton->click();
                return w->result();
            }
            // A refused start keeps the window open: the next step answers it again.
            do
                remaining->takeFirst()(w);
            while (w->result() != QDialog::Accepted && !remaining->isEmpty());
            // Accepted ends openDataFolder's asking; anything else lets it show the window again
            // or give up.
            return w->result();
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    }
    void cleanup()
    {
        ModalRunner::setHandler({});
        // An empty path forgets the folder a test chose in the window, so the next test starts
        // without it.
        datafolder::remember(QString());
    }

    void shopWithoutAskingIsMadeOnce()
    {
        QTemporaryDir data;
        firststart::Request request;
        request.commandLineDir = data.filePath("shop");
        request.shopWithoutAsking = newshop::Choice::Kind::Empty;
        request.mayAsk = false;
        MessageRecorder rec;
        const QString dir = firststart::openDataFolder(request);
        QCOMPARE(dir, data.filePath("shop") + '/');
        QCOMPARE(connectionLines(dir), (QStringList{"local", "127.0.0.1", "LocalPath"}));
        QVERIFY(QFileInfo(dir + "VELMORA.FDB").isFile());
        QVERIFY(QFileInfo(dir + "Export").isDir());
        // The shop is built without leaving any *.building-* entry behind in the folder.
        QVERIFY(QDir(dir).entryList({"*.building-*"}).isEmpty());

        // A second start finds the shop: the database is the same file, not made again.
        const QDateTime made = QFileInfo(dir + "VELMORA.FDB").lastModified();
        // A file added under Export shows whether the second start rebuilds or empties the folder.
        QFile marker(dir + "Export/kept.txt");
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        QCOMPARE(firststart::openDataFolder(request), dir);
        QCOMPARE(QFileInfo(dir + "VELMORA.FDB").lastModified(), made);
        QVERIFY(QFileInfo::exists(dir + "Export/kept.txt"));
        // Neither start shows a message.
        QCOMPARE(rec.texts(), QStringList{});
    }

    void aDatabaseWithoutConnectionIsUsedAsItIs()
    {
        QTemporaryDir data;
        QFile db(data.filePath("VELMORA.FDB"));
        QVERIFY(db.open(QIODevice::WriteOnly));
        // A database file already present, even with no Connection, is kept byte for byte despite
        // the Demo request.
        db.write("the shop's years of orders");
        db.close();
        firststart::Request request;
        request.commandLineDir = data.path();
        request.shopWithoutAsking = newshop::Choice::Kind::Demo;
        MessageRecorder rec;
        QVERIFY(!firststart::openDataFolder(request).isEmpty());
        QVERIFY(db.open(QIODevice::ReadOnly));
        QCOMPARE(db.readAll(), QByteArray("the shop's years of orders"));
        QCOMPARE(rec.texts(), QStringList{});
    }

    void noShopAndNoWindowAllowedIsAnError()
    {
        QTemporaryDir data;
        firststart::Request request;
        request.commandLineDir = data.path();
        request.mayAsk = false;
        MessageRecorder rec;
        QCOMPARE(firststart::openDataFolder(request), QString());
        QCOMPARE(rec.texts(), QStringList{"В папке данных нет магазина: " + data.path() + '/'});
        // When no window is allowed, the error is reported and the folder stays empty.
        QCOMPARE(QDir(data.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
    }

    void leavingTheFirstStartMakesNothing()
    {
        QTemporaryDir data;
        firststart::Request request;
        request.commandLineDir = data.filePath("shop");
        int shown = 0;
        answerWith({}, &shown);
        QCOMPARE(firststart::openDataFolder(request), QString());
        // Shown once and left, so no folder is created at all.
        QCOMPARE(shown, 1);
        QVERIFY(!QFileInfo::exists(data.filePath("shop")));
    }

    void serverChoiceWritesOnlyTheConnection()
    {
        QTemporaryDir data;
        firststart::Request request;
        request.commandLineDir = data.path();
        MessageRecorder rec;
        answerWith({
            [](TFirstStart *w) { // no host: refused, the window stays
                w->serverButton->setChecked(true);
                w->serverPathEdit->setText("/srv/firebird/shop.fdb");
                w->startButton->click();
            },
            [](TFirstStart *w) {
                w->serverHostEdit->setText("shopserver/3050");
                w->startButton->click();
            },
        });
        const QString dir = firststart::openDataFolder(request);
        QCOMPARE(dir, data.path() + '/');
        // The first click, without a host, produces exactly one message. The second click is
        // accepted.
        QCOMPARE(rec.texts(), QStringList{"Укажите сервер и путь к базе на сервере."});
        QCOMPARE(connectionLines(dir), (QStringList{"server", "shopserver/3050", "/srv/firebird/shop.fdb"}));
        // A server connection makes no local database file.
        QVERIFY(!QFileInfo::exists(dir + "VELMORA.FDB"));
    }

    void anotherFolderChosenInTheWindowIsRemembered()
    {
        QTemporaryDir data;
        const QString shared = data.filePath("shared shop");
        // Not on the command line: the default folder is proposed, the operator names a shared one.
        firststart::Request request;
        // XDG_DATA_HOME decides the proposed default folder. It is unset again right after the
        // call so other tests see the usual default.
        qputenv("XDG_DATA_HOME", data.filePath("home-data").toLocal8Bit());
        MessageRecorder rec;
        QString proposed;
        answerWith({
            [&](TFirstStart *w) {
                proposed = w->dataDir();
                // A relative path is refused with a message and the window stays open for the next
                // step.
                w->dataDirEdit->setText("relative/folder");
                w->startButton->click();
            },
            [&](TFirstStart *w) {
                w->dataDirEdit->setText(shared);
                w->emptyShopButton->setChecked(true);
                w->startButton->click();
            },
        });
        const QString dir = firststart::openDataFolder(request);
        qunsetenv("XDG_DATA_HOME");
        QCOMPARE(proposed, data.filePath("home-data/" + QCoreApplication::applicationName()) + '/');
        QCOMPARE(rec.texts(), QStringList{"Укажите полный путь к папке данных."});
        QCOMPARE(dir, shared + '/');
        QVERIFY(QFileInfo(dir + "VELMORA.FDB").isFile());
        // The folder named in the window is remembered for later starts.
        QCOMPARE(datafolder::rememberedDir(), shared + '/');
    }

    void shopThatCannotBeMadeIsReportedAndAskedAgain()
    {
        QTemporaryDir data;
        // A plain file named "file" makes the folder "file/shop" impossible to create.
        QFile blocker(data.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        firststart::Request request;
        request.commandLineDir = data.filePath("file/shop");
        MessageRecorder rec;
        int shown = 0;
        // One step clicks start; the failure is reported, and the window shown again finds no
        // steps left and is left.
        answerWith({[](TFirstStart *w) { w->startButton->click(); }}, &shown);
        QCOMPARE(firststart::openDataFolder(request), QString());
        QCOMPARE(shown, 2); // the error, then the window again, which the operator leaves
        QCOMPARE(rec.texts().size(), 1);
        QVERIFY2(rec.texts().first().startsWith("Не удалось создать папку"), qPrintable(rec.texts().first()));
    }
};

QTEST_MAIN(TstFirstStart)
#include "tst_firststart.moc"
