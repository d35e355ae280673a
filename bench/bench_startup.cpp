// velmora-bench-startup SHOP.fdb LOGIN PASSWORD [RUNS]: the program's start on a copy of a large shop, the login
// window driven with the given user and password, each run in a process of its own (the engine's cache starts
// empty, as at a real start). The phases of a run:
//   (w) the main window built (TMain and its tabs, before the database is opened);
//   (c) the database opened: connection, schema check and upgrade, the change log pruned, the settings row read and
//       the default administrator probed, up to the login window;
//   (v) one password check alone (UsrLogIn, measured after the run): the Argon2id verification and its select;
//   (p) the prefetch: what the window's thread does while the password is checked (the orders list's first page
//       read, its count started);
//   (l) "Вход" pressed to the login done and the lists started (FormShow returns);
//   (f) "Вход" pressed to the first rows of the orders list on screen.
// The copy gets a backup of today in its folder, so the daily backup does not run (it does once a day, in the
// background). RUNS (default 5) runs; min and median of each phase.
#include "app/hooks.h"
#include "app/logpas.h"
#include "app/main.h"
#include "core/config.h"
#include "data/dm.h"
#include "ui/modalrunner.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

double msSince(Steady::time_point t0) { return std::chrono::duration<double, std::milli>(Steady::now() - t0).count(); }

// One start in this process; prints "phase ms" lines.
int startOnce(const QString &dataDir, const QString &login, const QString &password)
{
    TDM dm;
    DM = &dm;
    app::installWindowHooks();
    auto t0 = Steady::now();
    TMain mainWindow(dataDir);
    mainWindow.FormCreate();
    std::printf("window %.1f\n", msSince(t0));

    t0 = Steady::now();
    Steady::time_point pressed;
    ModalRunner::setHandler([&](QDialog *dialog) {
        auto *w = qobject_cast<TLogPas *>(dialog);
        if (!w)
            return int(QDialog::Rejected);
        std::printf("database %.1f\n", msSince(t0));
        w->loginEdit->setText(login);
        w->passwordEdit->setText(password);
        if (const std::function<void()> prefetch = w->prefetch) {
            w->prefetch = [prefetch] {
                const auto p0 = Steady::now();
                prefetch();
                std::printf("prefetch %.1f\n", msSince(p0));
            };
        }
        pressed = Steady::now();
        w->loginButton->click();
        return w->result();
    });
    if (!mainWindow.FormShow()) {
        std::fprintf(stderr, "the login failed\n");
        return 1;
    }
    std::printf("login %.1f\n", msSince(pressed));
    // The list's first page is read before FormShow returns (its count follows in the background): the first
    // rows are on screen once the window has painted.
    mainWindow.showAtRememberedPlace();
    QCoreApplication::processEvents();
    if (mainWindow.ZakazModel->rowCount() == 0) {
        std::fprintf(stderr, "the orders list was not read\n");
        return 1;
    }
    std::printf("first %.1f\n", msSince(pressed));
    mainWindow.waitForOrders();
    t0 = Steady::now();
    if (dm.UsrLogIn(login, password).isEmpty())
        return 1;
    std::printf("verify %.1f\n", msSince(t0));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    config::PinLocalTimeZone(); // as the program does
    config::KeepListMemory();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 4 && args[0] == QLatin1String("--once"))
        return startOnce(args[1], args[2], args[3]);
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: velmora-bench-startup SHOP.fdb LOGIN PASSWORD [RUNS]\n");
        return 2;
    }
    const int runs = args.size() > 3 ? std::max(1, args[3].toInt()) : 5;

    // The data folder: the shop copied in, local mode, a backup of today, a settings folder of its own.
    QTemporaryDir folder;
    const QString dataDir = folder.path() + u'/';
    if (!folder.isValid() || !QFile::copy(args[0], dataDir + QStringLiteral("VELMORA.FDB"))
        || !QDir().mkpath(dataDir + QStringLiteral("Backup")) || !QDir().mkpath(dataDir + QStringLiteral("config"))) {
        std::fprintf(stderr, "cannot copy the shop into a temporary folder\n");
        return 1;
    }
    QFile::setPermissions(dataDir + QStringLiteral("VELMORA.FDB"), QFile::ReadOwner | QFile::WriteOwner);
    QFile backup(dataDir + QStringLiteral("Backup/VELMORA-%1-000000.fbk")
                               .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    QProcess initdb;
    initdb.start(QCoreApplication::applicationDirPath() + QStringLiteral("/velmora-initdb"),
                 {QStringLiteral("--write-connection"), dataDir});
    if (!backup.open(QIODevice::WriteOnly) || !initdb.waitForFinished(-1) || initdb.exitCode() != 0) {
        std::fprintf(stderr, "cannot prepare the data folder\n");
        return 1;
    }
    backup.close();

    std::map<std::string, std::vector<double>> phases;
    for (int i = 0; i <= runs; ++i) { // the first run brings the copy's schema up to date and is not counted
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dataDir + QStringLiteral("config"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--once"), dataDir, args[1], args[2]});
        if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "run %d failed\n", i);
            return 1;
        }
        const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
        std::fprintf(stderr, "  run %d:", i);
        for (const QByteArray &line : lines) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 2)
                continue;
            std::fprintf(stderr, " %s %s", parts[0].constData(), parts[1].constData());
            if (i > 0)
                phases[parts[0].toStdString()].push_back(parts[1].toDouble());
        }
        std::fprintf(stderr, "\n");
    }
    std::printf("velmora-bench-startup: %d runs, ms\n%-10s %10s %10s\n", runs, "phase", "min", "median");
    for (const char *name : {"window", "database", "verify", "prefetch", "login", "first"}) {
        std::vector<double> v = phases[name];
        std::sort(v.begin(), v.end());
        if (!v.empty())
            std::printf("%-10s %10.1f %10.1f\n", name, v.front(), v[v.size() / 2]);
    }
    return 0;
}
