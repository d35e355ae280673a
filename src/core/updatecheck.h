#pragma once
#include "core/download.h"

#include <QObject>
#include <QString>

// The update check off the window's thread: start() returns at once, the request runs on a thread of its own and
// finished() arrives on the starting thread when it ends, so a slow or silent server never freezes the program.
// An UpdateCheck destroyed before the answer simply never reports it; the request ends by its own time-out.
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    explicit UpdateCheck(QObject *parent = nullptr) : QObject(parent) {}

    void start(const QString &url, bool https, const DownloadLimits &limits);
    bool running() const { return m_running; }

signals:
    // ok false and an empty answer on any failure (see DownloadString).
    void finished(bool ok, const QString &answer);

private:
    bool m_running = false;
};
