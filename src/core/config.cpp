#include "core/config.h"

#include "core/textcodec.h"

#include <QCryptographicHash>
#include <QFile>

#include <QProcessEnvironment>
#include <QSaveFile>
#include <QSysInfo>
#include <malloc.h>

namespace config {

std::optional<QString> readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // nullopt only when the file cannot be opened; an empty file gives an empty string.
    return textcodec::decodeTolerant(f.readAll());
}

std::optional<QStringList> readLines(const QString &path)
{
    auto text = readText(path);
    if (!text)
        return std::nullopt;
    QString t = *text;
    // CRLF first, then a lone CR, so "a\r\nb" gives one break, not two.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    // A final line break does not start another line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool writeText(const QString &path, const QString &text, QString *error)
{
    bool ok = true;
    const QByteArray bytes = textcodec::toCp1251(text, &ok);
    // One character outside Windows-1251 stops the whole write before the file is touched.
    if (!ok) {
        if (error)
            *error = QStringLiteral("Текст содержит символы, которых нет в кодировке Windows-1251.");
        return false;
    }
    QSaveFile f(path);
    // commit replaces the target only after every byte is written. On any failure the old file
    // stays as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("Не удалось записать файл %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

bool writeLines(const QString &path, const QStringList &lines, QString *error)
{
    // Every line, the last included, ends in CRLF.
    return writeText(path, lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), error);
}

bool Connection::isLocal() const
{
    // Compared trimmed and in any case: any mode other than "local" names a server.
    return mode.trimmed().toLower() == QLatin1String("local");
}

QString Connection::databasePath(const QString &trueCurrentDir) const
{
    // "LocalPath" puts the database in the program's folder. trueCurrentDir must already end in a
    // separator.
    if (path.trimmed() == QLatin1String("LocalPath"))
        return trueCurrentDir + QStringLiteral("VELMORA.FDB");
    return path;
}

QString Connection::databaseName(const QString &trueCurrentDir) const
{
    const QString p = databasePath(trueCurrentDir);
    // A server database is named host:path.
    return isLocal() ? p : host + QLatin1Char(':') + p;
}

QStringList Connection::commentLines()
{
    return {QStringLiteral("//4я строка - версия программы: local или server (локальная или сетевая)"),
            QStringLiteral("//5я строка - IP адрес сервера (локально - 127.0.0.1)"),
            QStringLiteral("//6я строка - Путь до файла базы .FDB (LocalPath - файл в папке с программой)")};
}

QStringList Connection::toLines() const
{
    return commentLines() + QStringList{mode, host, path};
}

ConnectionRead readConnection(const QString &path, Connection *out)
{
    auto lines = readLines(path);
    if (!lines)
        return ConnectionRead::Missing;
    // The first three lines are comments. A file of fewer than six lines leaves *out untouched.
    if (lines->size() < 6)
        return ConnectionRead::TooShort;
    out->mode = lines->at(3);
    out->host = lines->at(4);
    out->path = lines->at(5);
    return ConnectionRead::Ok;
}

QStringList CurrencyWords::toLines() const
{
    return {rr1, rr2, rr3, rr4, kk1, kk2, kk3, kk4};
}

CurrencyWords readVSet(const QString &path)
{
    CurrencyWords w;
    auto lines = readLines(path);
    // A file that is missing or under eight lines gives the default-constructed words.
    if (!lines || lines->size() < 8)
        return w;
    QString *dst[] = {&w.rr1, &w.rr2, &w.rr3, &w.rr4, &w.kk1, &w.kk2, &w.kk3, &w.kk4};
    for (int i = 0; i < 8; ++i)
        *dst[i] = lines->at(i);
    return w;
}

QString defaultVSetLang()
{
    static const char *const words[] = {
        "одна", "один", "две", "два", "три", "четыре", "пять", "шесть", "семь", "восемь", "девять", "десять",
        "одиннадцать", "двенадцать", "тринадцать", "четырнадцать", "пятнадцать", "шестнадцать", "семнадцать",
        "восемнадцать", "девятнадцать", "двадцать", "тридцать", "сорок", "пятьдесят", "шестьдесят", "семьдесят",
        "восемьдесят", "девяносто", "сто", "двести", "триста", "четыреста", "пятьсот", "шестьсот", "семьсот",
        "восемьсот", "девятьсот", "тысяча", "тысячи", "тысяч", "миллион", "миллиона", "миллионов", "тысяч",
        "миллионов"};
    QStringList l;
    for (const char *w : words)
        l << QString::fromUtf8(w);
    return l.join(QStringLiteral("\r\n"));
}

QString readVSetLang(const QString &path)
{
    auto text = readText(path);
    // With no file, the built-in words are used, joined by CRLF.
    return text ? *text : defaultVSetLang();
}

AppSettings AppSettings::load(const QString &trueCurrentDir)
{
    AppSettings s;
    QString backupKeep, pdfTimeout, attachLimit;
    struct Key {
        const char *env;
        const char *file;
        QString *value;
    };
    // Each setting has an environment name and a file key, and both write the same field.
    const Key keys[] = {
        {"VELMORA_DB_USER", "db_user", &s.dbUser},
        {"VELMORA_DB_PASSWORD", "db_password", &s.dbPassword},
        {"VELMORA_ADMIN_LOGIN", "admin_login", &s.adminLogin},
        {"VELMORA_ADMIN_PASSWORD", "admin_password", &s.adminPassword},
        {"VELMORA_UPDATE_ENDPOINT", "update_endpoint", &s.updateEndpoint},
        {"VELMORA_UPDATE_PAGE", "update_page", &s.updatePage},
        {"VELMORA_CA_FILE", "ca_file", &s.caFile},
        {"VELMORA_BACKUP_KEEP", "backup_keep", &backupKeep},
        {"VELMORA_PDF_CONVERTER", "pdf_converter", &s.pdfConverter},
        {"VELMORA_PDF_TIMEOUT", "pdf_timeout", &pdfTimeout},
        {"VELMORA_MAIL_ATTACH_MB", "mail_attach_mb", &attachLimit},
    };
    if (auto lines = readLines(trueCurrentDir + QStringLiteral("velmora.conf"))) {
        for (const QString &line : *lines) {
            const QString t = line.trimmed();
            if (t.isEmpty() || t.startsWith(QLatin1Char('#')))
                continue;
            const int eq = t.indexOf(QLatin1Char('='));
            // Lines without '=' or with an empty key are skipped. Unknown keys are ignored, and a
            // later line wins over an earlier one with the same key.
            if (eq <= 0)
                continue;
            const QString k = t.left(eq).trimmed();
            for (const Key &key : keys)
                if (k == QLatin1String(key.file))
                    *key.value = t.mid(eq + 1).trimmed();
        }
    }
    const auto env = QProcessEnvironment::systemEnvironment();
    // Applied after the file, so the environment wins. A variable that is set but empty still
    // overrides with an empty value.
    for (const Key &key : keys)
        if (env.contains(QLatin1String(key.env)))
            *key.value = env.value(QLatin1String(key.env));
    // A positive whole number, or the default.
    const auto positive = [](const QString &text, int &into) {
        bool number = false;
        const int value = text.trimmed().toInt(&number);
        if (number && value >= 1)
            into = value;
    };
    // "0", a negative number or non-numeric text leaves the default in place.
    positive(backupKeep, s.backupKeep);
    positive(pdfTimeout, s.pdfTimeoutSeconds);
    positive(attachLimit, s.mailAttachMegabytes);
    if (s.pdfConverter.trimmed().isEmpty())
        s.pdfConverter = QStringLiteral("soffice");
    return s;
}

void PinLocalTimeZone()
{
    // TZ is set only when it is unset or empty and /etc/localtime exists, and then it points at
    // that file.
    if (qEnvironmentVariableIsEmpty("TZ") && QFile::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");
}

void KeepListMemory()
{
    // With glibc, requests under 256 MiB come from the heap instead of separate mappings, and the
    // heap is trimmed only once more than 256 MiB is free at its top.
    constexpr int limit = 256 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, limit);
    mallopt(M_TRIM_THRESHOLD, limit);
}

QString workstationId()
{
    QByteArray seed = QSysInfo::machineUniqueId();
    // With no machine id, the host name seeds the hash instead.
    if (seed.isEmpty())
        seed = QSysInfo::machineHostName().toUtf8();
    const QByteArray h = QCryptographicHash::hash(seed, QCryptographicHash::Sha256);
    // 32 symbols, with I, O, 0 and 1 left out. Each of the first six hash bytes modulo 32 picks
    // one, giving six characters. Since 256 is a multiple of 32, every symbol is equally likely.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString id;
    for (int i = 0; i < 6; ++i)
        id += QLatin1Char(alphabet[static_cast<unsigned char>(h[i]) % 32]);
    return id;
}

} // namespace config
