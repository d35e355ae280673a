// Feeds the bytes as each configuration file of a data folder: Connection, VSet, VSetLang and velmora.conf.
#include "core/config.h"
#include "core/textcodec.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString dir = fuzz::scratch(QString()) + QLatin1Char('/');
    const QByteArray bytes = fuzz::bytes(data, size);
    for (const char *name : {"Connection", "VSet", "VSetLang", "velmora.conf"})
        fuzz::writeFile(dir + QLatin1String(name), bytes);

    config::Connection c;
    if (config::readConnection(dir + QStringLiteral("Connection"), &c) == config::ConnectionRead::Ok) {
        c.isLocal();
        c.databaseName(dir);
    }
    const config::CurrencyWords words = config::readVSet(dir + QStringLiteral("VSet"));
    fuzz::expect(words.toLines().size() == 8, "VSet gives eight words");
    config::readVSetLang(dir + QStringLiteral("VSetLang"));
    const config::AppSettings s = config::AppSettings::load(dir);
    fuzz::expect(s.backupKeep >= 1, "backup_keep is at least 1");

    // What a text file reads as goes back to Windows-1251 and reads the same when every character fits.
    const QString text = textcodec::decodeTolerant(bytes);
    bool fits = false;
    const QByteArray cp = textcodec::toCp1251(text, &fits);
    if (fits)
        fuzz::expect(textcodec::fromCp1251(cp) == text, "Windows-1251 round trip");
    return 0;
}
