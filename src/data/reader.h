#pragma once
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>

class QThread;

// A reading attachment of its own on a thread of its own, for statements that may take seconds (the large reports):
// the statement runs there while the calling thread's event loop keeps running, so the window keeps painting and
// its timers fire; user input waits until the rows are in. The attachment is made on first use and kept; a
// different database makes a new one.
class BackgroundReader {
public:
    BackgroundReader();
    ~BackgroundReader(); // closes the attachment and ends the thread

    // The connection the reads go to (the data module's database, user and password).
    struct Target {
        QString database, user, password;
        bool operator==(const Target &) const = default;
    };

    // Runs work(db) on the reader's thread with its attachment to `target` and waits for it in a local event loop
    // that leaves user input for later. An exception thrown by work (a DbError) is thrown here.
    void run(const Target &target, const std::function<void(QSqlDatabase &db)> &work);

    // Tests: called on the reader's thread before each work, e.g. to hold a read until the calling thread has shown
    // that it keeps running.
    static void setBeforeWork(std::function<void()> hook);

private:
    struct Worker;
    std::unique_ptr<QThread> m_thread;
    Worker *m_worker = nullptr; // lives on m_thread
};
