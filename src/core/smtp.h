#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// One plain-text e-mail over SMTP (libcurl). The connection is always upgraded with STARTTLS before anything else:
// a server that offers no STARTTLS gets no login and no letter. The server's certificate and name are verified
// (caFile adds a CA bundle to trust, as a shop trusts its own server). Login is AUTH LOGIN; the greeting name is "pc".
namespace smtp {

struct Letter {
    QString server;      // host name or address
    QString port;        // text; empty means 25
    QString user;        // login
    QString password;
    QString fromAddress;
    QString fromName;
    QString recipients;  // one or more addresses separated by "," or ";"
    QString subject;
    QString body;
};

struct Options {
    QString caFile;
    long connectTimeoutMs = 120000;
    long readTimeoutMs = 120000; // no answer from the server for this long ends the sending
};

// A reply line of the server that refuses (a 4xx or 5xx code first), trimmed, as the operator reads it; empty for
// any other line.
QString RefusalOf(const QByteArray &reply);

// The recipients of a text: each address trimmed; empty when one of them is not an address (no "@", blanks or
// line breaks inside, angle brackets).
QStringList Recipients(const QString &text);

// The message as sent: Date, From (the name RFC 2047-encoded when it is not plain ASCII), To, one Subject
// (RFC 2047 encoded words of UTF-8), Message-ID, MIME-Version and a text/plain UTF-8 body in base64 whose lines
// end in CR LF. Line breaks in header values become blanks, so no value can add a header.
QByteArray Compose(const Letter &letter, const QStringList &recipients, const QDateTime &date);
// A header value as RFC 2047 encoded words ("=?UTF-8?B?...?="), folded; plain ASCII stays as it is.
QByteArray EncodeWords(const QString &text);

// Sends the letter and returns the error text, empty on success (the server accepted the message). Never throws.
// libcurl must have been set up at start-up (net::initGlobal); otherwise the error is " SMTP:libcurl не
// подготовлена ...".
// Errors: "Connect error (...)" when no connection was made; otherwise " Kind:message" with Kind one of Port,
// Address, STARTTLS, TLS, Auth, SMTP; SMTP refusals carry the server's reply. Blocks: see SendWaiting.
QString Send(const Letter &letter, const Options &options);
// Send on a worker thread while this thread's event loop keeps running (windows keep painting).
QString SendWaiting(const Letter &letter, const Options &options);

} // namespace smtp
