#pragma once
#include <QString>
#include <QStringList>

class TDM;

namespace schema {

// Creates an empty database file with the character set WIN1251 (through the Firebird client; embedded engine
// for a plain path). Throws DbError.
void CreateDatabase(const QString &databaseName, const QString &user, const QString &password);

// Creates every table, the generators, the indexes, the rows NASTR and MDAT with KOD = 1 and the default
// administrator on an empty, connected database. With legacy true the tables are those of an older database
// (no stock counters, no ZAKCOUNT, plain-text passwords in a 15-character column), for upgrade tests.
void CreateSchema(TDM &dm, const QString &adminLogin, const QString &adminPassword, bool legacy = false);

// The DDL statements of CreateSchema, in order.
QStringList SchemaStatements(bool legacy);

// The eighteen generators.
QStringList Generators();

// Brings an older database up to date: adds the stock counters and ZAKCOUNT (each step only when its column is
// missing), the tables, generators and indexes a newer database has, and turns plain-text passwords into hashes.
// Returns the number of steps run. One workstation at a time: a second one opening the same database waits until
// the first has finished, then finds nothing left to do. Throws DbError.
int UpgradeSchema(TDM &dm);

// Lets go of the change log's old rows: keeps the newest `keep` numbers (the lists compare only the newest
// thousand). Run at start-up. Returns the rows deleted. Throws DbError.
int PruneChangeLog(TDM &dm, int keep = 100000);

} // namespace schema
