#pragma once
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

// A real SMTP server on loopback for the mail tests (tests/core/smtp_test_server.py, python3-aiosmtpd): STARTTLS
// with a certificate made for the run (trusted through caFile()), AUTH LOGIN with the password "secret", a free
// port. The accepted letters are read back parsed by Python's email package.
class SmtpTestServer {
public:
    explicit SmtpTestServer(bool starttls = true)
    {
        if (!m_dir.isValid())
            return;
        const QString cert = m_dir.filePath("cert.pem"), key = m_dir.filePath("key.pem");
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                                  "-days", "2", "-subj", "/CN=localhost", "-addext",
                                  "subjectAltName=DNS:localhost,IP:127.0.0.1"});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
            m_error = "openssl: " + QString::fromUtf8(openssl.readAllStandardError());
            return;
        }
        QDir().mkpath(m_dir.filePath("mail"));
        QStringList args{QStringLiteral(VELMORA_SOURCE_DIR "/tests/core/smtp_test_server.py"), m_dir.filePath("mail"),
                         cert, key};
        if (!starttls)
            args << "--no-starttls";
        m_server.start("/usr/bin/python3", args);
        while (m_server.state() != QProcess::NotRunning && !m_server.canReadLine())
            m_server.waitForReadyRead(30000);
        const QByteArray line = m_server.readLine().trimmed();
        if (!line.startsWith("port ")) {
            m_error = "SMTP test server: " + QString::fromUtf8(m_server.readAllStandardError());
            return;
        }
        m_port = line.mid(5).toInt();
    }
    ~SmtpTestServer()
    {
        m_server.kill();
        m_server.waitForFinished(10000);
    }
    bool ok() const { return m_port > 0; }
    QString error() const { return m_error; }
    int port() const { return m_port; }
    QString caFile() const { return m_dir.filePath("cert.pem"); }
    // The accepted letters, in order.
    QList<QJsonObject> letters() const
    {
        QList<QJsonObject> out;
        for (int n = 1;; ++n) {
            QFile f(m_dir.filePath(QStringLiteral("mail/%1.json").arg(n)));
            if (!f.open(QIODevice::ReadOnly))
                return out;
            out << QJsonDocument::fromJson(f.readAll()).object();
        }
    }
    // "LOGIN user" per AUTH attempt.
    QStringList logins() const
    {
        QFile f(m_dir.filePath("mail/auth.log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_error;
    int m_port = 0;
};
