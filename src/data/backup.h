#pragma once
#include "core/config.h"
#include "data/dberror.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QThread;

// Backups of a local database and their restore, done by the engine's service manager (the work of gbak, through
// isc_service_start), never by copying the file of an open database. The service manager is that of the embedded
// engine ("service_mgr" without a host), so a backup runs in this process beside the program's own attachments.
// Every function here runs the service on the calling thread and throws DbError with the server's text; BackupJob
// runs one on a thread of its own.
namespace backup {

// The share of the work done (0 to 1) and the service's line that told it. The share counts the tables whose data
// is written (or restored) against the tables of the database; the lines come on the thread running the service.
using Progress = std::function<void(double done, const QString &line)>;

// Writes a backup of `database` (a path) to `backupFile`. Throws DbError.
void backupDatabase(const QString &database, const QString &backupFile, const config::AppSettings &settings,
                    const Progress &progress = {});
// Restores `backupFile` into a new database file `database` (which must not exist). Throws DbError.
void restoreDatabase(const QString &backupFile, const QString &database, const config::AppSettings &settings,
                     const Progress &progress = {});
// Opens `database` and checks that it holds the program's tables (those of the oldest schema the start-up
// upgrade brings up to date). Throws DbError.
void checkDatabase(const QString &database, const config::AppSettings &settings);
// Restores `backupFile` into the temporary database `scratch` (replaced if there), checks it and deletes it.
// Throws DbError when the backup cannot be restored or is not a database of the program.
void verifyBackup(const QString &backupFile, const QString &scratch, const config::AppSettings &settings,
                  const Progress &progress = {});

struct Made {
    QString file;        // the new backup, under its final name
    QStringList pruned;  // older backups deleted to keep the newest settings.backupKeep
};
// A new backup of `database` in `folder` (made when missing), named for `moment`: the temporary files of a run that
// did not finish are deleted, the backup is written under a temporary name, verified by a restore into a temporary
// database (deleted after), renamed to its final name, and then only the newest settings.backupKeep backups are
// kept. Throws DbError; a failed run leaves no file under a final name and the earlier backups as they were.
// Progress: the writing is the first 40 %, the verification the rest.
Made makeBackup(const QString &database, const QString &folder, const QDateTime &moment,
                const config::AppSettings &settings, const Progress &progress = {});
// Tests: called with the written file before it is verified (to break it).
void setBeforeVerify(std::function<void(const QString &writtenFile)> hook);

// Restores `backupFile` into a new file beside `database` and checks it; returns the new file's path (a temporary
// name, see replaceDatabase). Throws DbError and leaves no new file on failure.
QString restoreBeside(const QString &backupFile, const QString &database, const config::AppSettings &settings,
                      const Progress &progress = {});
// Puts the restored file in the database's place: the current file is renamed to its before-restore name (kept
// beside it) and the restored one takes the database's name. No attachment to either may be open. Returns the path
// the current file was kept under. Throws DbError, the database file then being where it was.
QString replaceDatabase(const QString &database, const QString &restored, const QDateTime &moment);

} // namespace backup

// One backup or restore run on a thread of its own: the window's thread keeps answering while the service works.
// progress() and finished() arrive on the thread that called start(). One job at a time in the program (the engine
// holds the database's file for one program; two runs at once would only slow each other): start() refuses while
// any job runs. Destroying a running job waits for its work to end.
class BackupJob : public QObject {
    Q_OBJECT
public:
    explicit BackupJob(QObject *parent = nullptr);
    ~BackupJob() override;

    // Runs `work` on a thread of its own, giving it a Progress that reports here. False when a job is running
    // already (this one or another).
    bool start(std::function<void(const backup::Progress &)> work);
    bool running() const;
    // Whether any job of the program is running.
    static bool anyRunning();

signals:
    void progress(double done, const QString &line);
    // error is empty when the work ended normally, else the text of its DbError (or exception).
    void finished(const QString &error);

private:
    std::unique_ptr<QThread> m_thread;
};
