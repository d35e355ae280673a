/*
 * Keeps the logged-in user, the rights and the program folder in file-local variables that the
 * accessors return and that logIn, the setters and clear overwrite.
 */
#include "core/session.h"

#include <QCoreApplication>

namespace Session {
namespace {
User g_user;
TPRAVA g_rights;
QString g_programDir;
} // namespace

const User &user()
{
    return g_user;
}

const TPRAVA &rights()
{
    return g_rights;
}

void logIn(const User &user, const TPRAVA &rights)
{
    g_user = user;
    g_rights = rights;
}

void setRights(const TPRAVA &rights)
{
    g_rights = rights;
}

void setRight(const QString &field, int level)
{
    if (int *f = g_rights.field(field))
        *f = level;
}

void clear()
{
    g_user = User{};
    g_rights = TPRAVA{};
}

QString programDir()
{
    // Filled on first use when setProgramDir was never called.
    if (g_programDir.isEmpty())
        setProgramDir(QCoreApplication::applicationDirPath());
    return g_programDir;
}

void setProgramDir(const QString &dir)
{
    g_programDir = dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
    // The trailing slash lets callers append a file name directly, as secrets does with
    // KeyFileName.
    if (!g_programDir.endsWith(QLatin1Char('/')))
        g_programDir += QLatin1Char('/');
}

} // namespace Session
