/*
 * Names, finds and removes the files of the backup folder by name alone. A final name carries its
 * moment as a stamp from the year down to the second, so sorting names sorts moments. dayOf is the
 * one test of whether a file is a backup, and backups, hasBackupOn and prune all rest on it. The
 * "unfinished-" prefix marks the files of a run in progress, which freshName avoids and
 * removeStale deletes.
 */
#include "core/backupfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace backupfolder {

namespace {
const QString kStampFormat = QStringLiteral("yyyy-MM-dd-HHmmss");
const QString kPrefix = QStringLiteral("VELMORA-");
const QString kSuffix = QStringLiteral(".fbk");
const QString kTemporaryPrefix = QStringLiteral("unfinished-");

QStringList filesOf(const QString &folder)
{
    // Hidden and system files are listed too, so removeStale sees every leftover file.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}
} // namespace

QString folderOf(const QString &dataFolder)
{
    return dataFolder + QStringLiteral("Backup/");
}

QString fileName(const QDateTime &moment)
{
    return kPrefix + moment.toString(kStampFormat) + kSuffix;
}

std::optional<QDate> dayOf(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^VELMORA-(\\d{4}-\\d{2}-\\d{2})-(\\d{6})\\.fbk$"));
    const auto m = pattern.match(name);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate day = QDate::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd"));
    // The pattern alone lets through names like "2026-02-30" or a time of "996000". Both date and
    // time must be real for a name to count as a backup.
    if (!day.isValid() || !QTime::fromString(m.captured(2), QStringLiteral("HHmmss")).isValid())
        return std::nullopt;
    return day;
}

QString temporaryName(const QString &finalName)
{
    return kTemporaryPrefix + finalName;
}

QString verifyDatabaseName(const QString &finalName)
{
    return kTemporaryPrefix + QFileInfo(finalName).completeBaseName() + QStringLiteral("-check.fdb");
}

bool isTemporary(const QString &name)
{
    return name.startsWith(kTemporaryPrefix);
}

QStringList backups(const QString &folder)
{
    QStringList names;
    for (const QString &name : filesOf(folder))
        if (dayOf(name))
            names << name;
    // The stamp's digits run from the year down to the second: the names sort as the moments do.
    std::sort(names.begin(), names.end(), std::greater<QString>());
    return names;
}

bool hasBackupOn(const QString &folder, const QDate &day)
{
    const QStringList names = backups(folder);
    // backups keeps only names that dayOf accepts, so *dayOf always has a value here.
    return std::any_of(names.begin(), names.end(), [&](const QString &n) { return *dayOf(n) == day; });
}

QString freshName(const QString &folder, const QDateTime &moment)
{
    const QDir dir(folder);
    QDateTime at = moment;
    // A second is taken if either its finished or its unfinished file exists. When both 10:15:00
    // files are present, the name moves to 10:15:01.
    while (dir.exists(fileName(at)) || dir.exists(temporaryName(fileName(at))))
        at = at.addSecs(1);
    return fileName(at);
}

QStringList prune(const QString &folder, int keep)
{
    const QStringList names = backups(folder);
    QStringList removed;
    // Names run newest first, so indexes from `keep` on are the older ones. A keep of 0 still
    // leaves the newest. A file that fails to delete stays and is not reported.
    for (qsizetype i = std::max(keep, 1); i < names.size(); ++i)
        if (QFile::remove(folder + names.at(i)))
            removed << names.at(i);
    return removed;
}

QStringList removeStale(const QString &folder)
{
    QStringList removed;
    for (const QString &name : filesOf(folder))
        if (isTemporary(name) && QFile::remove(folder + name))
            removed << name;
    return removed;
}

QString beforeRestoreName(const QString &databaseFileName, const QDateTime &moment)
{
    const QFileInfo fi(databaseFileName);
    // The suffix is lower-cased, and "fdb" is used when the file has none.
    const QString suffix = fi.suffix().isEmpty() ? QStringLiteral("fdb") : fi.suffix().toLower();
    return fi.completeBaseName() + QStringLiteral("-before-restore-") + moment.toString(kStampFormat)
           + QLatin1Char('.') + suffix;
}

} // namespace backupfolder
