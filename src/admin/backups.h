#pragma once
#include <QDialog>
#include <functional>

class BackupJob;
class QCloseEvent;
class QLabel;
class QMainWindow;
class QProgressBar;

// Backups of the shop's database from the program: "Файл → Резервная копия", "Файл → Восстановить из копии" and
// the daily backup at start-up. Only in local mode: a database on a Firebird server is the server's to back up
// (the paths are the server's), so there both menu items are refused with a message and no daily backup runs.
// Both menu items need the right to change the program's settings.
namespace backups {

// Makes a backup now (backup folder, verification, pruning: backup::makeBackup), showing its progress in a window
// while the service runs on a thread of its own; tells the result through Messages.
void makeBackupNow(QWidget *parent);

// The operator picks a backup (.fbk, a file dialog opened on the backup folder) and confirms; the backup is
// restored into a new file beside the database and checked, then the data module disconnects, the current file is
// kept under its before-restore name, the restored one takes the database's name and the program starts again
// (the login, the upgrade and every list as at any start).
void restoreFromBackup(QWidget *parent);

// At start-up after the login: when the backup folder has no backup of today (Clock::today()), makes one in the
// background, its share done shown in the window's status bar; a failure is told through Messages. Returns the
// running job (a child of the window, deleted when it ends) or nullptr when none was started: a backup of today is
// there, another backup runs, or the database is on a server.
BackupJob *startDailyBackup(QMainWindow *window);

// Whether startDailyBackup makes backups (on by default). The window tests start the main window many times and
// turn it off; the tests of the daily backup turn it on.
void setDailyBackupEnabled(bool enabled);

// How the program starts again after a restore. By default it starts its own executable with the same arguments
// and quits; tests record the call instead.
void setRestartHook(std::function<void()> restart);

} // namespace backups

// The window over a backup or a restore while it runs: what is done, a bar of the share done and the service's
// last line. It closes itself when the job ends and cannot be closed before.
class TBackupProgress : public QDialog {
    Q_OBJECT
public:
    TBackupProgress(QWidget *parent, const QString &caption, const QString &what);
    // Follows the job's progress and closes when it ends (connect before the job starts).
    void follow(BackupJob *job);
    // After the window was shown: waits (answering events) until the job has ended, then returns its error ("" when
    // it succeeded).
    QString waitForEnd();

    QProgressBar *bar = nullptr;
    QLabel *whatLabel = nullptr;
    QLabel *lineLabel = nullptr;

signals:
    void ended(); // the job has ended (the window then closes itself when shown)

public slots:
    void reject() override; // Escape does not close the window while the job runs

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_ended = false;
    QString m_error;
};
