// The last-resort handler: an exception thrown by a slot is shown and the event loop goes on.
#include "data/dberror.h"
#include "recorder.h"
#include "ui/application.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <stdexcept>

class TstApplication : public QObject {
    Q_OBJECT
private slots:
    void thrownInSlotsAreShownAndTheLoopGoesOn_data()
    {
        // kind picks what the slot throws: 0 a DbError, 1 a standard exception, 2 an int; shown is
        // the expected start of the message.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        QTest::newRow("database error") << 0 << "Нет подключения к базе данных.";
        QTest::newRow("standard exception") << 1 << "Внутренняя ошибка программы: индекс вне диапазона";
        QTest::newRow("anything else") << 2 << "Внутренняя ошибка программы.";
    }
    void thrownInSlotsAreShownAndTheLoopGoesOn()
    {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        MessageRecorder rec;
        QPushButton button;
        // Each throw escapes the slot; the row passes only when the Application catches it and
        // shows it.
        QObject::connect(&button, &QPushButton::clicked, [kind] {
            if (kind == 0)
                throw DbError(QStringLiteral("Нет подключения к базе данных."));
            if (kind == 1)
                throw std::out_of_range("индекс вне диапазона");
            throw 42;
        });
        bool later = false;
        // Delivered through the event loop, as a click of the operator is.
        QTimer::singleShot(0, &button, [&] { button.click(); });
        // Queued after the click, so it runs only if the event loop goes on after the throw.
        QTimer::singleShot(0, [&] { later = true; });
        QTRY_VERIFY_WITH_TIMEOUT(later && !rec.entries.isEmpty(), 30000);
        // Exactly one message is recorded, as an error, and its text starts with the expected one.
        QCOMPARE(rec.entries.size(), 1);
        QCOMPARE(rec.entries[0].kind, Messages::Kind::Error);
        QVERIFY2(rec.last().startsWith(shown), qPrintable(rec.last()));
    }
};

int main(int argc, char **argv)
{
    // The Application under test is built before the tests run, so every row goes through its
    // handler.
    Application app(argc, argv);
    TstApplication t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_application.moc"
