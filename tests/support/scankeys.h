#pragma once
// Key events as a keyboard-wedge scanner sends them: the code's characters a few milliseconds apart, then Enter,
// with timestamps from a clock the test keeps (no wall-clock time involved).
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QString>
#include <QWidget>

struct ScanKeys {
    ulong clock = 5000000; // the last event's timestamp, ms

    void press(QWidget *target, int key, const QString &text, int gap)
    {
        clock += ulong(gap);
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
        e.setTimestamp(clock);
        QCoreApplication::sendEvent(target, &e);
    }
    // One scan of the code into the widget that has the focus in the window (a scan a second apart from the last).
    void scan(QWidget *target, const QString &code)
    {
        clock += 1000;
        for (const QChar c : code)
            press(target, QKeySequence(c.toUpper())[0].key(), QString(c), 8);
        press(target, Qt::Key_Return, QStringLiteral("\r"), 8);
    }
};
