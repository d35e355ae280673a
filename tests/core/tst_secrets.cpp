#include "core/secrets.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// The sealed mailbox password and its key file beside the program.
class TestSecrets : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void keyFile();
    void refused_data();
    void refused();
};

namespace {
QString dirOf(const QTemporaryDir &d) { return d.path() + '/'; }
} // namespace

void TestSecrets::roundTrip_data()
{
    QTest::addColumn<QString>("plain");
    QTest::newRow("latin") << "s3cret!";
    QTest::newRow("cyrillic") << "пароль Ёж";
    QTest::newRow("empty") << "";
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
    QVERIFY(sealed->size() <= secrets::kStoredWidth);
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
    QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther
                                                | QFile::ExeGroup | QFile::ExeOther),
             QFile::Permissions());
    QVERIFY(QFileInfo(path).permissions() & QFile::ReadOwner);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray key = f.readAll();
    f.close();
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
    QVERIFY(!secrets::seal(QString(secrets::MaxPlainBytes + 1, QChar(u'x')), dirOf(dir), &error));
    QVERIFY(!error.isEmpty());
}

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
    QString stored = *secrets::seal(QStringLiteral("пароль"), dirOf(dir));
    QString readDir = dirOf(dir);
    switch (damage) {
    case Damage::OtherKey:
        QVERIFY(secrets::seal(QStringLiteral("x"), dirOf(other))); // makes the other key
        readDir = dirOf(other);
        break;
    case Damage::NoKeyFile:
        readDir = dirOf(other);
        break;
    case Damage::ShortKeyFile: {
        QFile f(dirOf(dir) + secrets::KeyFileName);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(16));
        break;
    }
    case Damage::AlteredBox: {
        QByteArray box = QByteArray::fromBase64(stored.mid(4).toLatin1());
        box[box.size() - 1] = char(box[box.size() - 1] ^ 1);
        stored = QStringLiteral("sb1:") + QString::fromLatin1(box.toBase64());
        break;
    }
    case Damage::CutBox:
        stored = stored.left(12);
        break;
    }
    QString error;
    QVERIFY(!secrets::open(stored, readDir, &error));
    QVERIFY2(error.contains(reason), qUtf8Printable(error));
    // Opening never makes a key file.
    if (damage == Damage::NoKeyFile)
        QVERIFY(!QFile::exists(readDir + secrets::KeyFileName));
}

QTEST_GUILESS_MAIN(TestSecrets)
#include "tst_secrets.moc"
