#pragma once
#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <atomic>
#include <functional>
#include <memory>

class QEventLoop;
class QThread;

// Rows of one statement as the engine sent them (its output messages, copied as they are), with what is needed to
// turn them into values on any thread: the conversion runs where the rows are used, so reading the next rows and
// converting these ones go on at the same time.
class RowBatch {
public:
    struct Column {
        QString name;            // upper case, the select's alias
        unsigned type = 0;       // SQL_VARYING, SQL_TEXT, SQL_LONG, SQL_SHORT, SQL_INT64, SQL_DOUBLE, SQL_FLOAT,
                                 // SQL_TIMESTAMP, SQL_TYPE_DATE, SQL_TYPE_TIME, SQL_BLOB, SQL_BOOLEAN (ibase.h codes)
        int subType = 0;
        int scale = 0;
        unsigned length = 0, offset = 0, nullOffset = 0;
        unsigned charSet = 0;    // of a text: the engine's number of its character set (52 WIN1251, 4 UTF8)
    };
    struct Layout {
        QVector<Column> columns;
        unsigned messageLength = 0;
        QStringList names() const;
    };

    int statement = 0; // index of the statement in the load
    int rowCount() const { return m_rows; }
    int columnCount() const { return m_layout ? static_cast<int>(m_layout->columns.size()) : 0; }
    QStringList columnNames() const { return m_layout ? m_layout->names() : QStringList(); }
    // Writes the columnCount() values of row `row` to out[0 .. columnCount()-1], converted as the QIBASE driver
    // converts them (text QString, integers int / qlonglong, scaled numbers and doubles double, timestamps local
    // QDateTime, dates QDate, times QTime, blobs QString for text blobs and QByteArray otherwise, NULL an invalid
    // QVariant of the column's type).
    void values(int row, QVariant *out) const;

    // Used by the loader.
    RowBatch() = default;
    RowBatch(std::shared_ptr<const Layout> layout, int statement);
    void appendMessage(const char *message); // keeps the row of one output message (its values, not its room)
    void setBlob(int row, int column, const QVariant &value); // blobs are read by the loader, which holds the transaction
    const std::shared_ptr<const Layout> &layout() const { return m_layout; }

private:
    std::shared_ptr<const Layout> m_layout;
    QByteArray m_data;      // per row and column: a NULL flag, then the value (a varying text with its length)
    QVector<int> m_starts;  // where each row begins in m_data
    int m_rows = 0;
    QHash<qint64, QVariant> m_blobs; // row * columns + column -> value
};
Q_DECLARE_METATYPE(RowBatch)

// Reads lists on an attachment of its own, on a thread of its own, through the engine's client interface, and
// hands the rows over in batches to the thread that started the load (queued signals), so the window keeps
// working while a long list arrives. The statements of one load run in one read-only snapshot, in turn, so they
// describe the same moment of the database. A new load supersedes the one running: that one stops at its next row
// and sends nothing more.
// An attachment that a failed read finds broken (a server restarted, a connection dropped) is given up: the next
// read attaches again, and a read that had sent nothing yet is run again at once on a new attachment.
class ListLoader : public QObject {
    Q_OBJECT
public:
    struct Target {
        QString database, user, password;
        // The character set texts travel in: the database's own one where it is a single-byte one the loader
        // decodes itself (WIN1251), so the engine does not convert every text to UTF8 on the way.
        QString charset = QStringLiteral("UTF8");
        bool operator==(const Target &) const = default;
    };
    struct Statement {
        QString sql;         // named parameters :NAME (letters, digits, _), none inside quoted texts
        QVariantMap params;  // by name, upper case
    };
    explicit ListLoader(QObject *parent = nullptr);
    // Stops a running load, detaches and ends the thread. A load stuck on a server that does not answer is broken
    // off (the attachment is aborted): this returns within a few seconds whatever the server does.
    ~ListLoader() override;

    // Starts a load and returns its number (the signals carry it). Rows arrive in batches: the first batch of each
    // statement holds at most `firstBatch` rows (a screenful to show at once), later ones at most `batch` rows.
    int start(const Target &target, const QList<Statement> &statements, int firstBatch = 50, int batch = 2000);
    // Stops the running load, if any: it sends nothing more, not even finished().
    void cancel();
    // The number of the load whose signals are still to come (0 when none).
    int running() const { return m_running; }

    // Waits for the load `load` in a local event loop that leaves user input for later, collecting what it sends;
    // for callers that need all the rows before they go on (reports). Returns only when the load ran to the end:
    // throws DbError with the load's error, or when it was superseded by a newer load or cancelled (its rows are
    // then incomplete). Signals of this load are still emitted.
    void wait(int load);
    static QString supersededText(); // the error of a superseded load in wait()
    static QString cancelledText();  // and of a cancelled one

    // Tests: called on the loader's thread before each statement of a load, e.g. to hold a load until the
    // window's thread has shown that it keeps running. What it throws is that load's error.
    static void setBeforeStatement(std::function<void(int statement)> hook);
    // How long the destructor lets a load stop and the attachment detach before it aborts the attachment, and how
    // long it then waits before it leaves the thread to end on its own (stuck connecting to a silent server).
    static constexpr int CloseGraceMs = 1000;
    static constexpr int AbortGraceMs = 2000;

signals:
    void rowsArrived(int load, const RowBatch &batch);
    // Each statement's column names before its first rows (also for a statement that gives no rows).
    void columnsKnown(int load, int statement, const QStringList &names);
    // The load has ended; error is empty when every statement ran to the end.
    void finished(int load, const QString &error);

private:
    struct Worker;
    struct Link;
    // How a load ended, for wait().
    struct Outcome {
        enum Kind { Finished, Superseded, Cancelled } kind = Finished;
        QString error;
    };
    void stopRunning(int next);
    void recordOutcome(int load, const Outcome &outcome);
    void deliverColumns(int load, int statement, const QStringList &names);
    void deliverRows(int load, const RowBatch &batch);
    void deliverFinished(int load, const QString &error);
    std::unique_ptr<QThread> m_thread;
    Worker *m_worker = nullptr;   // lives on m_thread, deleted when it ends
    std::shared_ptr<Link> m_link; // shared with the worker, which may outlive this object
    std::shared_ptr<std::atomic<int>> m_current; // the load the worker may still send for
    int m_running = 0;
    int m_next = 0;
    QHash<int, Outcome> m_outcomes; // of the recent loads that ended
    QList<QEventLoop *> m_waits; // the local loops of wait() running now
};
