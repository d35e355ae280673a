#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// One plain-text e-mail over SMTP (libcurl). The connection is always upgraded with STARTTLS before anything else:
// a server that offers no STARTTLS gets no login and no letter. The server's certificate and name are verified
// (caFile adds a CA bundle to trust, as a shop trusts its own server). Login is AUTH LOGIN; the greeting name is "pc".
namespace smtp {

// A file sent with a letter.
struct Attachment {
    QString name;      // the file name the client sees (any language)
    QByteArray data;
    QByteArray mimeType = "application/pdf";
};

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
    QList<Attachment> attachments; // none: a plain text letter
};

// The bytes of attachments together (what a size limit counts).
qint64 AttachmentBytes(const QList<Attachment> &attachments);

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
// end in CR LF. Line breaks in header values become blanks, so no value can add a header. A letter with attachments
// is multipart/mixed: the text first, then each file in base64 with its name in the Content-Disposition as
// filename*=UTF-8''... (RFC 2231, continued over several lines when long), plain ASCII names as filename="...".
QByteArray Compose(const Letter &letter, const QStringList &recipients, const QDateTime &date);
// A header value as RFC 2047 encoded words ("=?UTF-8?B?...?="), folded; plain ASCII stays as it is.
QByteArray EncodeWords(const QString &text);
// The Content-Disposition parameter of a file name: `filename="a.pdf"` for a short plain name, otherwise RFC 2231
// `filename*=UTF-8''%D0%90.pdf` or, when long, `filename*0*=UTF-8''...;\r\n filename*1*=...` in pieces that keep
// each line short.
QByteArray FileNameParameter(const QString &name);

// Sends the letter and returns the error text, empty on success (the server accepted the message). Never throws.
// libcurl must have been set up at start-up (net::initGlobal); otherwise the error is " SMTP:libcurl не
// подготовлена ...".
// Errors: "Connect error (...)" when no connection was made; otherwise " Kind:message" with Kind one of Port,
// Address, STARTTLS, TLS, Auth, SMTP; SMTP refusals carry the server's reply. Blocks: see SendWaiting.
QString Send(const Letter &letter, const Options &options);
// Send on a worker thread while this thread's event loop keeps running (windows keep painting).
QString SendWaiting(const Letter &letter, const Options &options);

} // namespace smtp
