/*
 * Tests how the mailbox password is sealed with a key file kept in a given folder. seal turns
 * plain text into a stored value that open turns back, and it makes the key file on first use
 * unless KeyUse::Existing is given. Each test works in its own QTemporaryDir, so key files never
 * carry over between cases. Damage rows change either the key file or the stored value after
 * sealing. keyFit and keyFileWarning are probed with checks that no key file gets made, and a
 * forked child and racing threads check that making a key leaves one whole key or none.
 */
#include "core/secrets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <latch>
#include <optional>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The sealed mailbox password and its key file beside the program.
class TestSecrets : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void keyFile();
    void refused_data();
    void refused();
    void keyMadeWhole();
    void keyMadeOnceWhenRacing();
    void existingKeyOnly();
    void keyFit_data();
    void keyFit();
    void looseKeyWarning_data();
    void looseKeyWarning();
};

namespace {
// Returns the path with a trailing slash, because the tests append KeyFileName to it directly and
// pass it to the secrets functions in this form.
QString dirOf(const QTemporaryDir &d) { return d.path() + '/'; }
} // namespace

void TestSecrets::roundTrip_data()
{
    QTest::addColumn<QString>("plain");
    QTest::newRow("latin") << "s3cret!";
    QTest::newRow("cyrillic") << "пароль Ёж";
    QTest::newRow("empty") << "";
    // MaxPlainBytes / 2 copies of a Cyrillic letter that takes two bytes in UTF-8 lands exactly on
    // the byte limit; a limit of 100 would give 50 letters and 100 bytes.
    QTest::newRow("longest") << QString(secrets::MaxPlainBytes / 2, QChar(u'ж'));
}

void TestSecrets::roundTrip()
{
    QFETCH(QString, plain);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    const auto sealed = secrets::seal(plain, dirOf(dir), &error);
    QVERIFY2(sealed, qUtf8Printable(error));
    QVERIFY(secrets::isSealed(*sealed));
    // Even the longest row must fit the stored column width once sealed.
    QVERIFY(sealed->size() <= secrets::kStoredWidth);
    // An empty string is found inside any text, so the check that the password is not visible in
    // clear is skipped for it.
    if (!plain.isEmpty())
        QVERIFY(!sealed->contains(plain));
    const auto opened = secrets::open(*sealed, dirOf(dir), &error);
    QVERIFY2(opened, qUtf8Printable(error));
    QCOMPARE(*opened, plain);
    // Each sealing takes a new nonce: the same password never gives the same stored text.
    QVERIFY(*secrets::seal(plain, dirOf(dir)) != *sealed);
    // An older value in clear is read as it is.
    QVERIFY(!secrets::isSealed(plain));
    QCOMPARE(*secrets::open(plain, dirOf(dir)), plain);
}

void TestSecrets::keyFile()
{
    QTemporaryDir dir;
    const QString path = dirOf(dir) + secrets::KeyFileName;
    QVERIFY(!QFile::exists(path));
    const auto first = secrets::seal(QStringLiteral("one"), dirOf(dir));
    QVERIFY(first);
    QVERIFY(QFile::exists(path));
    // No group or other bit may be set, whatever the process umask is, and the owner must still be
    // able to read.
    QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther
                                                | QFile::ExeGroup | QFile::ExeOther),
             QFile::Permissions());
    QVERIFY(QFileInfo(path).permissions() & QFile::ReadOwner);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray key = f.readAll();
    f.close();
    // The key is 32 raw bytes, read back whole to compare after the second sealing.
    QCOMPARE(key.size(), 32);
    // The second sealing uses the same key: the file is made once.
    QVERIFY(secrets::seal(QStringLiteral("two"), dirOf(dir)));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), key);
    f.close();
    // A second workstation with a copy of the key file reads the password.
    QTemporaryDir other;
    QVERIFY(QFile::copy(path, dirOf(other) + secrets::KeyFileName));
    QCOMPARE(*secrets::open(*first, dirOf(other)), QStringLiteral("one"));
    // A password longer than the stored column can hold is refused.
    QString error;
    // MaxPlainBytes + 1 ASCII letters is one byte over the limit, so seal returns no value and
    // fills the error text.
    QVERIFY(!secrets::seal(QString(secrets::MaxPlainBytes + 1, QChar(u'x')), dirOf(dir), &error));
    QVERIFY(!error.isEmpty());
}

// Ways a sealed value is made unreadable; each refused_data row pairs one with a fragment the
// error text must contain.
enum class Damage { OtherKey, NoKeyFile, ShortKeyFile, AlteredBox, CutBox };
Q_DECLARE_METATYPE(Damage)

void TestSecrets::refused_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("reason");
    QTest::newRow("sealed under another key") << Damage::OtherKey << "не расшифровывается";
    QTest::newRow("key file missing") << Damage::NoKeyFile << "Нет файла ключа";
    QTest::newRow("key file cut short") << Damage::ShortKeyFile << "повреждён";
    QTest::newRow("stored value altered") << Damage::AlteredBox << "не расшифровывается";
    QTest::newRow("stored value cut short") << Damage::CutBox << "повреждён";
}

void TestSecrets::refused()
{
    QFETCH(Damage, damage);
    QFETCH(QString, reason);
    QTemporaryDir dir, other;
    // Sealing comes before any damage, so dir holds a key file in every case.
    QString stored = *secrets::seal(QStringLiteral("пароль"), dirOf(dir));
    QString readDir = dirOf(dir);
    switch (damage) {
    case Damage::OtherKey:
        QVERIFY(secrets::seal(QStringLiteral("x"), dirOf(other))); // makes the other key
        readDir = dirOf(other);
        break;
    case Damage::NoKeyFile:
        // Nothing was sealed in other, so it has no key file at all.
        readDir = dirOf(other);
        break;
    case Damage::ShortKeyFile: {
        QFile f(dirOf(dir) + secrets::KeyFileName);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The 32-byte key is cut to 16 bytes, which must be reported as damage rather than as a
        // wrong key.
        QVERIFY(f.resize(16));
        break;
    }
    case Damage::AlteredBox: {
        // The stored value is the four-character prefix sb1: followed by base64; the box is
        // decoded, the lowest bit of its last byte flipped, and the result re-encoded, so the
        // format stays valid and only the content is wrong.
        QByteArray box = QByteArray::fromBase64(stored.mid(4).toLatin1());
        box[box.size() - 1] = char(box[box.size() - 1] ^ 1);
        stored = QStringLiteral("sb1:") + QString::fromLatin1(box.toBase64());
        break;
    }
    case Damage::CutBox:
        // Twelve characters keep the prefix and only eight base64 characters; this is expected to
        // give the damage text, unlike the altered box.
        stored = stored.left(12);
        break;
    }
    QString error;
    QVERIFY(!secrets::open(stored, readDir, &error));
    // QVERIFY2 prints the actual error when the expected fragment is missing.
    QVERIFY2(error.contains(reason), qUtf8Printable(error));
    // Opening never makes a key file.
    if (damage == Damage::NoKeyFile)
        QVERIFY(!QFile::exists(readDir + secrets::KeyFileName));
}

// A program that dies while making the key file leaves no key file behind: a cut-short file would lock the
// mailbox password out for good. The child process is stopped by its file size limit in the middle of the write.
void TestSecrets::keyMadeWhole()
{
    QTemporaryDir dir;
    const QString folder = dirOf(dir);
    // The child runs in a separate process, so being killed by the size limit does not end the
    // test runner.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::prctl(PR_SET_DUMPABLE, 0); // no core file
        ::signal(SIGXFSZ, SIG_DFL);  // whatever the test runner set: a write over the limit ends the process
        // The signal mask is inherited as well; unblocking SIGXFSZ makes the write over the limit
        // deliver the signal instead of only failing.
        sigset_t xfsz;
        sigemptyset(&xfsz);
        sigaddset(&xfsz, SIGXFSZ);
        ::sigprocmask(SIG_UNBLOCK, &xfsz, nullptr);
        // A file size limit of zero means the first byte written to any file exceeds it, so the
        // child dies inside the key write.
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_FSIZE, &none);
        secrets::seal(QStringLiteral("x"), folder);
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // Death by SIGXFSZ shows that seal was cut off mid-write; a normal exit means nothing was
    // written, and the check fails.
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ, "the key was not being written when cut off");
    QVERIFY(!QFile::exists(folder + secrets::KeyFileName));
    // The next sealing makes the key as if nothing had happened.
    QString error;
    const auto sealed = secrets::seal(QStringLiteral("пароль"), folder, &error);
    QVERIFY2(sealed, qUtf8Printable(error));
    // value_or gives a marker, so a failed open fails the comparison instead of dereferencing an
    // empty optional.
    QCOMPARE(secrets::open(*sealed, folder).value_or("?"), QStringLiteral("пароль"));
}

// Programs making the key at the same moment end with one key: each sealed value opens with the file left, and
// no temporary file stays.
void TestSecrets::keyMadeOnceWhenRacing()
{
    // Four threads stand in for separate programs, and 25 rounds give the race several chances to
    // show.
    constexpr int programs = 4;
    for (int round = 0; round < 25; ++round) {
        QTemporaryDir dir;
        const QString folder = dirOf(dir);
        // Every thread waits at the latch until all four have arrived, so the seal calls start as
        // close together as possible.
        std::latch start(programs);
        // Each thread writes only its own slot in these arrays, so no locking is needed before the
        // joins.
        std::optional<QString> sealed[programs];
        QString errors[programs];
        std::vector<std::thread> threads;
        for (int i = 0; i < programs; ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                sealed[i] = secrets::seal(QString::number(i), folder, &errors[i]);
            });
        for (std::thread &t : threads)
            t.join();
        for (int i = 0; i < programs; ++i) {
            QVERIFY2(sealed[i], qUtf8Printable(errors[i]));
            // Every value must open with the one key file left, so no thread's key was replaced
            // after it sealed.
            QCOMPARE(secrets::open(*sealed[i], folder).value_or("?"), QString::number(i));
        }
        // Hidden is included so that a dot-named temporary file is counted too; the folder must
        // hold the key file and nothing else.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{secrets::KeyFileName});
    }
}

// KeyUse::Existing never makes a key file.
void TestSecrets::existingKeyOnly()
{
    QTemporaryDir dir;
    QString error;
    // With KeyUse::Existing and an empty folder, sealing fails and names the missing key file.
    QVERIFY(!secrets::seal(QStringLiteral("x"), dirOf(dir), &error, secrets::KeyUse::Existing));
    QVERIFY2(error.startsWith("Нет файла ключа"), qUtf8Printable(error));
    QVERIFY(!QFile::exists(dirOf(dir) + secrets::KeyFileName));
    const auto first = secrets::seal(QStringLiteral("один"), dirOf(dir));
    QVERIFY(first);
    // Once the default call has made the key, KeyUse::Existing seals with it.
    const auto second = secrets::seal(QStringLiteral("два"), dirOf(dir), &error, secrets::KeyUse::Existing);
    QVERIFY2(second, qUtf8Printable(error));
    QCOMPARE(secrets::open(*first, dirOf(dir)).value_or("?"), QStringLiteral("один"));
    QCOMPARE(secrets::open(*second, dirOf(dir)).value_or("?"), QStringLiteral("два"));
}

// What is stored, and which folders hold key files, before keyFit is asked about the here folder.
enum class Stored { Nothing, Clear, SealedHere, SealedElsewhere, SealedNoKeyHere, Damaged, KeyFileCut };
Q_DECLARE_METATYPE(Stored)
Q_DECLARE_METATYPE(secrets::KeyFit)

void TestSecrets::keyFit_data()
{
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<secrets::KeyFit>("fit");
    QTest::addColumn<QString>("reason");
    using F = secrets::KeyFit;
    QTest::newRow("nothing stored, no key file") << Stored::Nothing << F::Fits << "";
    QTest::newRow("password in clear, no key file") << Stored::Clear << F::Fits << "";
    QTest::newRow("sealed under the key here") << Stored::SealedHere << F::Fits << "";
    QTest::newRow("sealed, no key file here")
        << Stored::SealedNoKeyHere << F::NoKeyFile
        << "скопируйте файл mail.key из папки программы рабочего места, где сохранён пароль";
    QTest::newRow("sealed under another key") << Stored::SealedElsewhere << F::OtherKey << "не расшифровывается";
    // A made-up short sealed value is classed as OtherKey while a key is present, with the damage
    // text as its reason.
    QTest::newRow("stored value damaged") << Stored::Damaged << F::OtherKey << "повреждён";
    QTest::newRow("key file cut short") << Stored::KeyFileCut << F::Broken << "повреждён";
}

void TestSecrets::keyFit()
{
    QFETCH(Stored, stored);
    QFETCH(secrets::KeyFit, fit);
    QFETCH(QString, reason);
    QTemporaryDir here, elsewhere;
    const QString keyHere = dirOf(here) + secrets::KeyFileName;
    QString value;
    switch (stored) {
    case Stored::Nothing:
        break;
    case Stored::Clear:
        value = QStringLiteral("пароль");
        break;
    case Stored::SealedHere:
    case Stored::KeyFileCut:
        value = *secrets::seal(QStringLiteral("пароль"), dirOf(here));
        break;
    case Stored::SealedElsewhere:
        // Both folders get their own keys, so the value sealed elsewhere meets a different key
        // here.
        QVERIFY(secrets::seal(QStringLiteral("x"), dirOf(here)));
        value = *secrets::seal(QStringLiteral("пароль"), dirOf(elsewhere));
        break;
    case Stored::SealedNoKeyHere:
        value = *secrets::seal(QStringLiteral("пароль"), dirOf(elsewhere));
        break;
    case Stored::Damaged:
        QVERIFY(secrets::seal(QStringLiteral("x"), dirOf(here)));
        value = QStringLiteral("sb1:AAAA");
        break;
    }
    // The key is cut after sealing, so the value was made with the whole key.
    if (stored == Stored::KeyFileCut) {
        QFile f(keyHere);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(16));
    }
    // Recorded so the last check shows that keyFit neither makes nor removes a key file.
    const bool keyBefore = QFile::exists(keyHere);
    QString error;
    QCOMPARE(secrets::keyFit(value, dirOf(here), &error), fit);
    QVERIFY2(error.contains(reason), qUtf8Printable(error));
    QCOMPARE(QFile::exists(keyHere), keyBefore); // never makes a key file
}

// A key file that others can read or write is warned about; an owner-only or missing one is not.
void TestSecrets::looseKeyWarning_data()
{
    QTest::addColumn<int>("mode"); // -1: no key file
    QTest::addColumn<bool>("warned");
    QTest::newRow("no key file") << -1 << false;
    QTest::newRow("owner only") << 0600 << false;
    QTest::newRow("owner read only") << 0400 << false;
    QTest::newRow("group reads") << 0640 << true;
    QTest::newRow("others read") << 0604 << true;
    QTest::newRow("group writes") << 0620 << true;
    QTest::newRow("everyone") << 0666 << true;
}

void TestSecrets::looseKeyWarning()
{
    QFETCH(int, mode);
    QFETCH(bool, warned);
    QTemporaryDir dir;
    const QString path = dirOf(dir) + secrets::KeyFileName;
    // The key file is made by sealing and its mode then set by chmod, which the umask does not
    // affect.
    if (mode >= 0) {
        QVERIFY(secrets::seal(QStringLiteral("x"), dirOf(dir)));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
    }
    const QString warning = secrets::keyFileWarning(dirOf(dir));
    QCOMPARE(!warning.isEmpty(), warned);
    if (warned) {
        // The warning must name the file and the command that tightens it.
        QVERIFY2(warning.contains(path), qUtf8Printable(warning));
        QVERIFY2(warning.contains("chmod 600"), qUtf8Printable(warning));
    }
}

// Runs with a core application only, since nothing here needs a GUI.
QTEST_GUILESS_MAIN(TestSecrets)
#include "tst_secrets.moc"
