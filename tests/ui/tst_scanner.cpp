// The scan detector on a line edit: fast keys ending with Enter are a scan, anything else is typing and reaches the
// field unchanged. Key events carry chosen timestamps, so nothing here depends on how fast the machine is.
#include "ui/scanner.h"
#include "ui/widgets.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {

using Gaps = QList<int>;

// The same gap before every key (the first key's gap is from the previous key, if any).
Gaps uniform(qsizetype count, int gap)
{
    return Gaps(count, gap);
}

// A window with one line edit and the detector on the window.
struct Fixture {
    QWidget window;
    QLineEdit *edit;
    ScanDetector *detector;
    QStringList scans;
    int returns = 0;
    ulong clock = 1000000; // the last event's timestamp

    Fixture()
    {
        edit = new QLineEdit(&window);
        auto *lay = new QVBoxLayout(&window);
        lay->addWidget(edit);
        detector = new ScanDetector(&window);
        QObject::connect(detector, &ScanDetector::scanned, [this](const QString &c) { scans << c; });
        QObject::connect(edit, &QLineEdit::returnPressed, [this] { ++returns; });
    }

    void key(int key, const QString &text, Qt::KeyboardModifiers mods, int gap)
    {
        clock += ulong(gap);
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        press.setTimestamp(clock);
        QCoreApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        release.setTimestamp(clock);
        QCoreApplication::sendEvent(edit, &release);
    }

    // Each character with its gap; '\n' is Enter. With shift, a capital letter comes after a Shift key press, as
    // a scanner sends it.
    void type(const QString &keys, const Gaps &gaps, bool shift = false)
    {
        for (int i = 0; i < keys.size(); ++i) {
            const QChar c = keys.at(i);
            if (c == QLatin1Char('\n')) {
                key(Qt::Key_Return, QStringLiteral("\r"), Qt::NoModifier, gaps.value(i));
                continue;
            }
            const bool upper = shift && c.isUpper();
            if (upper)
                key(Qt::Key_Shift, QString(), Qt::ShiftModifier, gaps.value(i) / 2);
            key(QKeySequence(c.toUpper())[0].key(), QString(c), upper ? Qt::ShiftModifier : Qt::NoModifier,
                upper ? gaps.value(i) - gaps.value(i) / 2 : gaps.value(i));
        }
    }
};

} // namespace

class TstScanner : public QObject {
    Q_OBJECT
private slots:
    void scanOrTyping_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<Gaps>("gaps");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QStringList>("scans");
        QTest::addColumn<QString>("text");   // what the field holds afterwards
        QTest::addColumn<int>("returns");    // Enter reaching the field

        const QString ean = QStringLiteral("4006381333931");
        QTest::newRow("scan, 10 ms apart") << ean + '\n' << uniform(14, 10) << false << QStringList{ean} << "" << 0;
        QTest::newRow("scan, gaps at the limit") << "A1B2\n" << uniform(5, ScanDetector::MaxGapMs) << false
                                                 << QStringList{"A1B2"} << "" << 0;
        QTest::newRow("just too slow for a scan") << "A1B2\n" << uniform(5, ScanDetector::MaxGapMs + 1) << false
                                                  << QStringList{} << "A1B2" << 1;
        QTest::newRow("typing") << "привет\n" << uniform(7, 150) << false << QStringList{} << "привет" << 1;
        QTest::newRow("typing without Enter") << "abc" << uniform(3, 90) << false << QStringList{} << "abc" << 0;
        QTest::newRow("fast but shorter than a code") << "123\n" << uniform(4, 5) << false << QStringList{} << "123"
                                                      << 1;
        QTest::newRow("fast keys, slow Enter") << "12345\n" << Gaps{0, 5, 5, 5, 5, 400} << false << QStringList{}
                                               << "12345" << 1;
        QTest::newRow("capitals with Shift") << "AB-12cd\n" << uniform(8, 12) << true << QStringList{"AB-12cd"} << ""
                                             << 0;
        QTest::newRow("typed, then a scan")
            << "ab" + ean + '\n' << Gaps{0, 200, 300, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8} << false
            << QStringList{ean} << "ab" << 0;
        QTest::newRow("a scan, then typed")
            << "9876\nxy" << Gaps{0, 6, 6, 6, 6, 500, 180} << false << QStringList{"9876"} << "xy" << 0;
        QTest::newRow("typed keys just before a scan")
            << "z" + ean + '\n' << Gaps{0, 120, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7} << false << QStringList{ean}
            << "z" << 0;
    }
    void scanOrTyping()
    {
        QFETCH(QString, keys);
        QFETCH(Gaps, gaps);
        QFETCH(bool, shift);
        QFETCH(QStringList, scans);
        QFETCH(QString, text);
        QFETCH(int, returns);
        Fixture f;
        f.type(keys, gaps, shift);
        // Typed keys still held reach the field a moment after the last one.
        QTRY_COMPARE_WITH_TIMEOUT(f.edit->text(), text, 10000);
        QCOMPARE(f.scans, scans);
        QCOMPARE(f.returns, returns);
    }

    // Keys made by a program carry no timestamp: they are typing and reach the field at once.
    void keysWithoutTimestampAreTyping()
    {
        Fixture f;
        QTest::keyClicks(f.edit, QStringLiteral("12345"));
        QCOMPARE(f.edit->text(), QStringLiteral("12345"));
        QTest::keyClick(f.edit, Qt::Key_Return);
        QCOMPARE(f.returns, 1);
        QCOMPARE(f.scans, QStringList{});
    }

    void repeatedScan_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("pause"); // from the end of the first scan to the start of the second
        QTest::addColumn<QStringList>("scans");
        QTest::newRow("same code at once") << "12345678" << 40 << QStringList{"12345678"};
        QTest::newRow("same code within 300 ms") << "12345678" << ScanDetector::DuplicateMs
                                                 << QStringList{"12345678"};
        QTest::newRow("same code later") << "12345678" << ScanDetector::DuplicateMs + 1
                                         << QStringList{"12345678", "12345678"};
        QTest::newRow("another code at once") << "87654321" << 40 << QStringList{"12345678", "87654321"};
    }
    void repeatedScan()
    {
        QFETCH(QString, second);
        QFETCH(int, pause);
        QFETCH(QStringList, scans);
        Fixture f;
        f.type(QStringLiteral("12345678\n"), uniform(9, 10));
        Gaps gaps = uniform(second.size() + 1, 10);
        gaps[0] = pause;
        f.type(second + '\n', gaps);
        QCOMPARE(f.scans, scans);
        QCOMPARE(f.edit->text(), QString());
    }

    // A third read of the same code: each counts from the scan before it.
    void repeatedScanCountsFromTheLastRead()
    {
        Fixture f;
        for (int i = 0; i < 3; ++i) {
            Gaps gaps = uniform(9, 10);
            gaps[0] = 200;
            f.type(QStringLiteral("12345678\n"), gaps);
        }
        QCOMPARE(f.scans, QStringList{"12345678"});
    }

    void rejectAndReport()
    {
        int beeps = 0;
        scanner::setBeep([&] { ++beeps; });
        ui::ValueLabel *status = scanner::statusLine(nullptr);
        scanner::reject(status, scanner::unknownCodeText(QStringLiteral("000")));
        QCOMPARE(beeps, 1);
        QCOMPARE(status->text(), QStringLiteral("Штрих-код не найден: 000"));
        QCOMPARE(status->accessibleName(), QStringLiteral("Сканер: Штрих-код не найден: 000"));
        scanner::report(status, QStringLiteral("Добавлено: Палатка"));
        QCOMPARE(beeps, 1);
        QCOMPARE(status->text(), QStringLiteral("Добавлено: Палатка"));
        scanner::setBeep({});
        delete status;
    }
};

QTEST_MAIN(TstScanner)
#include "tst_scanner.moc"
