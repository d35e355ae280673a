/*
 * Runs the backup and restore menu items and the daily backup at start-up, each through a
 * BackupJob whose work calls the backup:: services. Both menu items first pass databaseForMenu
 * (the settings right, a local database, no job running), then runUnderWindow starts the job and
 * shows TBackupProgress modally until the job's finished signal closes it, and waitForEnd hands
 * back the error. A restore then disconnects DM, swaps the files through backup::replaceDatabase
 * and starts the program again through restartProgram. The daily backup reports in the status bar
 * and deletes its job and label when it ends.
 */
#include "admin/backups.h"

#include "core/backupfolder.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/session.h"
#include "data/backup.h"
#include "data/dm.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace backups {

namespace {

// Empty unless setRestartHook gave one; restartProgram then calls it instead of starting the
// executable again.
std::function<void()> g_restart;
// Read only by startDailyBackup; it stays true until setDailyBackupEnabled(false).
bool g_dailyBackup = true;

void restartProgram()
{
    if (g_restart) {
        g_restart();
        return;
    }
    // The arguments without the first one (the program's path) are passed on, and the new process
    // starts detached before quit, so it outlives this one.
    QProcess::startDetached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
    QCoreApplication::quit();
}

// The local database of the program, or why backups are not made here.
struct LocalDatabase {
    QString path;
    // When refusal is set, path is empty and refusal is the message to show.
    QString refusal; // empty when path is the database
};

LocalDatabase localDatabase()
{
    const QString dir = Session::programDir();
    config::Connection conn;
    // A Connection file that cannot be read refuses with a message naming its full path.
    if (config::readConnection(dir + QStringLiteral("Connection"), &conn) != config::ConnectionRead::Ok)
        return {{}, QStringLiteral("Не удалось прочитать файл Connection: ") + dir + QStringLiteral("Connection")};
    if (!conn.isLocal())
        return {{},
                QStringLiteral("База данных находится на сервере Firebird: резервные копии делает и восстанавливает "
                               "администратор сервера, на сервере. Программа делает их только в локальном режиме.")};
    return {conn.databasePath(dir), {}};
}

// The checks both menu items make first; the database's path when they pass.
std::optional<QString> databaseForMenu()
{
    // The right is checked first, so an operator without it gets no message about the connection
    // or a running backup.
    if (!Messages::CheckRight(Session::rights().SettingsChange()))
        return std::nullopt;
    const LocalDatabase db = localDatabase();
    if (!db.refusal.isEmpty()) {
        Messages::Warning(db.refusal);
        return std::nullopt;
    }
    // Only one backup job may run, so a daily backup still running blocks both menu items.
    if (BackupJob::anyRunning()) {
        Messages::Information(QStringLiteral("Сейчас создаётся резервная копия. Дождитесь её окончания."));
        return std::nullopt;
    }
    return db.path;
}

// Runs the work on a job of its own under the progress window; returns its error ("" when it succeeded).
QString runUnderWindow(QWidget *parent, const QString &caption, const QString &what,
                       std::function<void(const backup::Progress &)> work)
{
    // The window and the job live on this stack. follow is connected before start, because a job
    // that ended before the connection would never set m_ended and waitForEnd would wait forever.
    TBackupProgress window(parent, caption, what);
    BackupJob job;
    window.follow(&job);
    // start refuses while another job runs; the refusal comes back as the error and the window is
    // never shown.
    if (!job.start(std::move(work)))
        return QStringLiteral("Сейчас создаётся резервная копия. Дождитесь её окончания.");
    ModalRunner::exec(&window);
    // waitForEnd returns at once when the job has already ended; otherwise it runs an event loop
    // until it does, so the error is never read early.
    return window.waitForEnd();
}

} // namespace

void setDailyBackupEnabled(bool enabled)
{
    g_dailyBackup = enabled;
}

void setRestartHook(std::function<void()> restart)
{
    g_restart = std::move(restart);
}

void makeBackupNow(QWidget *parent)
{
    const auto database = databaseForMenu();
    if (!database)
        return;
    const QString dir = Session::programDir();
    const config::AppSettings settings = config::AppSettings::load(dir);
    // The moment is taken once here, before the job starts, and passed to makeBackup.
    const QDateTime moment = Clock::now();
    backup::Made made;
    const QString error = runUnderWindow(parent, QStringLiteral("Резервная копия"),
                                         QStringLiteral("Создание и проверка резервной копии базы данных…"),
                                         [&](const backup::Progress &progress) {
                                             made = backup::makeBackup(*database, backupfolder::folderOf(dir), moment,
                                                                       settings, progress);
                                         });
    if (!error.isEmpty()) {
        Messages::Error(error);
        return;
    }
    // made.file is read only when the job reported no error.
    Messages::Information(QStringLiteral("Резервная копия создана и проверена:\n%1").arg(made.file));
}

void restoreFromBackup(QWidget *parent)
{
    const auto database = databaseForMenu();
    if (!database)
        return;
    const QString dir = Session::programDir();
    const QString file = ModalRunner::getOpenFileName(parent, QStringLiteral("Восстановить из копии"),
                                                      backupfolder::folderOf(dir),
                                                      QStringLiteral("Резервные копии (*.fbk)"));
    if (file.isEmpty())
        return;
    if (!Messages::Question(QStringLiteral("Восстановить базу данных из копии %1?\n\nТекущая база будет сохранена рядом "
                                           "с ней под другим именем, и программа запустится заново с восстановленной "
                                           "базой.")
                                .arg(QFileInfo(file).fileName()),
                            Messages::appCaption(), Messages::Buttons::YesNo))
        return;
    const config::AppSettings settings = config::AppSettings::load(dir);
    QString restored;
    const QString error = runUnderWindow(parent, QStringLiteral("Восстановление из копии"),
                                         QStringLiteral("Восстановление и проверка базы данных из копии…"),
                                         [&](const backup::Progress &progress) {
                                             // restoreBeside returns the path of the restored
                                             // file, which replaceDatabase later puts in the
                                             // database's place.
                                             restored = backup::restoreBeside(file, *database, settings, progress);
                                         });
    if (!error.isEmpty()) {
        Messages::Error(error);
        return;
    }
    // The switch: no attachment of this program may stay on either file.
    const QString connected = DM->DatabaseName();
    QString kept;
    try {
        // Disconnecting first means neither file is held by this program while replaceDatabase
        // renames them.
        DM->Disconnect();
        kept = backup::replaceDatabase(*database, restored, Clock::now());
    } catch (const DbError &e) {
        QFile::remove(restored);
        QString text = e.text();
        try {
            if (!DM->Connected())
                DM->Connect(connected, settings.dbUser, settings.dbPassword);
        } catch (const DbError &again) {
            text += QStringLiteral("\n\n") + again.text();
        }
        Messages::Error(text);
        return;
    }
    Messages::Information(QStringLiteral("База данных восстановлена из копии %1.\nПрежняя база сохранена в файле %2.\n\n"
                                         "Программа будет запущена заново.")
                              .arg(QFileInfo(file).fileName(), kept));
    restartProgram();
}

BackupJob *startDailyBackup(QMainWindow *window)
{
    if (!g_dailyBackup)
        return nullptr;
    const LocalDatabase db = localDatabase();
    const QString dir = Session::programDir();
    const QString folder = backupfolder::folderOf(dir);
    // Any one of these conditions returns nullptr before a job or a label is made.
    if (!db.refusal.isEmpty() || backupfolder::hasBackupOn(folder, Clock::today()) || BackupJob::anyRunning())
        return nullptr;
    const config::AppSettings settings = config::AppSettings::load(dir);
    const QDateTime moment = Clock::now();
    // The job and the label are children of the window, so they are destroyed with it if it goes
    // first.
    auto *job = new BackupJob(window);
    auto *shown = new QLabel(window);
    window->statusBar()->addWidget(shown);
    // The result is shared between the work and the finished handler, which both copy the pointer
    // and both outlive this call.
    auto made = std::make_shared<backup::Made>();
    QObject::connect(job, &BackupJob::progress, shown, [shown](double done, const QString &) {
        const QString text = QStringLiteral("Резервная копия базы данных: %1 %").arg(qRound(done * 100));
        shown->setText(text);
        ui::setAccessible(shown, text);
    });
    // Success or failure, the label is deleted and the job scheduled for deletion; a success stays
    // in the status bar for 15000 ms.
    QObject::connect(job, &BackupJob::finished, window, [window = QPointer<QMainWindow>(window), job, shown,
                                                         made](const QString &error) {
        delete shown;
        job->deleteLater();
        if (!error.isEmpty())
            Messages::Warning(QStringLiteral("Не удалось создать ежедневную резервную копию базы данных.\n\n") + error);
        else if (window)
            window->statusBar()->showMessage(QStringLiteral("Резервная копия создана: ") + made->file, 15000);
    });
    // The work copies the database path, folder, moment, settings and the shared result, because
    // the job runs on after this function returns.
    job->start([=](const backup::Progress &progress) {
        *made = backup::makeBackup(db.path, folder, moment, settings, progress);
    });
    return job;
}

} // namespace backups

// ---------------------------------------------------------------- TBackupProgress

TBackupProgress::TBackupProgress(QWidget *parent, const QString &caption, const QString &what) : QDialog(parent)
{
    setWindowTitle(caption);
    setModal(true);
    setMinimumWidth(480);
    whatLabel = new QLabel(what, this);
    ui::setAccessible(whatLabel, what);
    bar = new QProgressBar(this);
    // The bar runs 0 to 100 and done is a share from 0 to 1, so a done of 0.374 shows as
    // qRound(37.4) = 37.
    bar->setRange(0, 100);
    bar->setValue(0);
    ui::setAccessible(bar, QStringLiteral("Выполнено"));
    lineLabel = new QLabel(this);
    lineLabel->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(whatLabel);
    layout->addWidget(bar);
    layout->addWidget(lineLabel);
}

void TBackupProgress::follow(BackupJob *job)
{
    connect(job, &BackupJob::progress, this, [this](double done, const QString &line) {
        bar->setValue(qRound(done * 100));
        // An empty line keeps the last one shown.
        if (!line.isEmpty()) {
            lineLabel->setText(line);
            ui::setAccessible(lineLabel, line);
        }
    });
    connect(job, &BackupJob::finished, this, [this](const QString &error) {
        // m_ended is set before ended is emitted, so waitForEnd, reject and closeEvent all see the
        // job as over.
        m_ended = true;
        m_error = error;
        emit ended();
        // done is called only while the window is shown: Accepted when error is empty, otherwise
        // Rejected.
        if (isVisible())
            done(error.isEmpty() ? QDialog::Accepted : QDialog::Rejected);
    });
}

QString TBackupProgress::waitForEnd()
{
    if (!m_ended) {
        QEventLoop loop;
        connect(this, &TBackupProgress::ended, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return m_error;
}

void TBackupProgress::reject()
{
    // Escape is ignored until the job has ended.
    if (m_ended)
        QDialog::reject();
}

void TBackupProgress::closeEvent(QCloseEvent *event)
{
    // The title bar's close is ignored until the job has ended.
    if (m_ended)
        QDialog::closeEvent(event);
    else
        event->ignore();
}
