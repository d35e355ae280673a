#pragma once
#include <QString>

// Users' passwords are stored as Argon2id hashes (libsodium's crypto_pwhash_str format).
namespace passwords {
// Hashes a password; throws std::runtime_error when memory for hashing cannot be had.
QString hash(const QString &password);
bool verify(const QString &stored, const QString &password);
// True for a stored value that is a hash made by hash() (false for a plain-text password of an older database).
bool isHash(const QString &stored);
// The column width a hash needs.
constexpr int kStoredWidth = 128;
} // namespace passwords
