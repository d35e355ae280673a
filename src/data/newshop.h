#pragma once
#include <QString>

namespace config {
struct AppSettings;
}

// Making a shop: a new database (empty or with the demo shop), and the first start of a data folder that holds none.
namespace newshop {

enum class Contents { Empty, Demo };

// Creates the database at databaseName (a local path, or host:path on a server) with the schema, the default
// administrator and, for Demo, the demo shop. A local file is built under a temporary name and renamed into place
// when complete, so nobody ever opens a half-built database; an existing file is refused unless replace is set.
// Throws DbError or std::runtime_error with the reason.
void createDatabase(const QString &databaseName, const config::AppSettings &settings, Contents contents,
                    bool replace = false, bool legacy = false);

// What the operator chose for a data folder without a shop.
struct Choice {
    enum class Kind { Empty, Demo, Server };
    Kind kind = Kind::Demo;
    QString host; // Server: the host (or host/port)
    QString path; // Server: the database's path on the server
};

// Makes the shop in dataDir (which must exist): for Empty and Demo the local database VELMORA.FDB and a Connection
// for local mode; for Server only the Connection. A database file already in the folder is never replaced: it is
// used as it is. False with the reason when something could not be made; nothing half-made is left behind.
bool makeShop(const QString &dataDir, const Choice &choice, QString *error);

} // namespace newshop
