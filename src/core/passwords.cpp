/*
 * Hashes and checks user passwords with libsodium's Argon2id string format. init runs sodium_init
 * once through a function-local static, and both hash and verify call it first. verify rejects any
 * stored value without the Argon2id prefix before libsodium is called.
 */
#include "core/passwords.h"

#include <sodium.h>
#include <stdexcept>

namespace passwords {
namespace {
void init()
{
    // The static is set on the first call only, so a failed start-up makes every later call throw
    // as well.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw std::runtime_error("libsodium could not be initialised");
}
} // namespace

QString hash(const QString &password)
{
    init();
    const QByteArray p = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, p.constData(), static_cast<unsigned long long>(p.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

bool isHash(const QString &stored)
{
    return stored.startsWith(QLatin1String("$argon2id$"));
}

bool verify(const QString &stored, const QString &password)
{
    // A stored value that is not a hash, such as a plain-text password, never verifies here.
    if (!isHash(stored))
        return false;
    init();
    const QByteArray s = stored.toLatin1();
    const QByteArray p = password.toUtf8();
    return crypto_pwhash_str_verify(s.constData(), p.constData(), static_cast<unsigned long long>(p.size())) == 0;
}
} // namespace passwords
