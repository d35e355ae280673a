/*
 * Tests sending mail over SMTP, first through pure functions and then through real sends. Address
 * parsing, header word encoding, file-name parameters and message composition are checked directly
 * on their output. Each send test starts its own SmtpTestServer on loopback with STARTTLS and AUTH
 * LOGIN, and passes its CA file in smtp::Options so TLS verification passes. It then reads the
 * server's JSON records of what arrived and the logins it saw. The refused rows change one field
 * of the same base letter and check the start of the error text, that nothing was delivered, and
 * whether a login was tried.
 */
#include "core/net.h"
#include "core/smtp.h"
#include "loopback.h"
#include "smtpserver.h"

#include <QJsonArray>
#include <QTimeZone>
#include <QtTest>

// Mail over SMTP: the message as composed, and sending to a real server on loopback (STARTTLS, AUTH LOGIN).
class TestSmtp : public QObject {
    Q_OBJECT

    static smtp::Letter letter(int port)
    {
        // Base letter for every case; only the server and port point at the test server, and the
        // recipient carries blanks that must be trimmed away.
        smtp::Letter l;
        l.server = "127.0.0.1";
        l.port = QString::number(port);
        l.user = "prokat@example.ru";
        l.password = "secret";
        l.fromAddress = "prokat@example.ru";
        l.fromName = "prokat@example.ru";
        l.recipients = "  client@example.ru ";
        l.subject = "Напоминание о возврате товара — прокат «Вельмора»";
        l.body = "Здравствуйте, Иванова!\nВерните, пожалуйста, платье.\n";
        return l;
    }

private slots:
    // As the program's main does before any thread starts.
    void initTestCase() { QVERIFY(net::initGlobal()); }

    void recipients_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("addresses");
        QTest::newRow("one, blanks around") << "  a@b.ru " << QStringList{"a@b.ru"};
        // Semicolons and commas both separate addresses, and a trailing separator adds none.
        QTest::newRow("two") << "a@b.ru; c@d.ru," << QStringList{"a@b.ru", "c@d.ru"};
        QTest::newRow("without @") << "client.example.ru" << QStringList{};
        QTest::newRow("two @") << "a@b@c.ru" << QStringList{};
        // A CR LF followed by a Bcc line gives no address at all, so nothing injected reaches the
        // list.
        QTest::newRow("line break inside") << "a@b.ru\r\nBcc: x@y.ru" << QStringList{};
        // Only bare addresses are accepted; one in angle brackets gives an empty list.
        QTest::newRow("angle brackets") << "<a@b.ru>" << QStringList{};
        QTest::newRow("empty") << "  " << QStringList{};
    }
    void recipients()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, addresses);
        QCOMPARE(smtp::Recipients(text), addresses);
    }

    void encodeWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("encoded");
        QTest::newRow("ascii") << "Test" << false;
        QTest::newRow("cyrillic") << "Напоминание" << true;
        // 70 two-byte letters plus ten bytes make 150 bytes, far more than one word holds: a
        // 75-character word leaves 63 characters of base64, which is 15 groups or 45 bytes, so
        // folding is exercised.
        QTest::newRow("long cyrillic") << QString(70, u'ё') + "конец" << true;
        // Line breaks become blanks even in ASCII left unencoded, so no header line can be
        // injected.
        QTest::newRow("line break in ascii") << "Test\r\nBcc: x@y.ru" << false;
        QTest::newRow("line break in cyrillic") << "Тема\nBcc: x@y.ru" << true;
    }
    void encodeWords()
    {
        QFETCH(QString, text);
        QFETCH(bool, encoded);
        const QByteArray h = smtp::EncodeWords(text);
        QString expected = text;
        expected.replace("\r\n", " ").replace('\n', ' ');
        if (!encoded) {
            QCOMPARE(QString::fromLatin1(h), expected);
            return;
        }
        // Encoded words of at most 75 characters, folded with CR LF and a blank, decoding to the text.
        QByteArray utf8;
        // Split on LF; trimmed removes each line's CR and the folding blank at the start of each
        // continuation line.
        for (const QByteArray &word : h.split('\n')) {
            const QByteArray w = word.trimmed();
            QVERIFY2(w.size() <= 75, w.constData());
            QVERIFY(w.startsWith("=?UTF-8?B?") && w.endsWith("?="));
            // mid(10, size - 12) strips the ten characters of =?UTF-8?B? and the two of ?=.
            const QByteArray part = QByteArray::fromBase64(w.mid(10, w.size() - 12));
            // A word cut inside a multi-byte character would not survive the trip through QString,
            // so every word must hold whole characters.
            QVERIFY(QString::fromUtf8(part).toUtf8() == part); // whole characters in every word
            utf8 += part;
        }
        QCOMPARE(QString::fromUtf8(utf8), expected);
    }

    void compose()
    {
        smtp::Letter l = letter(25);
        // A CR LF in the sender name must not produce a Bcc header.
        l.fromName = "Прокат\r\nBcc: x@y.ru";
        l.body = "Строка 1\nСтрока 2\r\nСтрока 3";
        // 10800 seconds east of UTC is the +0300 offset expected in the Date header.
        const QByteArray m = smtp::Compose(l, {"client@example.ru"}, QDateTime(QDate(2026, 3, 9), QTime(14, 5, 7),
                                                                              QTimeZone(10800)));
        // The head runs through the CR LF that ends the last header line, stopping before the
        // blank line.
        const QByteArray head = m.left(m.indexOf("\r\n\r\n") + 2);
        QVERIFY2(head.contains("Date: Mon, 09 Mar 2026 14:05:07 +0300\r\n"), head.constData());
        QVERIFY(head.contains("To: client@example.ru\r\n"));
        QVERIFY(head.contains("Content-Type: text/plain; charset=UTF-8\r\n"));
        QCOMPARE(head.count("Subject:"), 1);
        QVERIFY(!head.contains("Bcc"));
        // Every header line ends in CR LF; no bare LF.
        QCOMPARE(m.count('\n'), m.count("\r\n"));
        // The body is base64 folded into lines; removing the CR LFs before decoding gives back the
        // text.
        const QByteArray body = QByteArray::fromBase64(m.mid(m.indexOf("\r\n\r\n") + 4).replace("\r\n", ""));
        // Both a bare LF and a CR LF in the body arrive as CR LF.
        QCOMPARE(QString::fromUtf8(body), QString("Строка 1\r\nСтрока 2\r\nСтрока 3"));
    }

    void delivered()
    {
        SmtpTestServer server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        smtp::Options o;
        o.caFile = server.caFile();
        // Send returns an empty string on success and an error text otherwise.
        const QString error = smtp::Send(letter(server.port()), o);
        QCOMPARE(error, QString());
        const auto got = server.letters();
        QCOMPARE(got.size(), 1);
        const QJsonObject m = got[0];
        QCOMPARE(m["mail_from"].toString(), QString("prokat@example.ru"));
        QCOMPARE(m["rcpt_tos"].toArray().size(), 1);
        QCOMPARE(m["rcpt_tos"][0].toString(), QString("client@example.ru"));
        QCOMPARE(m["ehlo"].toString(), QString("pc"));
        QCOMPARE(m["subject"].toString(), QString("Напоминание о возврате товара — прокат «Вельмора»"));
        QCOMPARE(m["subject_headers"].toInt(), 1);
        QCOMPARE(m["from_address"].toString(), QString("prokat@example.ru"));
        QCOMPARE(m["from_name"].toString(), QString("prokat@example.ru"));
        QCOMPARE(m["to"].toString(), QString("client@example.ru"));
        QCOMPARE(m["content_type"].toString(), QString("text/plain"));
        QCOMPARE(m["charset"].toString(), QString("utf-8"));
        QCOMPARE(m["body"].toString(), QString("Здравствуйте, Иванова!\r\nВерните, пожалуйста, платье.\r\n"));
        QVERIFY(!m["date"].toString().isEmpty());
        // The only login the server saw is AUTH LOGIN with the letter's user name.
        QCOMPARE(server.logins(), QStringList{"LOGIN prokat@example.ru"});
    }

    // A file name as a Content-Disposition parameter: plain short names quoted, any other name RFC 2231-encoded,
    // in pieces of short lines when long; line breaks never reach the header.
    void fileNameParameter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("expected"); // empty: check by decoding only
        QTest::newRow("ascii") << "act.pdf" << QByteArray("filename=\"act.pdf\"");
        // A quote inside a plain name is escaped with a backslash within the quoted form.
        QTest::newRow("ascii with quote") << "a\"b.pdf" << QByteArray("filename=\"a\\\"b.pdf\"");
        // A non-ASCII name takes the UTF-8'' form with each UTF-8 byte percent-encoded, while the
        // dot and extension stay as they are.
        QTest::newRow("cyrillic") << "Акт.pdf" << QByteArray("filename*=UTF-8''%D0%90%D0%BA%D1%82.pdf");
        QTest::newRow("blank") << "a b.pdf" << QByteArray("filename=\"a b.pdf\"");
        // Rows without an expected value are checked only by the decoding below.
        QTest::newRow("long cyrillic") << "Договор проката — заказ №12 от 01.03.2026 (копия клиента).pdf" << QByteArray();
        QTest::newRow("long ascii") << QString(80, 'x') + ".pdf" << QByteArray();
        QTest::newRow("line break") << "Акт\r\nBcc: x@y.ru.pdf" << QByteArray();
    }
    void fileNameParameter()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, expected);
        const QByteArray p = smtp::FileNameParameter(name);
        if (!expected.isEmpty())
            QCOMPARE(p, expected);
        // Pieces filename*N*=..., each line short, together the name's UTF-8 (line breaks become blanks).
        QByteArray joined;
        const QList<QByteArray> lines = p.split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            QByteArray line = lines[i].trimmed();
            // Each trimmed piece must stay within 78 characters.
            QVERIFY2(line.size() <= 78, line.constData());
            if (line.endsWith(';'))
                line.chop(1);
            // A quoted piece drops filename=" (ten characters) and the closing quote, then
            // unescapes inner quotes.
            if (line.startsWith("filename=\""))
                joined += line.mid(10, line.size() - 11).replace("\\\"", "\"");
            else
                joined += line.mid(line.indexOf('=') + 1).replace("UTF-8''", "");
        }
        QString plain = name;
        plain.replace("\r\n", " ");
        QCOMPARE(QString::fromUtf8(QByteArray::fromPercentEncoding(joined)), plain);
        QCOMPARE(p.count('\n'), p.count("\r\n"));
    }

    // With attachments the letter is multipart/mixed: the text, then each file in base64 under its name; sent to
    // the server, the files arrive byte for byte with their Cyrillic names.
    void attachments()
    {
        SmtpTestServer server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        smtp::Letter l = letter(server.port());
        QByteArray binary;
        // 5000 bytes stepping by 7 modulo 256; since 7 and 256 share no factor, every byte value
        // occurs, so base64 and transport must keep each one.
        for (int i = 0; i < 5000; ++i)
            binary += char(i * 7 % 256);
        l.attachments = {{"Договор проката — заказ №12 от 01.03.2026 (копия клиента).pdf", "%PDF-1.4 one"},
                         {"act.pdf", binary}};
        // AttachmentBytes is the sum of the raw sizes: 12 bytes of text plus the 5000 binary
        // bytes.
        QCOMPARE(smtp::AttachmentBytes(l.attachments), qint64(12 + binary.size()));
        const QByteArray m = smtp::Compose(l, {"client@example.ru"}, QDateTime::currentDateTime());
        QVERIFY(m.contains("Content-Type: multipart/mixed; boundary="));
        // Three base64 parts: the letter text and the two files.
        QCOMPARE(m.count("Content-Transfer-Encoding: base64"), 3);
        QCOMPARE(m.count('\n'), m.count("\r\n"));
        // The parts' lines are short (the headers of the letter are checked above).
        for (const QByteArray &line : m.mid(m.indexOf("\r\n\r\n")).split('\n'))
            QVERIFY2(line.size() <= 79, line.constData());

        smtp::Options o;
        o.caFile = server.caFile();
        QCOMPARE(smtp::Send(l, o), QString());
        const auto got = server.letters();
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0]["content_type"].toString(), QString("multipart/mixed"));
        QCOMPARE(got[0]["body"].toString(), QString("Здравствуйте, Иванова!\r\nВерните, пожалуйста, платье.\r\n"));
        const QJsonArray files = got[0]["attachments"].toArray();
        QCOMPARE(files.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const QJsonObject a = files[i].toObject();
            QCOMPARE(a["filename"].toString(), l.attachments[i].name);
            QCOMPARE(a["content_type"].toString(), QString("application/pdf"));
            QCOMPARE(a["transfer_encoding"].toString(), QString("base64"));
            // The server saved each received file and reports its path, so the bytes are compared
            // as they arrived.
            QFile f(a["file"].toString());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), l.attachments[i].data);
        }
    }

    // Failures give an error text and never a false success; nothing is delivered.
    void refused_data()
    {
        QTest::addColumn<bool>("starttls");
        QTest::addColumn<QString>("change");
        // Every error except the connect failure is expected to begin with a blank before its tag.
        QTest::addColumn<QString>("error");   // the error text begins so
        QTest::addColumn<QString>("contains");
        QTest::addColumn<bool>("loginTried");
        QTest::newRow("wrong password") << true << "password" << " Auth:" << "535" << true;
        QTest::newRow("refused recipient") << true << "recipient" << " SMTP:" << "550" << true;
        // Against a server without STARTTLS, Send stops before sending the password, so no login
        // is seen.
        QTest::newRow("server without STARTTLS") << false << "" << " STARTTLS:" << "пароль не передан" << false;
        // Without the test CA the server certificate is not trusted, and sending stops before any
        // login.
        QTest::newRow("certificate not trusted") << true << "ca" << " TLS:" << "" << false;
        QTest::newRow("closed port") << true << "port" << "Connect error" << "" << false;
        QTest::newRow("port with letters") << true << "port letters" << " Port:" << "" << false;
        QTest::newRow("port above 65535") << true << "port 70000" << " Port:" << "" << false;
        QTest::newRow("recipient without @") << true << "no at" << " Address:" << "" << false;
        QTest::newRow("host with a path") << true << "host" << " Address:" << "" << false;
    }
    void refused()
    {
        QFETCH(bool, starttls);
        QFETCH(QString, change);
        QFETCH(QString, error);
        QFETCH(QString, contains);
        QFETCH(bool, loginTried);
        SmtpTestServer server(starttls);
        QVERIFY2(server.ok(), qPrintable(server.error()));
        smtp::Letter l = letter(server.port());
        smtp::Options o;
        o.caFile = server.caFile();
        // Ten-second limits on connecting and reading make a hung step end with an error.
        o.connectTimeoutMs = 10000;
        o.readTimeoutMs = 10000;
        if (change == "password")
            l.password = "wrong";
        else if (change == "recipient")
            l.recipients = "refuse@example.ru";
        else if (change == "ca")
            o.caFile.clear();
        else if (change == "port")
            l.port = QString::number(closedLoopbackPort());
        else if (change == "port letters")
            l.port = "25a";
        else if (change == "port 70000")
            l.port = "70000";
        else if (change == "no at")
            l.recipients = "client.example.ru";
        else if (change == "host")
            l.server = "127.0.0.1/evil";
        const QString got = smtp::Send(l, o);
        QVERIFY2(got.startsWith(error), qPrintable(got));
        QVERIFY2(got.contains(contains), qPrintable(got));
        // No refused case may deliver anything.
        QVERIFY(server.letters().isEmpty());
        // A login is seen only where the session got as far as authentication.
        QCOMPARE(!server.logins().isEmpty(), loginTried);
    }

    // The waiting form gives the same answer while this thread's events go on.
    void sendWaiting()
    {
        SmtpTestServer server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        smtp::Options o;
        o.caFile = server.caFile();
        // A zero-interval timer ticks on every pass of this thread's event loop.
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(0);
        QCOMPARE(smtp::SendWaiting(letter(server.port()), o), QString());
        QCOMPARE(server.letters().size(), 1);
        // At least one tick shows the event loop ran while SendWaiting waited for the letter to go
        // out.
        QVERIFY(ticks > 0); // the event loop ran while the letter went out
    }
};

// Runs with a core application only; sending needs no GUI.
QTEST_GUILESS_MAIN(TestSmtp)
#include "tst_smtp.moc"
