#pragma once
#include <QString>
#include <QStringList>
#include <optional>

// The configuration files beside the program: Connection, VSet and VSetLang (Windows-1251, CR LF, read
// tolerantly), and the program's own settings (credentials, update endpoint).
namespace config {

// Lines of a text file beside the program; nullopt when the file does not exist or cannot be read.
std::optional<QStringList> readLines(const QString &path);
std::optional<QString> readText(const QString &path);
// Writes the lines in Windows-1251 joined by CR LF. False (with the reason) when the file cannot be written or a
// character has no Windows-1251 form.
bool writeLines(const QString &path, const QStringList &lines, QString *error = nullptr);
bool writeText(const QString &path, const QString &text, QString *error = nullptr);

struct Connection {
    QString mode; // line 4 as written
    QString host; // line 5, unchanged
    QString path; // line 6, unchanged

    bool isLocal() const; // mode trimmed and lower-cased equals "local"
    // The database path: "LocalPath" (trimmed, case-sensitive) means dir + "VELMORA.FDB".
    QString databasePath(const QString &trueCurrentDir) const;
    // The name given to the connection: the path in local mode, host ":" path in server mode.
    QString databaseName(const QString &trueCurrentDir) const;

    static QStringList commentLines();
    QStringList toLines() const;
};

enum class ConnectionRead { Ok, Missing, TooShort };
// Reads lines 4 to 6 of a Connection file.
ConnectionRead readConnection(const QString &path, Connection *out);

struct CurrencyWords {
    QString rr1 = QStringLiteral("рубль");
    QString rr2 = QStringLiteral("руб.");
    QString rr3 = QStringLiteral("рублей");
    QString rr4 = QStringLiteral("рубля");
    QString kk1 = QStringLiteral("копейка");
    QString kk2 = QStringLiteral("коп.");
    QString kk3 = QStringLiteral("копеек");
    QString kk4 = QStringLiteral("копейки");
    QStringList toLines() const;
};
// VSet: the eight words; missing file or fewer than eight lines give the defaults.
CurrencyWords readVSet(const QString &path);

// The built-in number word list used when VSetLang is missing (46 lines, no line break after the last).
QString defaultVSetLang();
QString readVSetLang(const QString &path);

// Settings that used to be literals: read from the environment first, then from the file "velmora.conf"
// beside the program (key=value lines), then the defaults.
struct AppSettings {
    QString dbUser = QStringLiteral("SYSDBA");
    QString dbPassword = QStringLiteral("plumtrees");
    QString adminLogin = QStringLiteral("admin");
    QString adminPassword = QStringLiteral("brisk");
    QString updateEndpoint;  // empty: no update request is made
    QString updatePage;      // web page opened when the endpoint answers "update"
    QString caFile;          // extra CA bundle for TLS peers (tests trust their local servers this way)
    int backupKeep = 14;     // backups kept in the backup folder (the newest); a value below 1 or not a number: 14
    QString pdfConverter = QStringLiteral("soffice"); // the program that turns documents into PDF (LibreOffice)
    int pdfTimeoutSeconds = 120;  // a conversion run still going after this long is killed; below 1: 120
    int mailAttachMegabytes = 10; // the largest letter's attachments together, in MB; below 1: 10

    static AppSettings load(const QString &trueCurrentDir);
};

// With TZ unset, the C library checks /etc/localtime on every local-time conversion (three per order row of a
// list). Naming the zone file once in TZ keeps the same zone without those checks. Call before anything else.
void PinLocalTimeZone();

// Keeps the memory of large lists in the process when they are freed, so the next read of a list reuses pages
// already in use instead of the system handing out (and zeroing) fresh ones for every read: blocks up to 256 MB come
// from the heap, and freed memory is given back to the system only beyond 256 MB.
void KeepListMemory();

// Six characters that identify this workstation for the update check (stable across runs).
QString workstationId();

} // namespace config
