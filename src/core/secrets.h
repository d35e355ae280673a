#pragma once
#include <QString>
#include <optional>

// The mailbox password (NASTR.MPS) is stored encrypted with libsodium's crypto_secretbox (XSalsa20-Poly1305)
// under a key kept in a file beside the program, readable and writable by its owner only. Every workstation on
// the same database needs a copy of the same file, so a key is made only while no sealed password is stored;
// a workstation without the key is told to copy the file, and replacing the stored password under a new key is
// the operator's explicit choice (the settings window asks).
//
// A stored value is "sb1:" followed by base64 of the nonce and the box. A value without that mark is an older
// password in clear: it is read as it is and sealed the next time the settings are saved.
namespace secrets {

// The key file's name beside the program.
inline const QString KeyFileName = QStringLiteral("mail.key");
// The column width a sealed password of at most MaxPlainBytes bytes (UTF-8) needs.
constexpr int MaxPlainBytes = 100;
constexpr int kStoredWidth = 256;

bool isSealed(const QString &stored);

// Where seal takes its key from.
enum class KeyUse {
    Existing,      // the key file in dir; none there is an error
    MakeIfMissing, // the key file in dir, made when there is none
};

// Seals a text under the key in dir (dir ends in "/"). A key file is made complete or not at all: the key is
// written to a temporary file (mode 0600) in dir and linked to its name, which fails when the name exists, and
// then the key already there (made by another program at the same moment) is used. nullopt with the reason when
// the key file is missing (KeyUse::Existing), cannot be made or read, or the text is longer than MaxPlainBytes.
std::optional<QString> seal(const QString &plain, const QString &dir, QString *error = nullptr,
                            KeyUse use = KeyUse::MakeIfMissing);

// The text of a stored value: a sealed one opened with the key in dir, an unmarked one as it is. nullopt with the
// reason when the key file is missing or damaged, or the value was sealed under another key or altered.
// An empty stored value is an empty text. Never makes a key file.
std::optional<QString> open(const QString &stored, const QString &dir, QString *error = nullptr);

// Whether a new password sealed under the key in dir can replace the stored value without cutting off the other
// workstations. Never makes a key file.
enum class KeyFit {
    Fits,      // nothing sealed is stored (a key may be made), or the key file in dir opens the stored value
    NoKeyFile, // a sealed value is stored and dir has no key file
    OtherKey,  // the key file in dir does not open the stored value (sealed under another key, or damaged)
    Broken,    // the key file in dir cannot be read or is damaged
};
// error receives the reason for every answer but Fits.
KeyFit keyFit(const QString &stored, const QString &dir, QString *error = nullptr);

// A warning for the operator when the key file in dir can be read or written by the group or by others; empty
// when it is owner-only or missing.
QString keyFileWarning(const QString &dir);

} // namespace secrets
