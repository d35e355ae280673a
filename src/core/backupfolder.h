#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// The rules of the backup folder (<data folder>/Backup/), without SQL: the names of the backups, which is newest,
// whether one was made on a day, which are pruned, and the temporary files of a run that did not finish.
//
// A backup is written and checked under a temporary name ("unfinished-" + the final name) and renamed to its final
// name VELMORA-YYYY-MM-DD-HHMMSS.fbk only when complete, so every file with a final name is a whole backup. A run
// is one at a time (one program holds the database), so a temporary file found when a run starts is left from a
// run that was killed, and is removed.
namespace backupfolder {

// "Backup/" under the data folder (given with a trailing "/").
QString folderOf(const QString &dataFolder);

// VELMORA-YYYY-MM-DD-HHMMSS.fbk for a moment of the workstation's clock.
QString fileName(const QDateTime &moment);
// The calendar day a backup's file name stands for; nullopt for any other name (a temporary file, a file of the
// operator's own).
std::optional<QDate> dayOf(const QString &fileName);
// The temporary names of a run: the backup being written and the database its check restores into.
QString temporaryName(const QString &finalName);
QString verifyDatabaseName(const QString &finalName);
bool isTemporary(const QString &fileName);

// The backups in the folder (file names), newest first.
QStringList backups(const QString &folder);
// Whether a backup of that calendar day is there.
bool hasBackupOn(const QString &folder, const QDate &day);
// The name for a new backup made at `moment` that no file in the folder has yet (a second backup in the same
// second takes the next free second).
QString freshName(const QString &folder, const QDateTime &moment);
// Deletes all but the newest `keep` backups (keep < 1 counts as 1); returns the names deleted.
QStringList prune(const QString &folder, int keep);
// Deletes the temporary files of runs that did not finish; returns the names deleted.
QStringList removeStale(const QString &folder);

// The name the current database keeps beside the restored one: <base>-before-restore-YYYY-MM-DD-HHMMSS.<suffix>
// ("VELMORA-before-restore-2026-03-07-101500.fdb" for VELMORA.FDB).
QString beforeRestoreName(const QString &databaseFileName, const QDateTime &moment);

} // namespace backupfolder
