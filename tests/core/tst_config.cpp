/*
 * Checks the workstation's configuration against tables of cases. It reads the Connection file
 * into mode, host and path, and from them the database name. It writes lines as Windows-1251 with
 * CRLF line ends and reads them back, and reads the currency words of VSet and the number words of
 * VSetLang with their defaults. It loads AppSettings from a settings file in a folder, with
 * environment variables taking precedence over the file. Each test gets a fresh temporary folder
 * in init, and the settings' environment variables are cleared in both init and cleanup, so no
 * value leaks between rows or in from the shell.
 */
#include "core/config.h"
#include "core/textcodec.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The program folder passed to databaseName; a local connection whose path is LocalPath resolves
// to the database file in this folder.
const QString kDir = QStringLiteral("/opt/velmora/");

// A Connection file with ASCII comment lines and the three setting lines.
QByteArray connectionFile(const QString &mode, const QString &host, const QString &path,
                          const QByteArray &eol = "\r\n")
{
    // Three comment lines come first and the settings are lines four to six. Every line, the last
    // included, ends with eol, so chopped(2) takes off only the final CRLF and chopped(11) removes
    // "LocalPath\r\n" whole.
    const QStringList lines{QStringLiteral("//4 mode"), QStringLiteral("//5 host"), QStringLiteral("//6 path"), mode,
                            host, path};
    // The text is encoded as UTF-8; rows that need another encoding give their bytes directly.
    return lines.join(QString::fromLatin1(eol)).toUtf8() + eol;
}

// Writes the bytes unchanged, so each case controls its encoding and line ends exactly; a short
// write fails the test.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A missing or unreadable file reads as an empty array.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every environment variable that AppSettings is checked against. Clearing them around each test
// keeps a row's value, or one from the shell, out of the other rows.
const char *const kSettingsEnv[] = {"VELMORA_DB_USER",         "VELMORA_DB_PASSWORD",     "VELMORA_ADMIN_LOGIN",
                                    "VELMORA_ADMIN_PASSWORD",  "VELMORA_UPDATE_ENDPOINT", "VELMORA_UPDATE_PAGE",
                                    "VELMORA_CA_FILE",         "VELMORA_BACKUP_KEEP",     "VELMORA_PDF_CONVERTER",
                                    "VELMORA_PDF_TIMEOUT",     "VELMORA_MAIL_ATTACH_MB"};

} // namespace

class TestConfig : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readConnection_data();
    void readConnection();
    void connectionRoundTrip();
    void writeLines_data();
    void writeLines();
    void writeLinesUnwritablePath();
    void readVSet_data();
    void readVSet();
    void vsetLangDefault();
    void vsetLangFromFile();
    void appSettingsPrecedence_data();
    void appSettingsPrecedence();
    void appSettingsFile();
    void backupKeep_data();
    void backupKeep();
    void pdfAndAttachments_data();
    void pdfAndAttachments();
    void workstationId();

private:
    // Recreated in init and deleted in cleanup, so each test starts with an empty folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString file(const QString &name) const { return m_dir->filePath(name); }
};

void TestConfig::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    for (const char *name : kSettingsEnv)
        qunsetenv(name);
}

void TestConfig::cleanup()
{
    for (const char *name : kSettingsEnv)
        qunsetenv(name);
    m_dir.reset();
}

void TestConfig::readConnection_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("local");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("name");

    // The enum is compared as int so the data column can be a plain int.
    const int ok = int(config::ConnectionRead::Ok);
    const QString ip = QStringLiteral("127.0.0.1");
    const QString own = kDir + QStringLiteral("VELMORA.FDB");

    // The host is kept in every mode. A local connection's name is just its path, with LocalPath
    // replaced by the database in kDir.
    QTest::newRow("local") << true << connectionFile("local", ip, "LocalPath") << ok << true << ip << own;
    // The mode is trimmed and compared without case, so " LOCAL " and "Local" both mean local.
    QTest::newRow("local padded upper-case") << true << connectionFile(" LOCAL ", ip, "LocalPath") << ok << true
                                             << ip << own;
    QTest::newRow("local capitalised") << true << connectionFile("Local", ip, "LocalPath") << ok << true << ip << own;
    QTest::newRow("server") << true << connectionFile("server", "10.0.0.5", "/srv/db/SHOP.FDB") << ok << false
                            << "10.0.0.5" << "10.0.0.5:/srv/db/SHOP.FDB";
    // Any mode other than local counts as server, misspellings included.
    QTest::newRow("unknown mode is server") << true << connectionFile("lokal", "10.0.0.5", "/srv/db/SHOP.FDB") << ok
                                            << false << "10.0.0.5" << "10.0.0.5:/srv/db/SHOP.FDB";
    QTest::newRow("LocalPath padded") << true << connectionFile("local", ip, " LocalPath ") << ok << true << ip << own;
    // LocalPath is trimmed but matched with its case, so "localpath" is taken as an ordinary path.
    QTest::newRow("lower-case localpath is a path") << true << connectionFile("local", ip, "localpath") << ok << true
                                                    << ip << "localpath";
    // A server whose path is LocalPath gets the host followed by the program folder's database.
    QTest::newRow("server with LocalPath") << true << connectionFile("server", "10.0.0.5", "LocalPath") << ok << false
                                           << "10.0.0.5" << "10.0.0.5:" + own;
    // The host keeps its spaces, and they carry into the database name.
    QTest::newRow("host not trimmed") << true << connectionFile("server", " 10.0.0.5 ", "/srv/SHOP.FDB") << ok << false
                                      << " 10.0.0.5 " << " 10.0.0.5 :/srv/SHOP.FDB";
    QTest::newRow("LF line ends") << true << connectionFile("server", "10.0.0.5", "/srv/SHOP.FDB", "\n") << ok << false
                                  << "10.0.0.5" << "10.0.0.5:/srv/SHOP.FDB";
    QTest::newRow("no final line break") << true << connectionFile("local", ip, "/data/SHOP.FDB").chopped(2) << ok
                                         << true << ip << "/data/SHOP.FDB";
    // Only the first six lines are read; anything after them is ignored.
    QTest::newRow("lines after the sixth ignored")
        << true << connectionFile("local", ip, "/data/SHOP.FDB") + "extra\r\n" << ok << true << ip << "/data/SHOP.FDB";
    // The UTF-8 path here and the single-byte path of the next row must decode to the same text.
    QTest::newRow("utf-8") << true << connectionFile("local", ip, "/srv/базы/SHOP.FDB", "\n") << ok << true << ip
                           << "/srv/базы/SHOP.FDB";
    // Windows-1251: "//4я строка" and the path "/srv/базы/SHOP.FDB".
    QTest::newRow("windows-1251")
        << true
        << QByteArray("//4\xff \xf1\xf2\xf0\xee\xea\xe0\r\n//5\r\n//6\r\nserver\r\n10.0.0.5\r\n"
                      "/srv/\xe1\xe0\xe7\xfb/SHOP.FDB\r\n")
        << ok << false << "10.0.0.5" << "10.0.0.5:/srv/базы/SHOP.FDB";
    // Fewer than six lines and an empty file both give TooShort; only a missing file gives
    // Missing.
    QTest::newRow("five lines") << true << connectionFile("local", ip, "LocalPath").chopped(11)
                                << int(config::ConnectionRead::TooShort) << false << "" << "";
    QTest::newRow("empty file") << true << QByteArray() << int(config::ConnectionRead::TooShort) << false << "" << "";
    QTest::newRow("missing") << false << QByteArray() << int(config::ConnectionRead::Missing) << false << "" << "";
}

void TestConfig::readConnection()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(int, result);
    QFETCH(bool, local);
    QFETCH(QString, host);
    QFETCH(QString, name);

    const QString path = file(QStringLiteral("Connection"));
    if (exists)
        writeBytes(path, content);
    config::Connection c;
    QCOMPARE(int(config::readConnection(path, &c)), result);
    // The fields are only meaningful when the read succeeded.
    if (result != int(config::ConnectionRead::Ok))
        return;
    QCOMPARE(c.isLocal(), local);
    QCOMPARE(c.host, host);
    QCOMPARE(c.databaseName(kDir), name);
}

void TestConfig::connectionRoundTrip()
{
    const QString path = file(QStringLiteral("Connection"));
    // A path with Cyrillic letters goes out through writeLines' Windows-1251 output and back
    // through readConnection unchanged.
    const config::Connection written{QStringLiteral("server"), QStringLiteral("192.168.1.7"),
                                     QStringLiteral("/srv/базы/SHOP.FDB")};
    QString error;
    QVERIFY2(config::writeLines(path, written.toLines(), &error), qPrintable(error));
    config::Connection read;
    QCOMPARE(config::readConnection(path, &read), config::ConnectionRead::Ok);
    QCOMPARE(read.mode, written.mode);
    QCOMPARE(read.host, written.host);
    QCOMPARE(read.path, written.path);
}

void TestConfig::writeLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("bytes");

    // "Привет" in Windows-1251 is CF F0 E8 E2 E5 F2; the euro sign is 88.
    QTest::newRow("cyrillic") << QStringList{"Привет", "ok"} << true
                              << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2\r\nok\r\n");
    QTest::newRow("euro sign") << QStringList{"5 €"} << true << QByteArray("5 \x88\r\n");
    // An empty line stays as a bare CRLF, so the lines keep their positions.
    QTest::newRow("empty line kept") << QStringList{"a", "", "b"} << true << QByteArray("a\r\n\r\nb\r\n");
    // A single character with no Windows-1251 form fails the whole write, valid first line
    // included.
    QTest::newRow("no windows-1251 form") << QStringList{"Привет", "漢"} << false << QByteArray();
}

void TestConfig::writeLines()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, ok);
    QFETCH(QByteArray, bytes);

    const QString path = file(QStringLiteral("VSet"));
    QString error;
    QCOMPARE(config::writeLines(path, lines, &error), ok);
    if (!ok) {
        QVERIFY(!error.isEmpty());
        // A failed write leaves no file behind and sets an error text.
        QVERIFY(!QFile::exists(path));
        return;
    }
    QCOMPARE(readBytes(path), bytes);
    // readLines gives back exactly the lines that were written.
    QCOMPARE(config::readLines(path), std::optional<QStringList>(lines));
}

void TestConfig::writeLinesUnwritablePath()
{
    QString error;
    // A parent folder that does not exist makes the write fail with an error text.
    QVERIFY(!config::writeLines(file(QStringLiteral("no such folder/VSet")), {QStringLiteral("a")}, &error));
    QVERIFY(!error.isEmpty());
}

void TestConfig::readVSet_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");

    // The defaults are the lines of a default-built CurrencyWords.
    const QStringList defaults = config::CurrencyWords().toLines();
    const QStringList eight{"евро", "евро", "евро", "евро", "цент", "ц.", "центов", "цента"};
    QTest::newRow("missing") << false << QStringList() << defaults;
    QTest::newRow("eight lines") << true << eight << eight;
    // At least eight lines are needed: extra lines are ignored, and fewer lines or none fall back
    // to the defaults.
    QTest::newRow("more lines") << true << eight + QStringList{"лишняя"} << eight;
    QTest::newRow("seven lines") << true << eight.mid(0, 7) << defaults;
    QTest::newRow("empty") << true << QStringList() << defaults;
}

void TestConfig::readVSet()
{
    QFETCH(bool, exists);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);

    const QString path = file(QStringLiteral("VSet"));
    // The error pointer is left out here; the write is only required to succeed.
    if (exists)
        QVERIFY(config::writeLines(path, lines));
    QCOMPARE(config::readVSet(path).toLines(), expected);
}

void TestConfig::vsetLangDefault()
{
    // With no file present, the built-in default text is returned.
    const QString text = config::readVSetLang(file(QStringLiteral("VSetLang")));
    QCOMPARE(text, config::defaultVSetLang());
    QVERIFY(!text.endsWith(QLatin1Char('\n')));
    // The default holds 46 lines joined by CRLF with no break after the last, so splitting gives
    // exactly 46 parts.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 46);
    QCOMPARE(lines.first(), QStringLiteral("одна"));
    QCOMPARE(lines.at(44), QStringLiteral("тысяч"));
    QCOMPARE(lines.at(45), QStringLiteral("миллионов"));
}

void TestConfig::vsetLangFromFile()
{
    const QString path = file(QStringLiteral("VSetLang"));
    // Windows-1251 "один\r\nдва\r\n": the text is returned whole, line breaks included.
    writeBytes(path, QByteArray("\xee\xe4\xe8\xed\r\n\xe4\xe2\xe0\r\n"));
    // The file's text comes back whole, trailing line break included.
    QCOMPARE(config::readVSetLang(path), QStringLiteral("один\r\nдва\r\n"));
}

void TestConfig::appSettingsPrecedence_data()
{
    QTest::addColumn<bool>("inFile");
    QTest::addColumn<bool>("inEnv");
    QTest::addColumn<QString>("expected");

    // The environment wins over the file, and the file wins over the built-in default.
    QTest::newRow("default") << false << false << "SYSDBA";
    QTest::newRow("file") << true << false << "file_user";
    QTest::newRow("environment") << false << true << "env_user";
    QTest::newRow("environment over file") << true << true << "env_user";
}

void TestConfig::appSettingsPrecedence()
{
    QFETCH(bool, inFile);
    QFETCH(bool, inEnv);
    QFETCH(QString, expected);

    const QString dir = m_dir->path() + QLatin1Char('/');
    if (inFile)
        writeBytes(dir + QStringLiteral("velmora.conf"), "db_user=file_user\n");
    if (inEnv)
        qputenv("VELMORA_DB_USER", "env_user");
    QCOMPARE(config::AppSettings::load(dir).dbUser, expected);
}

void TestConfig::appSettingsFile()
{
    const QString dir = m_dir->path() + QLatin1Char('/');
    // Covers a '#' comment, a blank line, padding around key and value, a value containing '=' and
    // '&', a line with no key, an unknown key and a key that the environment overrides.
    writeBytes(dir + QStringLiteral("velmora.conf"),
               "# db_user=commented\r\n"
               "\r\n"
               "  admin_login =  boss  \r\n"
               "update_endpoint=http://upd.example/check?id=1&v=2\r\n"
               "=orphan\r\n"
               "unknown_key=x\r\n"
               "ca_file=/etc/velmora/ca.pem\r\n");
    qputenv("VELMORA_CA_FILE", "/tmp/test-ca.pem");
    const config::AppSettings s = config::AppSettings::load(dir);
    // The commented line does not count, so the user keeps its default.
    QCOMPARE(s.dbUser, QStringLiteral("SYSDBA"));
    // Both key and value are trimmed of spaces.
    QCOMPARE(s.adminLogin, QStringLiteral("boss"));
    // Keys absent from the file keep their built-in defaults.
    QCOMPARE(s.adminPassword, QStringLiteral("brisk"));
    // Everything after the first '=' is the value, further '=' signs included.
    QCOMPARE(s.updateEndpoint, QStringLiteral("http://upd.example/check?id=1&v=2"));
    QCOMPARE(s.updatePage, QString());
    // The environment value replaces the one from the file.
    QCOMPARE(s.caFile, QStringLiteral("/tmp/test-ca.pem"));
}

void TestConfig::backupKeep_data()
{
    QTest::addColumn<QByteArray>("fileText");
    QTest::addColumn<QByteArray>("envValue");
    QTest::addColumn<int>("expected");

    QTest::newRow("default") << QByteArray() << QByteArray() << 14;
    // Spaces around '=' are allowed.
    QTest::newRow("file") << QByteArray("backup_keep = 3\n") << QByteArray() << 3;
    QTest::newRow("environment over file") << QByteArray("backup_keep=3\n") << QByteArray("30") << 30;
    // Zero, a negative number or text that is no number all fall back to the default of 14.
    QTest::newRow("zero keeps the default") << QByteArray("backup_keep=0\n") << QByteArray() << 14;
    QTest::newRow("negative keeps the default") << QByteArray("backup_keep=-2\n") << QByteArray() << 14;
    QTest::newRow("not a number keeps the default") << QByteArray("backup_keep=many\n") << QByteArray() << 14;
}

void TestConfig::backupKeep()
{
    QFETCH(QByteArray, fileText);
    QFETCH(QByteArray, envValue);
    QFETCH(int, expected);

    const QString dir = m_dir->path() + QLatin1Char('/');
    if (!fileText.isEmpty())
        writeBytes(dir + QStringLiteral("velmora.conf"), fileText);
    if (!envValue.isEmpty())
        qputenv("VELMORA_BACKUP_KEEP", envValue);
    QCOMPARE(config::AppSettings::load(dir).backupKeep, expected);
}

// The PDF converter, its time limit and the attachments' size limit: file, environment over file, defaults for
// what is no positive number or empty.
void TestConfig::pdfAndAttachments_data()
{
    QTest::addColumn<QByteArray>("fileText");
    QTest::addColumn<QByteArray>("envName");
    QTest::addColumn<QByteArray>("envValue");
    QTest::addColumn<QString>("converter");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<int>("attachMb");

    // With nothing set, each of the three settings keeps its default.
    QTest::newRow("defaults") << QByteArray() << QByteArray() << QByteArray() << "soffice" << 120 << 10;
    QTest::newRow("file") << QByteArray("pdf_converter=/opt/lo/soffice\npdf_timeout=30\nmail_attach_mb=25\n")
                          << QByteArray() << QByteArray() << "/opt/lo/soffice" << 30 << 25;
    QTest::newRow("environment over file") << QByteArray("pdf_timeout=30\n") << QByteArray("VELMORA_PDF_TIMEOUT")
                                           << QByteArray("45") << "soffice" << 45 << 10;
    QTest::newRow("converter from environment") << QByteArray() << QByteArray("VELMORA_PDF_CONVERTER")
                                                << QByteArray("lowriter") << "lowriter" << 120 << 10;
    // An empty value counts as not set.
    QTest::newRow("empty converter keeps the default") << QByteArray("pdf_converter=\n") << QByteArray() << QByteArray()
                                                       << "soffice" << 120 << 10;
    QTest::newRow("zero keeps the defaults") << QByteArray("pdf_timeout=0\nmail_attach_mb=0\n") << QByteArray()
                                             << QByteArray() << "soffice" << 120 << 10;
    // An environment value that is no number still gives way to the default.
    QTest::newRow("not a number keeps the default") << QByteArray() << QByteArray("VELMORA_MAIL_ATTACH_MB")
                                                    << QByteArray("ten") << "soffice" << 120 << 10;
}

void TestConfig::pdfAndAttachments()
{
    QFETCH(QByteArray, fileText);
    QFETCH(QByteArray, envName);
    QFETCH(QByteArray, envValue);
    QFETCH(QString, converter);
    QFETCH(int, timeout);
    QFETCH(int, attachMb);
    const QString dir = m_dir->path() + QLatin1Char('/');
    if (!fileText.isEmpty())
        writeBytes(dir + QStringLiteral("velmora.conf"), fileText);
    // Each row sets at most one variable, named by the row itself.
    if (!envName.isEmpty())
        qputenv(envName.constData(), envValue);
    const config::AppSettings s = config::AppSettings::load(dir);
    QCOMPARE(s.pdfConverter, converter);
    QCOMPARE(s.pdfTimeoutSeconds, timeout);
    QCOMPARE(s.mailAttachMegabytes, attachMb);
}

void TestConfig::workstationId()
{
    const QString id = config::workstationId();
    // Six characters from upper-case letters and digits, leaving out I, O, 0 and 1. On failure the
    // id itself is printed.
    QVERIFY2(QRegularExpression(QStringLiteral("^[A-HJ-NP-Z2-9]{6}$")).match(id).hasMatch(), qPrintable(id));
    // A second call returns the same id.
    QCOMPARE(config::workstationId(), id);
}

// Needs only a core application, with no GUI.
QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
