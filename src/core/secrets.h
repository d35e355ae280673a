#pragma once
#include <QString>
#include <optional>

// The mailbox password (NASTR.MPS) is stored encrypted with libsodium's crypto_secretbox (XSalsa20-Poly1305)
// under a key kept in a file beside the program. The key file is made on first use, readable and writable by
// its owner only; every workstation on the same database needs a copy of the same file.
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

// Seals a text under the key in dir (dir ends in "/"; the key file is made when missing). nullopt with the reason
// when the key file cannot be made or read or the text is longer than MaxPlainBytes.
std::optional<QString> seal(const QString &plain, const QString &dir, QString *error = nullptr);

// The text of a stored value: a sealed one opened with the key in dir, an unmarked one as it is. nullopt with the
// reason when the key file is missing or damaged, or the value was sealed under another key or altered.
// An empty stored value is an empty text.
std::optional<QString> open(const QString &stored, const QString &dir, QString *error = nullptr);

} // namespace secrets
