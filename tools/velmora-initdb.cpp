// velmora-initdb: creates a database (empty or with demo data), upgrades an existing one, or writes a local
// Connection file.
#include "core/config.h"
#include "data/demo.h"
#include "data/dm.h"
#include "data/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QFileInfo>
#include <cstdio>

namespace {
int usage()
{
    std::fputs("usage: velmora-initdb [--demo] [--force] [--legacy] PATH      create a database\n"
               "       velmora-initdb --upgrade PATH                         bring a database up to date\n"
               "       velmora-initdb --write-connection DIR                 write DIR/Connection (local) if missing\n",
               stderr);
    return 2;
}
void fail(const QString &text)
{
    std::fprintf(stderr, "velmora-initdb: %s\n", text.toLocal8Bit().constData());
}
} // namespace

int main(int argc, char **argv)
{
    config::PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    bool demoData = false, force = false, legacy = false, upgrade = false, writeConn = false;
    QString path;
    for (const QString &a : app.arguments().mid(1)) {
        if (a == "--demo") demoData = true;
        else if (a == "--force") force = true;
        else if (a == "--legacy") legacy = true;
        else if (a == "--upgrade") upgrade = true;
        else if (a == "--write-connection") writeConn = true;
        else if (a.startsWith("--")) return usage();
        else if (path.isEmpty()) path = a;
        else return usage();
    }
    if (path.isEmpty())
        return usage();

    if (writeConn) {
        const QString file = QDir(path).filePath("Connection");
        if (QFileInfo::exists(file))
            return 0;
        config::Connection c{"local", "127.0.0.1", "LocalPath"};
        QString err;
        if (!config::writeLines(file, c.toLines(), &err)) {
            fail(err);
            return 1;
        }
        return 0;
    }

    const QString dir = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + '/';
    const config::AppSettings settings = config::AppSettings::load(dir);
    const bool remote = path.contains(':') && !path.startsWith('/');
    if (!remote)
        path = QFileInfo(path).absoluteFilePath();
    try {
        TDM dm;
        if (upgrade) {
            dm.Connect(path, settings.dbUser, settings.dbPassword);
            const int steps = schema::UpgradeSchema(dm);
            std::printf("%d upgrade step(s) run\n", steps);
            return 0;
        }
        if (!remote && QFileInfo::exists(path) && !force) {
            fail(QStringLiteral("%1 already exists (use --force to replace it)").arg(path));
            return 1;
        }
        // A local database is built under a temporary name and renamed into place when complete, so a reader
        // of PATH (another test, a running program) never meets a half-built file.
        const QString building = remote ? path : path + QStringLiteral(".building-%1").arg(QCoreApplication::applicationPid());
        if (!remote)
            QFile::remove(building);
        auto cleanup = qScopeGuard([&] {
            if (!remote)
                QFile::remove(building);
        });
        schema::CreateDatabase(building, settings.dbUser, settings.dbPassword);
        dm.Connect(building, settings.dbUser, settings.dbPassword);
        schema::CreateSchema(dm, settings.adminLogin, settings.adminPassword, legacy);
        if (demoData)
            demo::FillDemo(dm);
        dm.Disconnect();
        if (!remote && std::rename(QFile::encodeName(building).constData(), QFile::encodeName(path).constData()) != 0) {
            fail(QStringLiteral("cannot rename %1 to %2").arg(building, path));
            return 1;
        }
        std::printf("created %s%s\n", path.toLocal8Bit().constData(), demoData ? " with demo data" : "");
        return 0;
    } catch (const DbError &e) {
        fail(e.text());
        return 1;
    } catch (const std::exception &e) {
        fail(QString::fromLocal8Bit(e.what()));
        return 1;
    }
}
