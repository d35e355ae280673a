#include "core/secrets.h"

#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace secrets {
namespace {

const QString Mark = QStringLiteral("sb1:");

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

// Reads the key of dir, or makes it when the file does not exist. The file is created with mode 0600 in one
// step (O_EXCL), so it is never readable by others, not even for a moment; a key file made by another program
// at the same time is read instead.
bool loadKey(const QString &dir, bool create, unsigned char key[crypto_secretbox_KEYBYTES], QString *error)
{
    if (sodium_init() < 0)
        return fail(error, QStringLiteral("libsodium could not be initialised"));
    const QString path = dir + KeyFileName;
    const QByteArray native = QFile::encodeName(path);
    if (create && !QFileInfo::exists(path)) {
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            crypto_secretbox_keygen(key);
            const bool written = ::write(fd, key, crypto_secretbox_KEYBYTES) == ssize_t(crypto_secretbox_KEYBYTES);
            const bool closed = ::close(fd) == 0;
            if (!written || !closed) {
                ::unlink(native.constData());
                sodium_memzero(key, crypto_secretbox_KEYBYTES);
                return fail(error, QStringLiteral("Не удалось записать файл ключа %1").arg(path));
            }
            return true;
        }
        if (errno != EEXIST)
            return fail(error, QStringLiteral("Не удалось создать файл ключа %1: %2")
                                   .arg(path, QString::fromLocal8Bit(strerror(errno))));
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("Нет файла ключа %1 (скопируйте его с рабочего места, где задан пароль "
                                          "почты)")
                               .arg(path));
    const QByteArray bytes = f.read(crypto_secretbox_KEYBYTES + 1);
    if (bytes.size() != int(crypto_secretbox_KEYBYTES))
        return fail(error, QStringLiteral("Файл ключа %1 повреждён").arg(path));
    memcpy(key, bytes.constData(), crypto_secretbox_KEYBYTES);
    return true;
}

} // namespace

bool isSealed(const QString &stored)
{
    return stored.startsWith(Mark);
}

std::optional<QString> seal(const QString &plain, const QString &dir, QString *error)
{
    const QByteArray text = plain.toUtf8();
    if (text.size() > MaxPlainBytes) {
        fail(error, QStringLiteral("Пароль длиннее %1 байт").arg(MaxPlainBytes));
        return std::nullopt;
    }
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!loadKey(dir, true, key, error))
        return std::nullopt;
    QByteArray out(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + text.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(text.constData()),
                          text.size(), nonce, key);
    sodium_memzero(key, sizeof key);
    return Mark + QString::fromLatin1(out.toBase64());
}

std::optional<QString> open(const QString &stored, const QString &dir, QString *error)
{
    if (!isSealed(stored))
        return stored;
    const QByteArray box = QByteArray::fromBase64(stored.mid(Mark.size()).toLatin1());
    if (box.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)) {
        fail(error, QStringLiteral("Сохранённый пароль почты повреждён"));
        return std::nullopt;
    }
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!loadKey(dir, false, key, error))
        return std::nullopt;
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    const qsizetype cipherLen = box.size() - qsizetype(crypto_secretbox_NONCEBYTES);
    QByteArray plain(int(cipherLen - qsizetype(crypto_secretbox_MACBYTES)), Qt::Uninitialized);
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                              nonce + crypto_secretbox_NONCEBYTES, cipherLen, nonce, key);
    sodium_memzero(key, sizeof key);
    if (rc != 0) {
        fail(error, QStringLiteral("Пароль почты не расшифровывается ключом %1").arg(dir + KeyFileName));
        return std::nullopt;
    }
    return QString::fromUtf8(plain);
}

} // namespace secrets
