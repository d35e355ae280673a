#include "core/updatecheck.h"

#include <QThread>
#include <memory>

void UpdateCheck::start(const QString &url, bool https, const DownloadLimits &limits)
{
    struct Result {
        bool ok = false;
        QString answer;
    };
    auto result = std::make_shared<Result>();
    // The thread works on its own copies only; the result crosses back through the queued finished signal.
    QThread *thread = QThread::create([url, https, limits, result] {
        result->ok = DownloadString(url, https, result->answer, limits);
    });
    connect(thread, &QThread::finished, this, [this, result] {
        m_running = false;
        emit finished(result->ok, result->answer);
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_running = true;
    thread->start();
}
