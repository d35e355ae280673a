#pragma once
#include <QVariantMap>
#include <QVector>

class TDM;

// The login against USR in two steps, so that the password check (Argon2id: a fifth of a second of CPU and 64 MB
// while it runs) can run off the window's thread while that thread goes on: first the users with the login, read on
// the connection, then the first of them whose stored hash the password matches, which needs no database.
namespace usrlogin {

// The users with exactly this login, by KOD; each row as column (upper case) -> value. Throws DbError.
QVector<QVariantMap> candidates(TDM &dm, const QString &login);

// The first of these users whose stored hash (PS) the password matches; empty when none. Safe on any thread.
QVariantMap firstMatch(const QVector<QVariantMap> &users, const QString &password);

} // namespace usrlogin
