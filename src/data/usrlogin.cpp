/*
 * Reads the USR rows for a login on the connection, then picks the first row whose stored PS hash
 * the password verifies, with no database needed for that step. A CheckedPasswords object, guarded
 * by its mutex, keeps each hash and password pair with its outcome so that a repeated check skips
 * verification. candidates must run first; firstMatch works only on the rows it returned.
 */
#include "data/usrlogin.h"

#include "core/passwords.h"
#include "data/dm.h"

#include <QSqlRecord>

namespace usrlogin {

QVector<QVariantMap> candidates(TDM &dm, const QString &login)
{
    QSqlQuery q = dm.prepare(QStringLiteral("select * from USR where LG=:LG order by KOD"));
    TDM::bindAll(q, {{"LG", login}});
    dm.execPrepared(q, QStringLiteral("UsrLogIn"));
    QVector<QVariantMap> users;
    while (q.next()) {
        QVariantMap row;
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            row.insert(rec.fieldName(i).toUpper(), q.value(i));
        users << row;
    }
    q.finish();
    return users;
}

std::optional<bool> CheckedPasswords::outcome(const QString &hash, const QString &password) const
{
    const std::lock_guard lock(m_mutex);
    for (const Check &c : m_checks)
        if (c.hash == hash && c.password == password)
            return c.matches;
    return std::nullopt;
}

void CheckedPasswords::remember(const QString &hash, const QString &password, bool matches)
{
    // Only the first outcome for a pair is stored, so the list holds no duplicate pairs.
    if (outcome(hash, password))
        return;
    const std::lock_guard lock(m_mutex);
    m_checks.push_back({hash, password, matches});
}

QVariantMap firstMatch(const QVector<QVariantMap> &users, const QString &password, CheckedPasswords *checked)
{
    for (const QVariantMap &row : users) {
        const QString hash = row.value(QStringLiteral("PS")).toString();
        std::optional<bool> matches = checked ? checked->outcome(hash, password) : std::nullopt;
        if (!matches) {
            matches = passwords::verify(hash, password);
            if (checked)
                checked->remember(hash, password, *matches);
        }
        // Rows come ordered by KOD, so when two users share a login and both match, the lower KOD
        // wins.
        if (*matches)
            return row;
    }
    return {};
}

} // namespace usrlogin
