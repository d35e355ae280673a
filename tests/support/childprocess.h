#pragma once
#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>

#include <algorithm>

// Waits for a line of a child process's output; false when the child ends or the time is up first.
inline bool waitForLine(QProcess &p, const QByteArray &line, int ms)
{
    QByteArray out;
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (!p.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 1000)))
            && p.state() == QProcess::NotRunning)
            return false;
        out += p.readAllStandardOutput();
        if (out.contains(line))
            return true;
    }
    return false;
}
