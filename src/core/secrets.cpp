/*
 * Seals and opens the stored mailbox password with libsodium's secretbox under a key file in a
 * given folder. readKey and makeKey supply the key. seal, open and keyFit each call sodium_init
 * first, read the key into a stack buffer and wipe it with sodium_memzero once the box is made or
 * tried. A sealed value is Mark followed by base64 of the nonce and the crypto_secretbox_easy
 * output (MAC, then ciphertext); boxOf strips the mark and rejects anything shorter than nonce
 * plus MAC.
 */
#include "core/secrets.h"

#include <QDir>
#include <QFile>

#include <sodium.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace secrets {
namespace {

const QString Mark = QStringLiteral("sb1:");

// Fills the reason only when the caller asked for one and always returns false, so failing paths
// can return fail(...) directly.
bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

QString systemError(int code) { return QString::fromLocal8Bit(strerror(code)); }

QString shown(const QString &path) { return QDir::toNativeSeparators(path); }

QString missingKeyText(const QString &dir)
{
    return QStringLiteral("Нет файла ключа %1. Пароль почты в базе зашифрован ключом другого рабочего места: "
                          "скопируйте файл %2 из папки программы рабочего места, где сохранён пароль, в папку %3 "
                          "(доступ только владельцу, chmod 600).")
        .arg(shown(dir + KeyFileName), KeyFileName, shown(dir));
}

// Missing is kept apart from Failed so seal can make a key and keyFit can answer NoKeyFile, while
// any other read error stops both.
enum class KeyRead { Ok, Missing, Failed };

// Reads the key file; Missing (error says what to do) when there is none.
KeyRead readKey(const QString &dir, unsigned char key[crypto_secretbox_KEYBYTES], QString *error)
{
    const QString path = dir + KeyFileName;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        if (code == ENOENT) {
            fail(error, missingKeyText(dir));
            return KeyRead::Missing;
        }
        fail(error, QStringLiteral("Не удалось прочитать файл ключа %1: %2").arg(shown(path), systemError(code)));
        return KeyRead::Failed;
    }
    // One byte more than a key is read so a longer file is told apart: for a 32-byte key, reading
    // 33 bytes or fewer than 32 both mean damaged.
    unsigned char bytes[crypto_secretbox_KEYBYTES + 1];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::read(fd, bytes + got, sizeof bytes - got);
        // A read interrupted by a signal is retried; end of file or any other error ends the loop
        // with what was read so far.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    const bool whole = got == crypto_secretbox_KEYBYTES;
    if (whole)
        memcpy(key, bytes, crypto_secretbox_KEYBYTES);
    sodium_memzero(bytes, sizeof bytes);
    if (!whole) {
        fail(error, QStringLiteral("Файл ключа %1 повреждён").arg(shown(path)));
        return KeyRead::Failed;
    }
    return KeyRead::Ok;
}

// Loops because write may take fewer bytes than asked; EINTR is retried, any other error or a
// zero-byte write gives false.
bool writeAll(int fd, const unsigned char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Makes the key file complete or not at all: the new key goes to a temporary file (mkstemp: mode 0600) in the
// same folder, reaches the disk, and is then linked to the key file's name. link(2) never replaces a file, so
// when another program made the key file meanwhile, that key is read instead of ours.
bool makeKey(const QString &dir, unsigned char key[crypto_secretbox_KEYBYTES], QString *error)
{
    const QString path = dir + KeyFileName;
    const QByteArray native = QFile::encodeName(path);
    // The dot-prefixed temporary name sits in dir itself so link can give it the key file's name;
    // mkostemp replaces the six X's with a unique suffix.
    QByteArray temporary = QFile::encodeName(dir + QLatin1Char('.') + KeyFileName + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(error, QStringLiteral("Не удалось создать файл ключа %1: %2").arg(shown(path), systemError(errno)));
    crypto_secretbox_keygen(key);
    bool written = writeAll(fd, key, crypto_secretbox_KEYBYTES) && ::fsync(fd) == 0;
    // close runs even after a failed write so the descriptor is not left open, and its own failure
    // also counts as not written.
    written = ::close(fd) == 0 && written;
    if (!written) {
        const int code = errno;
        ::unlink(temporary.constData());
        sodium_memzero(key, crypto_secretbox_KEYBYTES);
        return fail(error, QStringLiteral("Не удалось записать файл ключа %1: %2").arg(shown(path), systemError(code)));
    }
    // errno is saved right after link, before unlink can change it.
    const bool linked = ::link(temporary.constData(), native.constData()) == 0;
    const int code = errno;
    ::unlink(temporary.constData());
    if (linked)
        return true;
    sodium_memzero(key, crypto_secretbox_KEYBYTES);
    // Only EEXIST falls back to reading the file; any other link error is reported with the saved
    // code.
    if (code == EEXIST)
        return readKey(dir, key, error) == KeyRead::Ok;
    return fail(error, QStringLiteral("Не удалось создать файл ключа %1: %2").arg(shown(path), systemError(code)));
}

// The box of a sealed value; nullopt when it is too short to be one.
std::optional<QByteArray> boxOf(const QString &stored)
{
    QByteArray box = QByteArray::fromBase64(stored.mid(Mark.size()).toLatin1());
    // Too short to hold even an empty text, so a bare mark or a cut value is rejected as damaged.
    if (box.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    return box;
}

std::optional<QByteArray> unbox(const QByteArray &box, const unsigned char key[crypto_secretbox_KEYBYTES])
{
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    // The part after the nonce carries the MAC too, so the plain text is MAC bytes shorter; boxOf
    // keeps this length from going negative.
    const qsizetype cipherLen = box.size() - qsizetype(crypto_secretbox_NONCEBYTES);
    QByteArray plain(int(cipherLen - qsizetype(crypto_secretbox_MACBYTES)), Qt::Uninitialized);
    // Fails when the MAC does not verify, which covers both a wrong key and altered bytes; callers
    // cannot tell the two apart.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES, cipherLen, nonce, key)
        != 0)
        return std::nullopt;
    return plain;
}

QString damagedText() { return QStringLiteral("Сохранённый пароль почты повреждён"); }
QString otherKeyText(const QString &dir)
{
    return QStringLiteral("Пароль почты не расшифровывается ключом %1").arg(shown(dir + KeyFileName));
}

} // namespace

bool isSealed(const QString &stored)
{
    return stored.startsWith(Mark);
}

std::optional<QString> seal(const QString &plain, const QString &dir, QString *error, KeyUse use)
{
    const QByteArray text = plain.toUtf8();
    // Keeps the stored text inside kStoredWidth: 100 bytes give 24 + 16 + 100 = 140 box bytes, 188
    // base64 characters, plus 4 for the mark makes 192.
    if (text.size() > MaxPlainBytes) {
        fail(error, QStringLiteral("Пароль длиннее %1 байт").arg(MaxPlainBytes));
        return std::nullopt;
    }
    if (sodium_init() < 0) {
        fail(error, QStringLiteral("libsodium could not be initialised"));
        return std::nullopt;
    }
    unsigned char key[crypto_secretbox_KEYBYTES];
    const KeyRead read = readKey(dir, key, error);
    // With KeyUse::Existing a missing key stops here, and readKey's text telling the operator to
    // copy the file is the reason returned.
    if (read == KeyRead::Failed || (read == KeyRead::Missing && use == KeyUse::Existing))
        return std::nullopt;
    if (read == KeyRead::Missing && !makeKey(dir, key, error))
        return std::nullopt;
    QByteArray out(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + text.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    // A fresh random nonce on every call makes two seals of the same password differ.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(text.constData()),
                          text.size(), nonce, key);
    sodium_memzero(key, sizeof key);
    return Mark + QString::fromLatin1(out.toBase64());
}

std::optional<QString> open(const QString &stored, const QString &dir, QString *error)
{
    // An unmarked value, empty included, comes back as it is without the key file being read.
    if (!isSealed(stored))
        return stored;
    const auto box = boxOf(stored);
    if (!box) {
        fail(error, damagedText());
        return std::nullopt;
    }
    if (sodium_init() < 0) {
        fail(error, QStringLiteral("libsodium could not be initialised"));
        return std::nullopt;
    }
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (readKey(dir, key, error) != KeyRead::Ok)
        return std::nullopt;
    const auto plain = unbox(*box, key);
    sodium_memzero(key, sizeof key);
    if (!plain) {
        fail(error, otherKeyText(dir));
        return std::nullopt;
    }
    return QString::fromUtf8(*plain);
}

KeyFit keyFit(const QString &stored, const QString &dir, QString *error)
{
    // Nothing sealed is stored, so a new key cannot cut off another workstation.
    if (!isSealed(stored))
        return KeyFit::Fits;
    if (sodium_init() < 0) {
        fail(error, QStringLiteral("libsodium could not be initialised"));
        return KeyFit::Broken;
    }
    unsigned char key[crypto_secretbox_KEYBYTES];
    // The key is read before the value is checked, so a missing or unreadable key file is reported
    // even when the stored value is damaged.
    switch (readKey(dir, key, error)) {
    case KeyRead::Missing:
        return KeyFit::NoKeyFile;
    case KeyRead::Failed:
        return KeyFit::Broken;
    case KeyRead::Ok:
        break;
    }
    const auto box = boxOf(stored);
    const bool opens = box && unbox(*box, key);
    sodium_memzero(key, sizeof key);
    if (opens)
        return KeyFit::Fits;
    // A value too short to be a box is reported as damaged, otherwise as sealed under another key;
    // both answer OtherKey.
    fail(error, box ? otherKeyText(dir) : damagedText());
    return KeyFit::OtherKey;
}

QString keyFileWarning(const QString &dir)
{
    const QString path = dir + KeyFileName;
    struct stat st;
    // A key file that cannot be stat'ed, a missing one included, gives no warning.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // Only the read and write bits of group and others count; execute bits alone give no warning.
    if (!(st.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)))
        return {};
    return QStringLiteral("Файл ключа почты %1 доступен не только владельцу: другие пользователи компьютера могут "
                          "прочитать пароль почты. Оставьте доступ только владельцу: chmod 600 %1")
        .arg(shown(path));
}

} // namespace secrets
