/*
 * Checks that passwords::hash produces a salted string that isHash recognises, that fits within
 * kStoredWidth, and that verify accepts only exactly the same text. Each verify row hashes its
 * password afresh, so no two rows share a stored value. The isHash rows pass ready-made strings to
 * show which forms count as hashes, and that none of them verifies.
 */
#include "core/passwords.h"

#include <QtTest>

class TestPasswords : public QObject {
    Q_OBJECT

private slots:
    void verify_data();
    void verify();
    void saltedHashes();
    void isHash_data();
    void isHash();
};

void TestPasswords::verify_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("attempt");
    QTest::addColumn<bool>("matches");

    QTest::newRow("same") << "brisk" << "brisk" << true;
    QTest::newRow("wrong") << "brisk" << "brisk1" << false;
    // The comparison is case-sensitive, and that includes Cyrillic letters.
    QTest::newRow("case differs") << "Brisk" << "brisk" << false;
    QTest::newRow("empty attempt") << "brisk" << "" << false;
    // An empty password is hashed like any other and verifies against an empty attempt.
    QTest::newRow("empty password") << "" << "" << true;
    QTest::newRow("cyrillic") << "пароль Ёж" << "пароль Ёж" << true;
    QTest::newRow("cyrillic case differs") << "пароль Ёж" << "ПАРОЛЬ Ёж" << false;
}

void TestPasswords::verify()
{
    QFETCH(QString, password);
    QFETCH(QString, attempt);
    QFETCH(bool, matches);

    const QString stored = passwords::hash(password);
    QVERIFY(passwords::isHash(stored));
    // kStoredWidth bounds the length of the stored string, and every row's hash must fit within
    // it.
    QVERIFY(stored.size() <= passwords::kStoredWidth);
    QCOMPARE(passwords::verify(stored, attempt), matches);
}

void TestPasswords::saltedHashes()
{
    // Two hashes of the same text differ, yet both verify, so each stored string carries its own
    // random salt.
    const QString a = passwords::hash(QStringLiteral("brisk"));
    const QString b = passwords::hash(QStringLiteral("brisk"));
    QVERIFY(a != b);
    QVERIFY(passwords::verify(a, QStringLiteral("brisk")));
    QVERIFY(passwords::verify(b, QStringLiteral("brisk")));
}

void TestPasswords::isHash_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("hash");
    QTest::addColumn<QString>("attempt");

    // A plain-text password from an older database never verifies, not even against itself.
    QTest::newRow("plain text") << "brisk" << false << "brisk";
    QTest::newRow("empty") << "" << false << "";
    // Only the argon2id form counts as a hash; an argon2i string is not a hash and does not
    // verify.
    QTest::newRow("argon2i, not argon2id") << "$argon2i$v=19$m=4096,t=3,p=1$c2FsdHNhbHQ$aGFzaGhhc2g" << false << "x";
    // A string with the right prefix is taken for a hash even when its body is broken, and
    // verifying against it fails rather than matching.
    QTest::newRow("damaged hash") << "$argon2id$v=19$m=65536,t=2,p=1$broken" << true << "brisk";
}

void TestPasswords::isHash()
{
    QFETCH(QString, stored);
    QFETCH(bool, hash);
    QFETCH(QString, attempt);

    QCOMPARE(passwords::isHash(stored), hash);
    QVERIFY(!passwords::verify(stored, attempt));
}

QTEST_GUILESS_MAIN(TestPasswords)
#include "tst_passwords.moc"
