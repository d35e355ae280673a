#include "data/backup.h"

#include "core/backupfolder.h"
#include "data/dm.h"
#include "data/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include <ibase.h>

namespace backup {

namespace {

std::function<void(const QString &)> g_beforeVerify;

QString statusText(const ISC_STATUS *status)
{
    QString text;
    char buf[1024];
    const ISC_STATUS *vector = status;
    while (fb_interpret(buf, sizeof buf, &vector))
        text += QString::fromUtf8(buf) + QLatin1Char('\n');
    return text.trimmed();
}

// Parameter blocks of the service manager: the attachment's take one-byte lengths, an action's strings two bytes
// and its numbers four, all least significant byte first.
void addBytes(QByteArray &block, char tag, const QByteArray &value, int lengthBytes)
{
    block += tag;
    for (int i = 0; i < lengthBytes; ++i)
        block += char((value.size() >> (8 * i)) & 0xff);
    block += value;
}

void addNumber(QByteArray &block, char tag, quint32 value)
{
    block += tag;
    for (int i = 0; i < 4; ++i)
        block += char((value >> (8 * i)) & 0xff);
}

// An attachment to the engine's service manager running one action and reading its output to the end.
class ServiceRun {
public:
    explicit ServiceRun(const config::AppSettings &settings)
    {
        QByteArray spb;
        spb += char(isc_spb_version);
        spb += char(isc_spb_current_version);
        addBytes(spb, isc_spb_user_name, settings.dbUser.toUtf8(), 1);
        addBytes(spb, isc_spb_password, settings.dbPassword.toUtf8(), 1);
        ISC_STATUS_ARRAY status{};
        if (isc_service_attach(status, 0, "service_mgr", &m_handle, static_cast<unsigned short>(spb.size()),
                               spb.constData()))
            throw DbError(QStringLiteral("Не удалось подключиться к службе резервного копирования Firebird:\n%1")
                              .arg(statusText(status)));
    }
    ServiceRun(const ServiceRun &) = delete;
    ServiceRun &operator=(const ServiceRun &) = delete;
    ~ServiceRun()
    {
        ISC_STATUS_ARRAY status{};
        if (m_handle)
            isc_service_detach(status, &m_handle);
    }

    // Starts the action and hands each line of its verbose output to `line` until the service has ended. Throws
    // DbError with the service's error (also one it wrote as an output line).
    void run(const QByteArray &action, const std::function<void(const QString &)> &line)
    {
        ISC_STATUS_ARRAY status{};
        if (isc_service_start(status, &m_handle, nullptr, static_cast<unsigned short>(action.size()),
                              action.constData()))
            throw DbError(statusText(status));
        QStringList errors;
        const char request[] = {isc_info_svc_line};
        char buffer[16384];
        for (;;) {
            if (isc_service_query(status, &m_handle, nullptr, 0, nullptr, sizeof request, request, sizeof buffer,
                                  buffer))
                throw DbError(joined(errors, statusText(status)));
            const char *p = buffer;
            if (*p++ != isc_info_svc_line)
                break;
            const int length = static_cast<int>(isc_vax_integer(p, 2));
            p += 2;
            if (length == 0) {
                if (*p == isc_info_data_not_ready)
                    continue;
                break; // the end of the output
            }
            const QString text = QString::fromUtf8(p, length).trimmed();
            if (text.contains(QLatin1String("ERROR:")) || !errors.isEmpty())
                errors << text;
            if (line)
                line(text);
        }
        if (!errors.isEmpty())
            throw DbError(errors.join(QLatin1Char('\n')));
    }

private:
    static QString joined(const QStringList &lines, const QString &status)
    {
        return (lines + QStringList{status}).join(QLatin1Char('\n')).trimmed();
    }
    isc_svc_handle m_handle = 0;
};

// The share done from the verbose lines: the tables are listed with their definitions before any data is written
// ("writing table X", "restoring table X"), then each table's data starts with a line of its own.
class TableShare {
public:
    TableShare(const char *definition, const char *data, const char *end)
        : m_definition(definition), m_data(data), m_end(end)
    {
    }
    double next(const QString &line)
    {
        if (m_started == 0 && line.contains(m_definition))
            ++m_tables; // once the data has begun, "writing table constraints" and the like are no tables
        else if (line.contains(m_data))
            ++m_started;
        else if (line.contains(m_end))
            m_ended = true;
        return m_tables == 0 ? 0.0 : std::min(1.0, double(m_started) / m_tables);
    }
    // Whether the service wrote the line of its normal end. A restore that meets the end of a backup early asks for
    // the next volume on the process's terminal and then stops without an error in the status or in the output:
    // the missing last line is what tells it.
    bool ended() const { return m_ended; }

private:
    QLatin1String m_definition, m_data, m_end;
    bool m_ended = false;
    int m_tables = 0, m_started = 0;
};

// The embedded engine's restore asks for the next volume of a backup that ends early on the process's standard input
// and waits for an answer there: a program started from a terminal would wait for ever. The program reads nothing
// from its standard input, so it is given an empty one once, and such a restore ends at once.
void quietTerminal()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const int empty = ::open("/dev/null", O_RDONLY);
        if (empty >= 0) {
            ::dup2(empty, STDIN_FILENO);
            ::close(empty);
        }
    });
}

// The progress of a part of a longer run: `from` to `to` of the whole.
Progress part(const Progress &whole, double from, double to)
{
    if (!whole)
        return {};
    return [=](double done, const QString &line) { whole(from + done * (to - from), line); };
}

// Runs the action; a failure is thrown as `failure`, a line, then the service's text.
void runWithProgress(const config::AppSettings &settings, const QByteArray &action, TableShare share,
                     const Progress &progress, const QString &failure)
{
    quietTerminal();
    try {
        ServiceRun service(settings);
        QString last;
        service.run(action, [&](const QString &line) {
            const double done = share.next(line);
            last = line;
            if (progress)
                progress(done, line);
        });
        if (!share.ended())
            throw DbError(QStringLiteral("Служба резервного копирования остановилась, не закончив работу: копия неполна "
                                         "или повреждена.\nПоследнее сообщение службы: %1")
                              .arg(last));
    } catch (const DbError &e) {
        throw DbError(failure + QLatin1Char('\n') + e.text());
    }
    if (progress)
        progress(1.0, QString());
}

// The tables of the oldest schema the start-up upgrade takes: every database of the program has them.
QStringList programTables()
{
    static const QRegularExpression create(QStringLiteral("^CREATE TABLE (\\w+) "));
    QStringList tables;
    for (const QString &st : schema::SchemaStatements(true)) {
        const auto m = create.match(st);
        if (m.hasMatch())
            tables << m.captured(1);
    }
    return tables;
}

void removeIfThere(const QString &path)
{
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw DbError(QStringLiteral("Не удалось удалить файл %1.").arg(path));
}

} // namespace

void backupDatabase(const QString &database, const QString &backupFile, const config::AppSettings &settings,
                    const Progress &progress)
{
    QByteArray action;
    action += char(isc_action_svc_backup);
    addBytes(action, isc_spb_dbname, QFile::encodeName(database), 2);
    addBytes(action, isc_spb_bkp_file, QFile::encodeName(backupFile), 2);
    action += char(isc_spb_verbose);
    runWithProgress(settings, action,
                    TableShare("writing table ", "writing data for table ", "closing file, committing, and finishing"),
                    progress, QStringLiteral("Не удалось создать резервную копию базы %1:").arg(database));
}

namespace {

// The restore; pageBuffers, when not 0, is the restored database's page cache (its header keeps it).
void restoreInto(const QString &backupFile, const QString &database, const config::AppSettings &settings,
                 const Progress &progress, quint32 pageBuffers)
{
    QByteArray action;
    action += char(isc_action_svc_restore);
    addBytes(action, isc_spb_bkp_file, QFile::encodeName(backupFile), 2);
    addBytes(action, isc_spb_dbname, QFile::encodeName(database), 2);
    action += char(isc_spb_verbose);
    addNumber(action, isc_spb_options, isc_spb_res_create);
    if (pageBuffers != 0)
        addNumber(action, isc_spb_res_buffers, pageBuffers);
    runWithProgress(settings, action,
                    TableShare("restoring table ", "restoring data for table ", "finishing, closing, and going home"),
                    progress, QStringLiteral("Не удалось восстановить базу из копии %1:").arg(backupFile));
}

// The page cache of the scratch database a backup is verified in: it is written once and read by one check, so
// 256 pages (4 MB at 16 KB pages) do; the engine's default would hold 2,048 pages beside the shop's own cache.
constexpr quint32 ScratchPageBuffers = 256;

} // namespace

void restoreDatabase(const QString &backupFile, const QString &database, const config::AppSettings &settings,
                     const Progress &progress)
{
    restoreInto(backupFile, database, settings, progress, 0);
}

void checkDatabase(const QString &database, const config::AppSettings &settings)
{
    const QString name = QStringLiteral("velmora-check-") + QUuid::createUuid().toString(QUuid::Id128);
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
        db.setDatabaseName(database);
        db.setUserName(settings.dbUser);
        db.setPassword(settings.dbPassword);
        if (!db.open()) {
            error = DbErrorText(db.lastError());
        } else {
            QSet<QString> present;
            {
                QSqlQuery q(db);
                q.setForwardOnly(true);
                if (!q.exec(QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$RELATIONS "
                                           "where coalesce(RDB$SYSTEM_FLAG, 0) = 0")))
                    error = DbErrorText(q.lastError());
                while (q.next())
                    present.insert(q.value(0).toString().trimmed());
            }
            QStringList missing;
            for (const QString &t : programTables())
                if (!present.contains(t))
                    missing << t;
            if (error.isEmpty() && !missing.isEmpty())
                error = QStringLiteral("В базе нет таблиц программы: %1.").arg(missing.join(QStringLiteral(", ")));
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!error.isEmpty())
        throw DbError(QStringLiteral("Восстановленная база %1 не прошла проверку:\n%2").arg(database, error));
}

void verifyBackup(const QString &backupFile, const QString &scratch, const config::AppSettings &settings,
                  const Progress &progress)
{
    removeIfThere(scratch);
    try {
        restoreInto(backupFile, scratch, settings, progress, ScratchPageBuffers);
        checkDatabase(scratch, settings);
    } catch (...) {
        QFile::remove(scratch);
        throw;
    }
    removeIfThere(scratch);
}

void setBeforeVerify(std::function<void(const QString &)> hook)
{
    g_beforeVerify = std::move(hook);
}

Made makeBackup(const QString &database, const QString &folder, const QDateTime &moment,
                const config::AppSettings &settings, const Progress &progress)
{
    if (!QDir().mkpath(folder))
        throw DbError(QStringLiteral("Не удалось создать папку резервных копий %1.").arg(folder));
    const QString dir = QDir(folder).absolutePath() + QLatin1Char('/');
    backupfolder::removeStale(dir);
    const QString finalName = backupfolder::freshName(dir, moment);
    const QString written = dir + backupfolder::temporaryName(finalName);
    try {
        backupDatabase(database, written, settings, part(progress, 0.0, 0.4));
        if (g_beforeVerify)
            g_beforeVerify(written);
        verifyBackup(written, dir + backupfolder::verifyDatabaseName(finalName), settings, part(progress, 0.4, 1.0));
    } catch (...) {
        QFile::remove(written);
        throw;
    }
    if (!QFile::rename(written, dir + finalName)) {
        QFile::remove(written);
        throw DbError(QStringLiteral("Не удалось переименовать резервную копию в %1.").arg(dir + finalName));
    }
    return Made{dir + finalName, backupfolder::prune(dir, settings.backupKeep)};
}

QString restoreBeside(const QString &backupFile, const QString &database, const config::AppSettings &settings,
                      const Progress &progress)
{
    const QFileInfo db(database);
    const QString restored = db.absolutePath() + QLatin1Char('/') + backupfolder::temporaryName(db.fileName());
    removeIfThere(restored); // left by a restore that did not finish
    try {
        restoreDatabase(backupFile, restored, settings, progress);
        checkDatabase(restored, settings);
    } catch (...) {
        QFile::remove(restored);
        throw;
    }
    return restored;
}

QString replaceDatabase(const QString &database, const QString &restored, const QDateTime &moment)
{
    const QFileInfo db(database);
    QDateTime at = moment;
    QString kept;
    do {
        kept = db.absolutePath() + QLatin1Char('/') + backupfolder::beforeRestoreName(db.fileName(), at);
        at = at.addSecs(1);
    } while (QFileInfo::exists(kept));
    // The restored file gets the current one's permissions (owner-only stays owner-only).
    QFile::setPermissions(restored, QFile::permissions(database));
    if (!QFile::rename(database, kept))
        throw DbError(QStringLiteral("Не удалось переименовать файл базы %1 в %2.").arg(database, kept));
    if (!QFile::rename(restored, database)) {
        QFile::rename(kept, database);
        throw DbError(QStringLiteral("Не удалось переименовать восстановленную базу %1 в %2.").arg(restored, database));
    }
    return kept;
}

} // namespace backup

// ---------------------------------------------------------------- BackupJob

namespace {
std::atomic<int> g_runningJobs{0};
} // namespace

BackupJob::BackupJob(QObject *parent) : QObject(parent) {}

BackupJob::~BackupJob()
{
    if (m_thread)
        m_thread->wait();
}

bool BackupJob::running() const
{
    return m_thread && !m_thread->isFinished();
}

bool BackupJob::anyRunning()
{
    return g_runningJobs.load() > 0;
}

bool BackupJob::start(std::function<void(const backup::Progress &)> work)
{
    int idle = 0;
    if (!g_runningJobs.compare_exchange_strong(idle, 1))
        return false;
    if (m_thread)
        m_thread->wait(); // a job that ended: its thread is finishing
    // The signals are emitted on this object's thread, whatever connection their receivers use.
    m_thread.reset(QThread::create([this, work = std::move(work)] {
        QString error;
        try {
            work([this](double done, const QString &line) {
                QMetaObject::invokeMethod(this, [this, done, line] { emit progress(done, line); }, Qt::QueuedConnection);
            });
        } catch (const DbError &e) {
            error = e.text();
        } catch (const std::exception &e) {
            error = QString::fromLocal8Bit(e.what());
        }
        g_runningJobs.store(0);
        QMetaObject::invokeMethod(this, [this, error] { emit finished(error); }, Qt::QueuedConnection);
    }));
    m_thread->start();
    return true;
}
