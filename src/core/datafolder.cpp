/*
 * Works out which folder holds the shop's data and gets it ready for use. resolve picks the folder
 * from the command line, the program's folder, the remembered folder or the default, in that order
 * of precedence. remember and rememberedDir keep the user's choice in a per-user INI settings
 * file. prepare creates the folder with Export and Tmp, and copies the shipped templates into
 * Resources through copyTree under a temporary name. Every path goes through normalized, so
 * comparisons and concatenations see absolute paths that end in "/".
 */
#include "core/datafolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace datafolder {
namespace {

// Both rememberedDir and remember open the same per-user INI file, so a value written by one is
// read by the other.
QSettings userSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("velmora"), QStringLiteral("velmora"));
}

const QString kRememberedKey = QStringLiteral("dataFolder");

bool copyTree(const QString &from, const QString &to, QString *error)
{
    // Hidden entries are included so dot-files are copied too; a file named ".keep" is skipped,
    // while its folder is still made by the directory branch.
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    if (!QDir().mkpath(to)) {
        *error = QStringLiteral("Не удалось создать папку %1").arg(to);
        return false;
    }
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // The entry's path relative to the source becomes the path under the target: from
        // "/p/Resources" and "/p/Resources/x/a.odt", the target is to + "/x/a.odt".
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(info.filePath());
        if (info.isDir()) {
            if (!QDir().mkpath(target)) {
                *error = QStringLiteral("Не удалось создать папку %1").arg(target);
                return false;
            }
        } else if (info.fileName() != QLatin1String(".keep") && !QFile::copy(info.filePath(), target)) {
            *error = QStringLiteral("Не удалось скопировать шаблон %1 в %2").arg(info.filePath(), target);
            return false;
        }
    }
    return true;
}

} // namespace

// Empty input stays empty so callers can still tell "not given". QDir::cleanPath drops a trailing
// slash except on "/" itself, so the check below adds one only where it is missing and the root
// does not become "//".
QString normalized(const QString &dir)
{
    if (dir.isEmpty())
        return dir;
    const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
    return clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/');
}

Location resolve(const QString &commandLineDir, const QString &programDir, const QString &rememberedDir,
                 const QString &defaultDir)
{
    if (!commandLineDir.isEmpty())
        return {normalized(commandLineDir), Source::CommandLine};
    // The program's folder wins over a remembered choice only while it holds a Connection file.
    if (QFileInfo::exists(normalized(programDir) + QStringLiteral("Connection")))
        return {normalized(programDir), Source::BesideProgram};
    if (!rememberedDir.isEmpty())
        return {normalized(rememberedDir), Source::Remembered};
    return {normalized(defaultDir), Source::Default};
}

QString defaultDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString rememberedDir()
{
    return userSettings().value(kRememberedKey).toString();
}

void remember(const QString &dir)
{
    QSettings settings = userSettings();
    // Choosing the default folder removes the key, so rememberedDir then returns empty and resolve
    // falls through to Source::Default.
    if (dir.isEmpty() || normalized(dir) == normalized(defaultDir()))
        settings.remove(kRememberedKey);
    else
        settings.setValue(kRememberedKey, normalized(dir));
}

bool holdsShop(const QString &dir)
{
    const QString d = normalized(dir);
    return QFileInfo::exists(d + QStringLiteral("Connection")) || QFileInfo::exists(d + QStringLiteral("VELMORA.FDB"));
}

QString shippedTemplates(const QString &programDir)
{
    const QString program = normalized(programDir);
    for (const QString &candidate : {program + QStringLiteral("Resources"),
                                     program + QStringLiteral("../share/velmora/Resources")}) {
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    }
    return {};
}

bool prepare(const QString &dir, const QString &shippedTemplatesDir, QString *error)
{
    const QString d = normalized(dir);
    // The empty entry makes the folder itself; mkpath also succeeds when a folder already exists.
    for (const QString &sub : {QString(), QStringLiteral("Export"), QStringLiteral("Tmp")}) {
        if (!QDir().mkpath(d + sub)) {
            *error = QStringLiteral("Не удалось создать папку %1").arg(d + sub);
            return false;
        }
    }
    const QString templates = d + QStringLiteral("Resources");
    // Nothing is copied when no templates ship with the program, when Resources already exists
    // (the shop's edited copies stay), or when the shipped folder is that same Resources folder.
    if (shippedTemplatesDir.isEmpty() || QFileInfo::exists(templates)
        || QDir::cleanPath(shippedTemplatesDir) == QDir::cleanPath(templates))
        return true;
    // The process id keeps two programs starting at once from writing into the same temporary
    // folder; leftovers of an earlier run with that name are cleared first.
    const QString copying = templates + QStringLiteral(".copying-%1").arg(QCoreApplication::applicationPid());
    QDir(copying).removeRecursively();
    // Resources appears only through the rename, after the copy is complete, so a half-finished
    // copy is never taken for the templates.
    if (!copyTree(shippedTemplatesDir, copying, error) || !QDir().rename(copying, templates)) {
        QDir(copying).removeRecursively();
        // Another program starting on the same folder may have put its copy in place first.
        if (error->isEmpty() && QFileInfo(templates).isDir())
            return true;
        // An empty error means the copy itself succeeded and only the rename failed, so this
        // message is added; a copy failure keeps copyTree's own message.
        if (error->isEmpty())
            *error = QStringLiteral("Не удалось переименовать %1 в %2").arg(copying, templates);
        return false;
    }
    return true;
}

} // namespace datafolder
