// Windows remember per user where they stood, their grids' columns, their tab and their splitters.
#include "ui/windowmemory.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// A dialog with the parts a window remembers: a grid on the first tab, a splitter on the second, a third tab.
class ProbeDialog : public QDialog {
    Q_OBJECT
public:
    // The column count is a parameter so the stale-header tests can build a grid narrower or wider
    // than the saved one. The third tab exists so a test can hide index 2, and the 320x240 start
    // size is what placeOffScreenBroughtBack expects to get back.
    explicit ProbeDialog(int columns = 4)
    {
        tabs = new QTabWidget(this);
        // The grid is created without a parent; addTab then reparents it into the tab widget, so
        // the dialog owns it.
        grid = new QTableWidget(3, columns);
        tabs->addTab(grid, QStringLiteral("Таблица"));
        splitter = new QSplitter;
        // Two children give the splitter two sizes, which tabAndSplitterRestored splits and
        // compares.
        splitter->addWidget(new QWidget);
        splitter->addWidget(new QWidget);
        tabs->addTab(splitter, QStringLiteral("Части"));
        tabs->addTab(new QWidget, QStringLiteral("Пусто"));
        auto *lay = new QVBoxLayout(this);
        lay->addWidget(tabs);
        resize(320, 240);
    }
    // The three members are public so the tests can change and read these parts directly.
    QTabWidget *tabs;
    QTableWidget *grid;
    QSplitter *splitter;
};

class TstWindowMemory : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The file lives in the temporary directory, and init deletes it before each test, so no test
    // sees another's saved state.
    QString settingsFile() const { return m_dir.filePath(QStringLiteral("windows.ini")); }

    // The available area of the screen the offscreen platform reports (the primary one).
    static QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // A probe shown, changed by `change`, and closed (which saves it).
    template <typename Change>
    void leaveProbe(Change change, int columns = 4)
    {
        ProbeDialog d(columns);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        change(d);
        d.close();
    }

private slots:
    // The settings file is set before WindowMemory is installed, once for the whole run. The log
    // line records the screen count and primary available area that the place tests depend on
    // under the offscreen platform.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        WindowMemory::setSettingsFile(settingsFile());
        WindowMemory::install();
        qInfo() << "screens:" << QGuiApplication::screens().size() << "primary available area:" << screenArea();
    }
    void init()
    {
        // Each test starts with no saved state and with the empty user, which is the state before
        // login.
        QFile::remove(settingsFile());
        WindowMemory::setUser(QString());
    }

    // onScreen takes the screen areas as an argument, so these cases need no real screens. Off to
    // the right: x is clamped to 1920 - 800 = 1120. Below the screen: y is clamped to 1080 - 600 =
    // 480. Off both screens: x moves to 3200 - 400 = 2800 on the nearest screen. A window larger
    // than its screen is shrunk to that screen. With no screens, the place stays as it was.
    void onScreen_data()
    {
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("shown");
        const QRect one(0, 0, 1920, 1080);
        const QRect second(1920, 0, 1280, 1024);
        const QList<QRect> single{one};
        const QList<QRect> both{one, second};
        QTest::newRow("already fine") << QRect(100, 100, 800, 600) << single << QRect(100, 100, 800, 600);
        QTest::newRow("partly off, title bar reachable") << QRect(1700, 100, 800, 600) << single << QRect(1700, 100, 800, 600);
        QTest::newRow("off to the right") << QRect(2500, 100, 800, 600) << single << QRect(1120, 100, 800, 600);
        QTest::newRow("below the screen") << QRect(200, 1070, 800, 600) << single << QRect(200, 480, 800, 600);
        QTest::newRow("negative") << QRect(-300, -50, 800, 600) << single << QRect(0, 0, 800, 600);
        QTest::newRow("title bar above the screen") << QRect(100, -10, 800, 600) << single << QRect(100, 0, 800, 600);
        QTest::newRow("larger than the screen") << QRect(50, 50, 2500, 1400) << single << QRect(0, 0, 1920, 1080);
        QTest::newRow("on a second screen") << QRect(2000, 200, 800, 600) << both << QRect(2000, 200, 800, 600);
        QTest::newRow("on a second screen that is gone") << QRect(2000, 200, 800, 600) << single
                                                         << QRect(1120, 200, 800, 600);
        QTest::newRow("across two screens") << QRect(1800, 100, 800, 600) << both << QRect(1800, 100, 800, 600);
        QTest::newRow("off both: the nearest") << QRect(3500, 100, 400, 300) << both << QRect(2800, 100, 400, 300);
        QTest::newRow("larger than the second screen") << QRect(2000, 0, 1600, 1200) << both << QRect(1920, 0, 1280, 1024);
        QTest::newRow("below a panel at the top") << QRect(100, 0, 800, 600) << QList<QRect>{QRect(0, 30, 1920, 1050)}
                                                  << QRect(100, 30, 800, 600);
        QTest::newRow("no screens") << QRect(5000, 5000, 800, 600) << QList<QRect>{} << QRect(5000, 5000, 800, 600);
    }
    void onScreen()
    {
        QFETCH(QRect, place);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, shown);
        QCOMPARE(WindowMemory::onScreen(place, screens), shown);
    }

    void placeRestoredWhenOpenedAgain()
    {
        // The position is taken from the available area, so it is on screen whatever the platform
        // reports. QTRY waits until the window reports the move before close saves it.
        const QPoint pos = screenArea().topLeft() + QPoint(40, 50);
        leaveProbe([&](ProbeDialog &d) {
            d.move(pos);
            d.resize(300, 220);
            QTRY_COMPARE(d.pos(), pos);
        });
        ProbeDialog again;
        again.show();
        QTRY_COMPARE(again.pos(), pos);
        QCOMPARE(again.size(), QSize(300, 220));
        QVERIFY(!again.isMaximized());
    }

    void maximisedRestoredWithItsNormalSize()
    {
        // The 300x220 size is set before maximising, so the restored window must be maximised and
        // keep 300x220 as its normal geometry.
        leaveProbe([](ProbeDialog &d) {
            d.resize(300, 220);
            d.showMaximized();
            QTRY_VERIFY(d.isMaximized());
        });
        ProbeDialog again;
        again.show();
        QTRY_VERIFY(again.isMaximized());
        QCOMPARE(again.normalGeometry().size(), QSize(300, 220));
    }

    void gridColumnsRestored()
    {
        leaveProbe([](ProbeDialog &d) {
            QHeaderView *h = d.grid->horizontalHeader();
            // Section 1 is resized, logical column 0 is moved to visual position 2, and a
            // descending sort is set on column 2. All three must come back in a new window of the
            // same class.
            h->resizeSection(1, 150);
            h->moveSection(0, 2);
            h->setSortIndicator(2, Qt::DescendingOrder);
        });
        ProbeDialog again;
        again.show();
        const QHeaderView *h = again.grid->horizontalHeader();
        QCOMPARE(h->sectionSize(1), 150);
        QCOMPARE(h->visualIndex(0), 2);
        QCOMPARE(h->sortIndicatorSection(), 2);
        QCOMPARE(h->sortIndicatorOrder(), Qt::DescendingOrder);
    }

    void tabAndSplitterRestored()
    {
        QList<int> sizes;
        leaveProbe([&](ProbeDialog &d) {
            d.tabs->setCurrentIndex(1);
            // The new split is derived from the current total so it fits the splitter. `sizes` is
            // read back after setSizes, so the test compares against what the splitter applied,
            // not the numbers it was asked for.
            const int total = d.splitter->sizes().value(0) + d.splitter->sizes().value(1);
            d.splitter->setSizes({total / 4, total - total / 4});
            sizes = d.splitter->sizes();
        });
        ProbeDialog again;
        again.show();
        QCOMPARE(again.tabs->currentIndex(), 1);
        // QTRY allows for the splitter settling its sizes after the window is shown.
        QTRY_COMPARE(again.splitter->sizes(), sizes);
    }

    // A tab hidden since (a right taken away) is not opened again.
    void hiddenTabNotRestored()
    {
        leaveProbe([](ProbeDialog &d) { d.tabs->setCurrentIndex(2); });
        ProbeDialog again;
        // Tab 2 is hidden before show, so restoring the saved index 2 must fall back to the first
        // tab.
        again.tabs->setTabVisible(2, false);
        again.show();
        QCOMPARE(again.tabs->currentIndex(), 0);
    }

    // The windows before login, and each user, have their own remembered state.
    void usersSeparated()
    {
        // Sets the user, then saves a probe left on the given tab under that user.
        const auto leaveTab = [this](const QString &user, int tab) {
            WindowMemory::setUser(user);
            leaveProbe([tab](ProbeDialog &d) { d.tabs->setCurrentIndex(tab); });
        };
        // Sets the user, then shows a fresh probe and returns the tab it restored for that user.
        const auto shownTab = [](const QString &user) {
            WindowMemory::setUser(user);
            ProbeDialog d;
            d.show();
            return d.tabs->currentIndex();
        };
        // Only анна has saved state at first, so борис and the empty user get tab 0. After борис
        // saves tab 2, each user gets back only their own tab.
        leaveTab(QStringLiteral("анна"), 1);
        QCOMPARE(shownTab(QStringLiteral("борис")), 0);
        QCOMPARE(shownTab(QString()), 0);
        leaveTab(QStringLiteral("борис"), 2);
        QCOMPARE(shownTab(QStringLiteral("анна")), 1);
        QCOMPARE(shownTab(QStringLiteral("борис")), 2);
        QCOMPARE(shownTab(QString()), 0);
    }

    // A window on screen when the user logs in (the main window behind the login) takes that user's state.
    void shownWindowTakesTheUsersState()
    {
        WindowMemory::setUser(QStringLiteral("анна"));
        leaveProbe([](ProbeDialog &d) { d.tabs->setCurrentIndex(2); });
        WindowMemory::setUser(QString());
        ProbeDialog d;
        d.show();
        QCOMPARE(d.tabs->currentIndex(), 0);
        // The dialog is already shown; setting the user must switch its tab at once, with no
        // reopening.
        WindowMemory::setUser(QStringLiteral("анна"));
        QCOMPARE(d.tabs->currentIndex(), 2);
    }

    void placeOffScreenBroughtBack()
    {
        const QRect area = screenArea();
        leaveProbe([&](ProbeDialog &d) {
            // The window is moved far beyond the bottom-right of the area. On reopening, its whole
            // frame must lie inside the area, and its 320x240 size must be kept rather than
            // shrunk.
            d.move(area.right() + 3000, area.bottom() + 2000);
            QTRY_VERIFY(d.x() > area.right());
        });
        ProbeDialog again;
        again.show();
        QTRY_VERIFY2(area.contains(again.frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                          .arg(again.x())
                                                                          .arg(again.y())
                                                                          .arg(again.width())
                                                                          .arg(again.height())));
        QCOMPARE(again.size(), QSize(320, 240));
    }

    // A remembered header state that does not fit the grid as it is now leaves the grid as the window made it.
    void staleHeaderIgnored_data()
    {
        // The saved header came from the default 4-column grid, so 3 or 5 columns now do not match
        // it.
        QTest::addColumn<int>("columnsNow");
        QTest::addColumn<bool>("spoilState");
        QTest::newRow("fewer columns now") << 3 << false;
        QTest::newRow("more columns now") << 5 << false;
        QTest::newRow("unreadable state") << 4 << true;
    }
    void staleHeaderIgnored()
    {
        QFETCH(int, columnsNow);
        QFETCH(bool, spoilState);
        leaveProbe([](ProbeDialog &d) {
            d.grid->horizontalHeader()->resizeSection(1, 150);
            d.grid->horizontalHeader()->moveSection(0, 2);
        });
        // Header keys are found by the class name in their path. Only the values ending in /state
        // are replaced with bytes that cannot be read as a header state.
        if (spoilState) {
            QSettings s(settingsFile(), QSettings::IniFormat);
            const QStringList keys = s.allKeys().filter(QStringLiteral("QHeaderView"));
            QVERIFY(!keys.isEmpty());
            for (const QString &key : keys)
                if (key.endsWith(QStringLiteral("/state")))
                    s.setValue(key, QByteArray("\x01\x02 not a header state"));
        }
        // A probe that is never shown gets nothing restored, so its section width is the default
        // to compare against.
        ProbeDialog fresh(columnsNow);
        const int defaultWidth = fresh.grid->horizontalHeader()->sectionSize(1);
        ProbeDialog again(columnsNow);
        again.show();
        const QHeaderView *h = again.grid->horizontalHeader();
        QCOMPARE(h->count(), columnsNow);
        QCOMPARE(h->sectionSize(1), defaultWidth);
        QCOMPARE(h->visualIndex(0), 0);
    }

    // Message boxes, file, input and progress dialogs and menus are not remembered.
    void passingWindowsLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        // Each kind is built, shown and hidden before a probe is saved.
        for (const char *kind : {"QMessageBox", "QFileDialog", "QInputDialog", "QProgressDialog", "QMenu"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void passingWindowsLeftAlone()
    {
        QFETCH(QString, kind);
        std::unique_ptr<QWidget> w;
        if (kind == QLatin1String("QMessageBox"))
            w = std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("Вельмора"), QStringLiteral("Текст"));
        else if (kind == QLatin1String("QFileDialog"))
            w = std::make_unique<QFileDialog>(nullptr, QStringLiteral("Файл"), m_dir.path());
        else if (kind == QLatin1String("QInputDialog"))
            w = std::make_unique<QInputDialog>();
        else if (kind == QLatin1String("QProgressDialog"))
            w = std::make_unique<QProgressDialog>();
        else
            w = std::make_unique<QMenu>();
        w->show();
        QTRY_VERIFY(w->isVisible());
        w->hide();
        leaveProbe([](ProbeDialog &) {});
        QSettings s(settingsFile(), QSettings::IniFormat);
        // With the empty user, windows are saved under windows/start. The probe must be the only
        // group there.
        s.beginGroup(QStringLiteral("windows/start"));
        QCOMPARE(s.childGroups(), QStringList{QStringLiteral("ProbeDialog")});
    }

    // QWidget's destructor hides a window still shown when only its QWidget part is left: nothing is saved then.
    void windowDestroyedWhileShownSavesNothing()
    {
        {
            // The dialog goes out of scope while still shown, without being closed.
            ProbeDialog d;
            d.show();
            QVERIFY(QTest::qWaitForWindowExposed(&d));
        }
        QSettings s(settingsFile(), QSettings::IniFormat);
        // No top-level groups means the file holds nothing at all.
        QCOMPARE(s.childGroups(), QStringList{});
    }

    // The window's objectName is part of its key: two windows of one class kept apart.
    void objectNameKeepsWindowsApart()
    {
        leaveProbe([](ProbeDialog &d) { d.tabs->setCurrentIndex(1); });
        // The named probe must not pick up tab 1 saved by the unnamed one. Its own tab 2, saved on
        // close, must not overwrite the unnamed probe's state either.
        ProbeDialog named;
        named.setObjectName(QStringLiteral("second"));
        named.show();
        QCOMPARE(named.tabs->currentIndex(), 0);
        named.tabs->setCurrentIndex(2);
        named.close();
        ProbeDialog plain;
        plain.show();
        QCOMPARE(plain.tabs->currentIndex(), 1);
    }
};

// QTEST_MAIN creates the QApplication that the windows in these tests need.
QTEST_MAIN(TstWindowMemory)
#include "tst_windowmemory.moc"
