/*
 * Runs database reads on a worker thread with its own QIBASE connection while the calling thread
 * runs a local event loop. The Worker lives on that thread and is only reached through queued
 * invocations. run posts the work to it, the work posts a quit back to the loop, and an exception
 * comes back as an exception_ptr. The destructor closes the connection on the worker's thread
 * before stopping the thread.
 */
#include "data/reader.h"

#include "data/dberror.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QSqlError>
#include <QThread>
#include <QUuid>
#include <exception>

namespace {
std::function<void()> &beforeWork()
{
    // A function-local static shared by every reader: it is set on the calling thread and read on
    // each reader's thread.
    static std::function<void()> hook;
    return hook;
}
} // namespace

// The attachment, used only on the reader's thread.
struct BackgroundReader::Worker : QObject {
    // A unique name per worker keeps its connection apart from every other entry in QSqlDatabase's
    // registry.
    QString connName = QStringLiteral("velmora_reader_") + QUuid::createUuid().toString(QUuid::Id128);
    Target target;

    QSqlDatabase attach(const Target &t)
    {
        QSqlDatabase db = QSqlDatabase::contains(connName) ? QSqlDatabase::database(connName, false)
                                                            : QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), connName);
        // The same target on an open connection reuses it; a different target closes the
        // connection and reopens it with the new settings.
        if (db.isOpen() && t == target)
            return db;
        if (db.isOpen())
            db.close();
        db.setDatabaseName(t.database);
        db.setUserName(t.user);
        db.setPassword(t.password);
        if (!db.open())
            throw DbError(db.lastError().text());
        // target changes only after a successful open, so after a failed open the next call tries
        // again.
        target = t;
        return db;
    }
    void detach()
    {
        if (!QSqlDatabase::contains(connName))
            return;
        {
            // The handle lives in its own scope so that no copy is alive when removeDatabase runs.
            QSqlDatabase db = QSqlDatabase::database(connName, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(connName);
    }
};

BackgroundReader::BackgroundReader() : m_thread(std::make_unique<QThread>())
{
    m_worker = new Worker;
    m_worker->moveToThread(m_thread.get());
    // The worker is deleted on its own thread once that thread's event loop has ended.
    QObject::connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
}

BackgroundReader::~BackgroundReader()
{
    Worker *w = m_worker;
    // Blocks until detach has run on the worker's thread, so the connection is closed there before
    // the thread stops.
    QMetaObject::invokeMethod(w, [w] { w->detach(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

void BackgroundReader::setBeforeWork(std::function<void()> hook)
{
    beforeWork() = std::move(hook);
}

void BackgroundReader::run(const Target &target, const std::function<void(QSqlDatabase &db)> &work)
{
    QEventLoop loop;
    std::exception_ptr failure;
    Worker *w = m_worker;
    QMetaObject::invokeMethod(
        w,
        [&, w] {
            try {
                if (beforeWork())
                    beforeWork()();
                QSqlDatabase db = w->attach(target);
                work(db);
            } catch (...) {
                failure = std::current_exception();
            }
            // Always delivered inside loop.exec(): the loop below runs until it arrives.
            QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    // Paints and timers run while user input waits; run returns only after the quit posted by the
    // work.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (failure)
        std::rethrow_exception(failure);
}
