/*
 * Builds a new shop database and the first Connection file of a data folder. createDatabase fills
 * a server database in place. For a local path it fills a file under a temporary, per-process name
 * and renames it onto the target only after the schema and any demo contents are in. makeShop
 * picks local or server mode from the operator's choice and creates the local database only when
 * none exists yet. It writes the Connection lines last.
 */
#include "data/newshop.h"

#include "core/config.h"
#include "data/demo.h"
#include "data/dm.h"
#include "data/schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <cstdio>
#include <stdexcept>

namespace newshop {
namespace {

// A name with a colon that does not start with a slash counts as host:path on a server. For
// example, "srv:/db/a.fdb" is remote and "/data/a.fdb" is local.
bool isRemote(const QString &databaseName)
{
    return databaseName.contains(QLatin1Char(':')) && !databaseName.startsWith(QLatin1Char('/'));
}

// Each step throws on failure, so the later steps are not reached. The schema and the
// administrator are laid down through a TDM connection of its own, opened after the database
// exists.
void fillDatabase(const QString &databaseName, const config::AppSettings &settings, Contents contents, bool legacy)
{
    schema::CreateDatabase(databaseName, settings.dbUser, settings.dbPassword);
    TDM dm;
    dm.Connect(databaseName, settings.dbUser, settings.dbPassword);
    schema::CreateSchema(dm, settings.adminLogin, settings.adminPassword, legacy);
    if (contents == Contents::Demo)
        demo::FillDemo(dm);
    dm.Disconnect();
}

} // namespace

void createDatabase(const QString &databaseName, const config::AppSettings &settings, Contents contents,
                    bool replace, bool legacy)
{
    // A server database cannot be built aside and renamed, so it is filled directly. The existence
    // check and the replace flag do not apply to it.
    if (isRemote(databaseName)) {
        fillDatabase(databaseName, settings, contents, legacy);
        return;
    }
    if (QFileInfo::exists(databaseName) && !replace)
        throw std::runtime_error(
            QStringLiteral("%1 already exists").arg(databaseName).toLocal8Bit().toStdString());
    // The temporary name carries the process id, for example SHOP.FDB.building-4711. Two processes
    // building the same database therefore do not write into one file.
    const QString building =
        databaseName + QStringLiteral(".building-%1").arg(QCoreApplication::applicationPid());
    // A leftover from an earlier failed build under the same name is removed first. The guard
    // removes the temporary file on every exit; after a successful rename that file no longer
    // exists, so nothing is lost.
    QFile::remove(building);
    auto cleanup = qScopeGuard([&] { QFile::remove(building); });
    fillDatabase(building, settings, contents, legacy);
    // The rename comes after fillDatabase has disconnected. The file that appears under
    // databaseName is therefore complete.
    if (std::rename(QFile::encodeName(building).constData(), QFile::encodeName(databaseName).constData()) != 0)
        throw std::runtime_error(QStringLiteral("cannot rename %1 to %2")
                                     .arg(building, databaseName)
                                     .toLocal8Bit()
                                     .toStdString());
}

bool makeShop(const QString &dataDir, const Choice &choice, QString *error)
{
    // Guarantees a trailing slash so that file names can be appended to the folder.
    const QString dir = dataDir.endsWith(QLatin1Char('/')) ? dataDir : dataDir + QLatin1Char('/');
    // Local mode is the default connection; a Server choice replaces it below.
    config::Connection connection{QStringLiteral("local"), QStringLiteral("127.0.0.1"), QStringLiteral("LocalPath")};
    if (choice.kind == Choice::Kind::Server) {
        // A blank host or path is refused before anything is created or written.
        if (choice.host.trimmed().isEmpty() || choice.path.trimmed().isEmpty()) {
            *error = QStringLiteral("Укажите сервер и путь к базе на сервере.");
            return false;
        }
        connection = {QStringLiteral("server"), choice.host.trimmed(), choice.path.trimmed()};
    } else {
        // An existing local database file is used as it is, and only the Connection is written.
        const QString database = connection.databasePath(dir);
        if (!QFileInfo::exists(database)) {
            try {
                const Contents contents = choice.kind == Choice::Kind::Demo ? Contents::Demo : Contents::Empty;
                // The settings are read from the data folder itself: the user, the password and
                // the administrator that the new database gets.
                createDatabase(database, config::AppSettings::load(dir), contents);
            } catch (const DbError &e) {
                *error = QStringLiteral("Не удалось создать базу %1: %2").arg(database, e.text());
                return false;
            } catch (const std::exception &e) {
                *error = QStringLiteral("Не удалось создать базу %1: %2")
                             .arg(database, QString::fromLocal8Bit(e.what()));
                return false;
            }
        }
    }
    // The Connection file is written only once the database exists. A failed creation therefore
    // leaves no Connection behind, and writeLines reports its own failure through error.
    return config::writeLines(dir + QStringLiteral("Connection"), connection.toLines(), error);
}

} // namespace newshop
