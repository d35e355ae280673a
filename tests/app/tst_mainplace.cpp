// The main window's first place shows the orders list's columns; later it stands where its user left it.
#include "app/main.h"
#include "testdb.h"
#include "ui/windowmemory.h"

#include <QHeaderView>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

class TstMainPlace : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        WindowMemory::setSettingsFile(m_dir.filePath(QStringLiteral("windows.ini")));
        WindowMemory::install();
    }

    void firstPlaceShowsTheOrdersColumns_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<bool>("roomy"); // room for every column and the first rows
        QTest::newRow("large screen") << QRect(0, 0, 1920, 1080) << true;
        QTest::newRow("panel on the left") << QRect(64, 0, 1856, 1080) << true;
        QTest::newRow("small screen") << QRect(0, 0, 800, 600) << false;
        QTest::newRow("small, below a panel") << QRect(0, 32, 1024, 736) << false;
    }
    void firstPlaceShowsTheOrdersColumns()
    {
        QFETCH(QRect, area);
        QFETCH(bool, roomy);
        TestDb db(false);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        TMain m(db.dir());
        const QRect place = m.firstPlace(area);
        QVERIFY(area.contains(place));
        QCOMPARE(place.center(), area.center());
        if (!roomy) {
            QCOMPARE(place.width(), area.width());
            return;
        }
        QVERIFY(place.width() < area.width());
        m.setGeometry(place);
        m.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        const QWidget *rows = m.ordersGrid->viewport();
        QVERIFY2(rows->width() >= m.ordersGrid->horizontalHeader()->length(),
                 qPrintable(QStringLiteral("%1 < %2").arg(rows->width()).arg(m.ordersGrid->horizontalHeader()->length())));
        QVERIFY(rows->height() >= 15 * m.ordersGrid->verticalHeader()->defaultSectionSize());
    }

    // First at the first place on its screen (no smaller than the window can be); then as its user left it. (The
    // remembered position itself is tested in ui/tst_windowmemory: the main window is wider than the offscreen
    // screen.)
    void showsAsItWasLeft()
    {
        TestDb db(false);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        WindowMemory::setUser(QStringLiteral("admin"));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        {
            TMain m(db.dir());
            const QSize first = m.firstPlace(area).size();
            m.showAtRememberedPlace();
            QVERIFY(QTest::qWaitForWindowExposed(&m));
            QCOMPARE(m.size(), first.expandedTo(m.minimumSizeHint()));
            m.ordersGrid->horizontalHeader()->resizeSection(2, 300);
            m.showMaximized();
            QTRY_VERIFY(m.isMaximized());
            m.close();
        }
        TMain again(db.dir());
        again.showAtRememberedPlace();
        QTRY_VERIFY(again.isMaximized());
        QCOMPARE(again.ordersGrid->horizontalHeader()->sectionSize(2), 300);
    }
};

QTEST_MAIN(TstMainPlace)
#include "tst_mainplace.moc"
