#pragma once
#include <QVariantMap>
#include <QVector>

#include <mutex>
#include <optional>
#include <vector>

class TDM;

// The login against USR in two steps, so that the password check (Argon2id: a fifth of a second of CPU and 64 MB
// while it runs) can run off the window's thread while that thread goes on: first the users with the login, read on
// the connection, then the first of them whose stored hash the password matches, which needs no database.
namespace usrlogin {

// The users with exactly this login, by KOD; each row as column (upper case) -> value. Throws DbError.
QVector<QVariantMap> candidates(TDM &dm, const QString &login);

// The outcomes of checks already made. A stored hash and a password give the same answer every time, so a check
// repeated with both unchanged costs nothing: "Вход" on the login window prefilled by the probe of the default
// administrator, or on a password checked as it was typed. Kept only while the login window is open. Safe on any
// thread.
class CheckedPasswords {
public:
    std::optional<bool> outcome(const QString &hash, const QString &password) const;
    void remember(const QString &hash, const QString &password, bool matches);

private:
    struct Check {
        QString hash, password;
        bool matches;
    };
    mutable std::mutex m_mutex;
    std::vector<Check> m_checks;
};

// The first of these users whose stored hash (PS) the password matches; empty when none. Checks already made in
// `checked` are not made again; those made here are added to it. Safe on any thread.
QVariantMap firstMatch(const QVector<QVariantMap> &users, const QString &password, CheckedPasswords *checked = nullptr);

} // namespace usrlogin
