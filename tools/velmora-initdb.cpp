// velmora-initdb: creates a database (empty or with demo data), upgrades an existing one, or writes a local
// Connection file.
#include "core/config.h"
#include "data/dm.h"
#include "data/newshop.h"
#include "data/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {
int usage()
{
    // Prints all three command forms; main returns the 2 as the exit code.
    std::fputs("usage: velmora-initdb [--demo] [--force] [--legacy] PATH      create a database\n"
               "       velmora-initdb --upgrade PATH                         bring a database up to date\n"
               "       velmora-initdb --write-connection DIR                 write DIR/Connection (local) if missing\n",
               stderr);
    return 2;
}
void fail(const QString &text)
{
    // Only prints; each caller returns 1 itself.
    std::fprintf(stderr, "velmora-initdb: %s\n", text.toLocal8Bit().constData());
}
} // namespace

int main(int argc, char **argv)
{
    config::PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    bool demoData = false, force = false, legacy = false, upgrade = false, writeConn = false;
    QString path;
    // Flags may come in any order and may combine. An unknown "--" option, or a second path, stops
    // with usage.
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
        // An existing Connection file is left as it is and counts as success.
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

    // The settings, including the database user and password, come from the executable's folder,
    // not the working directory.
    const QString dir = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + '/';
    const config::AppSettings settings = config::AppSettings::load(dir);
    // A path with a colon that does not start with "/" is taken as host:path: "srv:/db/a.fdb" is
    // remote, "/tmp/a:b" is local. Only local paths are made absolute.
    const bool remote = path.contains(':') && !path.startsWith('/');
    if (!remote)
        path = QFileInfo(path).absoluteFilePath();
    try {
        // --upgrade is checked before creation, so with it, --demo, --force and --legacy have no
        // effect.
        if (upgrade) {
            TDM dm;
            dm.Connect(path, settings.dbUser, settings.dbPassword);
            const int steps = schema::UpgradeSchema(dm);
            std::printf("%d upgrade step(s) run\n", steps);
            return 0;
        }
        // The existence check applies only to local files; remote paths skip it.
        if (!remote && QFileInfo::exists(path) && !force) {
            fail(QStringLiteral("%1 already exists (use --force to replace it)").arg(path));
            return 1;
        }
        newshop::createDatabase(path, settings, demoData ? newshop::Contents::Demo : newshop::Contents::Empty, force,
                                legacy);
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
