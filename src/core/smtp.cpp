/*
 * Builds a MIME message from a Letter and sends it over SMTP with libcurl, returning an error text
 * instead of throwing. Compose assembles the headers with EncodeWords and FileNameParameter, then
 * the base64 text part and any base64 attachments. Send checks the server, port and addresses
 * before any network work, then gives Compose's bytes to curl through readMessage, which reads
 * from an Upload. watchReplies keeps the server's last 4xx/5xx line so that errors can quote it.
 * SendWaiting runs Send on a worker thread while the calling thread's event loop keeps going.
 */
#include "core/smtp.h"

#include "core/clock.h"
#include "core/net.h"

#include <QEventLoop>
#include <QLocale>
#include <QRandomGenerator>
#include <QThread>

#include <cstring>

#include <curl/curl.h>

#include <memory>

namespace smtp {
namespace {

// A header value on one line.
QString oneLine(QString s)
{
    // The CR LF pair is replaced first so that it becomes one blank rather than two; lone CR and
    // LF follow.
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

// Only printable ASCII from 0x20 to 0x7e passes, so a tab or any non-ASCII character sends the
// value to encoding. An empty string passes.
bool plainAscii(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// The read callback's state across calls: sent is the offset of the next byte to hand to curl.
struct Upload {
    QByteArray data;
    qsizetype sent = 0;
};

size_t readMessage(char *buffer, size_t size, size_t count, void *user)
{
    auto *u = static_cast<Upload *>(user);
    // Copies as much as both the buffer and the remaining data allow. For example, a 16384-byte
    // buffer with 40000 bytes of data and 32768 sent gives n = 7232. Once sent reaches the size, n
    // is 0, which tells curl the upload has ended.
    const size_t n = std::min<size_t>(size * count, size_t(u->data.size() - u->sent));
    memcpy(buffer, u->data.constData() + u->sent, n);
    u->sent += qsizetype(n);
    return n;
}

// The server's last refusal (a 4xx or 5xx reply line), for the operator.
int watchReplies(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    // Only data received from the server is examined. Outgoing traffic, including the uploaded
    // message, is ignored; the callback must return 0 to curl.
    if (type != CURLINFO_HEADER_IN)
        return 0;
    // Each later refusal replaces the stored one, and a non-refusal line leaves it unchanged, so
    // the last 4xx/5xx line wins.
    const QString refusal = RefusalOf(QByteArray(data, qsizetype(size)));
    if (!refusal.isEmpty())
        *static_cast<QString *>(user) = refusal;
    return 0;
}

// Only ASCII letters, digits, dots and hyphens are accepted, so a value with a colon, a bracket,
// an underscore or a blank is refused.
bool validHost(const QString &host)
{
    if (host.isEmpty())
        return false;
    for (QChar c : host)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'.' && c != u'-')
            return false;
    return true;
}

// Base64 in lines of 76 characters ending in CR LF.
QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    // Each full 76-character line adds 2 bytes of CR LF, plus 2 for a final partial line. For
    // example, 152 encoded characters reserve 152 + 4 + 2.
    out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    // Empty data gives empty output, because the loop does not run.
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + "\r\n";
    return out;
}

// The text of the letter as a MIME part's headers and body.
QByteArray textPart(const QString &text)
{
    QString body = text;
    // All line ends are first made LF and then turned into CR LF. For example, "a\r\nb\rc" becomes
    // "a\nb\nc" and then "a\r\nb\r\nc". Converting LF directly would turn an existing CR LF into
    // CR CR LF.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    body.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    // Base64 keeps the body's own lines and characters out of the SMTP stream: the encoded lines
    // hold no dots or line breaks of the text.
    return "Content-Type: text/plain; charset=UTF-8\r\n"
           "Content-Transfer-Encoding: base64\r\n"
           "\r\n"
           + base64Lines(body.toUtf8());
}

} // namespace

QString RefusalOf(const QByteArray &reply)
{
    // Trimming drops the reply's CR LF. Only the first character decides: "250 OK" gives empty,
    // and "535 ..." is returned whole.
    const QByteArray line = reply.trimmed();
    if (line.size() >= 3 && (line[0] == '4' || line[0] == '5'))
        return QString::fromUtf8(line);
    return {};
}

qint64 AttachmentBytes(const QList<Attachment> &attachments)
{
    // The sum is kept in qint64, so many large attachments can add up past int.
    qint64 n = 0;
    for (const Attachment &a : attachments)
        n += a.data.size();
    return n;
}

QByteArray FileNameParameter(const QString &name)
{
    // The quoted form is used only for printable ASCII of at most 50 characters.
    constexpr qsizetype Piece = 50; // characters of a parameter's value on one line
    const QString value = oneLine(name);
    if (plainAscii(value) && value.size() <= Piece) {
        QByteArray quoted = value.toLatin1();
        // Backslashes are escaped before quotes; the other order would double the backslashes
        // added for the quotes.
        quoted.replace('\\', "\\\\").replace('"', "\\\"");
        return "filename=\"" + quoted + "\"";
    }
    // RFC 2231: the UTF-8 bytes, those outside the attribute characters as %XX.
    QByteArray encoded;
    // Every UTF-8 byte that is not a letter, digit or one of the listed attribute characters
    // becomes %XX in upper-case hex.
    for (const char ch : value.toUtf8()) {
        const uchar c = uchar(ch);
        // The c != 0 test is needed because strchr finds the string's terminating NUL for a zero
        // byte, which would otherwise let that byte through unencoded.
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c != 0 && std::strchr("!#$&+-.^_`|~", c)))
            encoded += char(c);
        else
            encoded += '%' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
    }
    // A short encoded value fits in one unnumbered parameter.
    if (encoded.size() <= Piece)
        return "filename*=UTF-8''" + encoded;
    QByteArray out;
    qsizetype from = 0;
    // The value is cut into pieces of at most 50 characters, and each end is pulled back off a
    // %XX. For example, 20 two-byte letters encode to 120 characters with '%' at every multiple of
    // 3. The first end of 50 has '%' at position 48, so the piece ends at 48. The next end of 98
    // has '%' at 96, so that piece ends at 96. The pieces are 48, 48 and 24 characters long.
    for (int n = 0; from < encoded.size(); ++n) {
        qsizetype end = std::min(from + Piece, encoded.size());
        // Never split a %XX.
        if (end < encoded.size() && encoded[end - 1] == '%')
            end -= 1;
        else if (end < encoded.size() && end >= 2 && encoded[end - 2] == '%')
            end -= 2;
        if (n > 0)
            out += ";\r\n ";
        // Only piece 0 carries the charset prefix. The pieces are numbered filename*0*,
        // filename*1* and so on, each on its own folded line.
        out += "filename*" + QByteArray::number(n) + "*=" + (n == 0 ? "UTF-8''" : "") + encoded.mid(from, end - from);
        from = end;
    }
    return out;
}

QStringList Recipients(const QString &text)
{
    // The result is empty for empty input or when any one part is not an address, so callers can
    // treat an empty list as invalid.
    QStringList out;
    QString t = text;
    // Semicolons are treated like commas, so "a@b; c@d" gives two addresses.
    t.replace(QLatin1Char(';'), QLatin1Char(','));
    for (const QString &part : t.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString a = part.trimmed();
        if (a.isEmpty())
            continue;
        const qsizetype at = a.indexOf(QLatin1Char('@'));
        // The '@' must be neither first nor last, and there must be only one. "a@b" passes; "@b",
        // "a@" and "a@b@c" are refused.
        if (at <= 0 || at == a.size() - 1 || a.indexOf(QLatin1Char('@'), at + 1) >= 0)
            return {};
        for (QChar c : a)
            if (c.isSpace() || c == u'<' || c == u'>' || c == u'"' || c.unicode() < 0x20)
                return {};
        out << a;
    }
    return out;
}

QByteArray EncodeWords(const QString &text)
{
    // Plain ASCII is returned unencoded.
    const QString value = oneLine(text);
    if (plainAscii(value))
        return value.toLatin1();
    // Encoded words of at most 75 characters: 45 bytes of UTF-8 each, never splitting a character.
    const QByteArray utf8 = value.toUtf8();
    QList<QByteArray> words;
    qsizetype from = 0;
    while (from < utf8.size()) {
        // 45 bytes encode to 60 base64 characters, which with the 12 characters of "=?UTF-8?B?"
        // and "?=" make 72, within 75.
        qsizetype end = std::min<qsizetype>(from + 45, utf8.size());
        // Stepping back over continuation bytes (10xxxxxx) keeps each character in one word. For
        // example, with 2-byte letters, byte 45 is a continuation byte, so the word ends at 44 and
        // holds 22 letters.
        while (end < utf8.size() && end > from && (uchar(utf8[end]) & 0xC0) == 0x80)
            --end; // back to the start of a character
        words << "=?UTF-8?B?" + utf8.mid(from, end - from).toBase64() + "?=";
        from = end;
    }
    // The words are folded onto continuation lines. A decoder joins adjacent encoded words without
    // the folding whitespace between them.
    return words.join("\r\n ");
}

QByteArray Compose(const Letter &letter, const QStringList &recipients, const QDateTime &date)
{
    // The sender's address and name are flattened to one line, so neither can start a new header.
    const QString from = oneLine(letter.fromAddress).trimmed();
    const QString name = oneLine(letter.fromName).trimmed();
    QByteArray fromHeader;
    if (name.isEmpty())
        fromHeader = from.toUtf8();
    else if (plainAscii(name))
        fromHeader = "\"" + name.toLatin1().replace('\\', "\\\\").replace('"', "\\\"") + "\" <" + from.toUtf8() + ">";
    else
        fromHeader = EncodeWords(name) + " <" + from.toUtf8() + ">";
    // The Message-ID domain is taken from the part of the sender's address after '@', or
    // "localhost" when that part is empty.
    const QString domain = from.section(u'@', 1).isEmpty() ? QStringLiteral("localhost") : from.section(u'@', 1);
    const QByteArray id = QByteArray::number(QRandomGenerator::global()->generate64(), 16) + '.'
                          + QByteArray::number(date.toSecsSinceEpoch());

    QByteArray m;
    // The C locale gives English day and month names whatever the system locale is.
    m += "Date: " + QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")).toLatin1();
    // The offset is converted from seconds to minutes. For example, 10800 s gives 180 minutes and
    // "+0300", and -12600 s gives -210 minutes and "-0330".
    const int offset = date.offsetFromUtc() / 60;
    m += QStringLiteral("%1%2%3")
             .arg(QChar(offset < 0 ? u'-' : u'+'))
             .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
             .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'))
             .toLatin1()
         + "\r\n";
    m += "From: " + fromHeader + "\r\n";
    // To lists the parsed recipients, not the text as typed.
    m += "To: " + recipients.join(QStringLiteral(", ")).toUtf8() + "\r\n";
    m += "Subject: " + EncodeWords(letter.subject) + "\r\n";
    m += "Message-ID: <" + id + "@" + domain.toUtf8() + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    // Without attachments, the text part's own headers become the last top-level headers, and its
    // blank line ends the header block.
    if (letter.attachments.isEmpty())
        return m + textPart(letter.body);
    // Base64 never holds "=_", so no part can contain the boundary.
    const QByteArray boundary = "=_velmora_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    // The blank line ends the top-level headers; the first delimiter follows with no preamble.
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\n" + textPart(letter.body);
    for (const Attachment &a : letter.attachments) {
        m += "--" + boundary + "\r\n";
        // mimeType is written exactly as given.
        m += "Content-Type: " + a.mimeType + "\r\n";
        m += "Content-Transfer-Encoding: base64\r\n";
        m += "Content-Disposition: attachment;\r\n " + FileNameParameter(a.name) + "\r\n\r\n";
        m += base64Lines(a.data);
    }
    // The closing delimiter carries the trailing "--".
    m += "--" + boundary + "--\r\n";
    return m;
}

QString Send(const Letter &letter, const Options &options)
{
    // The checks run in order (host, port, recipients, sender, curl readiness), and the first one
    // that fails is returned before any connection is made.
    const QString host = letter.server.trimmed();
    if (!validHost(host))
        return QStringLiteral(" Address:Неверное имя почтового сервера «%1»").arg(oneLine(letter.server));
    int port = 25;
    const QString portText = letter.port.trimmed();
    if (!portText.isEmpty()) {
        bool ok = true;
        // Requiring digits only rejects "+25" and inner blanks, which toInt might accept. A value
        // that overflows int leaves ok false; "70000" fails the range check instead.
        for (QChar c : portText)
            ok = ok && c >= u'0' && c <= u'9';
        port = ok ? portText.toInt(&ok) : 0;
        if (!ok || port < 1 || port > 65535)
            return QStringLiteral(" Port:Неверный номер порта «%1»").arg(oneLine(letter.port));
    }
    const QStringList rcpt = Recipients(letter.recipients);
    if (rcpt.isEmpty())
        return QStringLiteral(" Address:Неверный адрес получателя «%1»").arg(oneLine(letter.recipients));
    const QString from = letter.fromAddress.trimmed();
    // The sender must parse to exactly one address, so a list such as "a@b, c@d" is refused.
    if (Recipients(from).size() != 1)
        return QStringLiteral(" Address:Неверный адрес отправителя «%1»").arg(oneLine(letter.fromAddress));
    if (!net::ready())
        return QStringLiteral(" SMTP:libcurl не подготовлена при запуске программы (net::initGlobal)");

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return QStringLiteral(" SMTP:libcurl не инициализирована");
    CURL *c = curl.get();
    // The message is composed once, before the transfer, dated by Clock::now().
    Upload upload{Compose(letter, rcpt, Clock::now()), 0};
    curl_slist *list = nullptr;
    for (const QString &r : rcpt)
        list = curl_slist_append(list, ("<" + r + ">").toUtf8().constData());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> rcptList(list, curl_slist_free_all);

    // The path of an SMTP URL is the name curl greets the server with (EHLO pc).
    const QByteArray url = QStringLiteral("smtp://%1:%2/pc").arg(host).arg(port).toUtf8();
    const QByteArray user = letter.user.toUtf8(), password = letter.password.toUtf8();
    const QByteArray mailFrom = ("<" + from + ">").toUtf8();
    const QByteArray ca = options.caFile.toLocal8Bit();
    char errors[CURL_ERROR_SIZE] = {0};
    QString refusal;
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // CURLUSESSL_ALL makes STARTTLS mandatory; a server without it fails with CURLE_USE_SSL_FAILED
    // before login, which the switch below reports as STARTTLS.
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // With no caFile, curl's default CA store is used.
    if (!ca.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    // Restricts the login to the LOGIN mechanism.
    curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcptList.get());
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // The transfer is aborted when it stays below 1 byte per second for readTimeoutMs in whole
    // seconds, never less than 1. For example, 120000 ms gives 120 s, and 500 ms gives 0, which is
    // raised to 1.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, options.readTimeoutMs / 1000));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // The buffer starts zeroed, so errors[0] later tells whether curl wrote a message into it.
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
    // curl calls the debug function only while VERBOSE is on; with the function set, curl prints
    // nothing itself.
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, watchReplies);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &refusal);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L); // replies go to watchReplies only

    const CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK)
        return {};
    // curl's specific message is preferred, with the generic text for the code as the fallback.
    const QString detail = errors[0] ? QString::fromUtf8(errors) : QString::fromUtf8(curl_easy_strerror(rc));
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Connect error (%1)").arg(detail);
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral(" STARTTLS:Сервер не поддерживает STARTTLS: письмо не отправлено, пароль не передан");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
        return QStringLiteral(" TLS:") + detail;
    case CURLE_LOGIN_DENIED:
        // A denied login reports the server's reply alone when there is one.
        return QStringLiteral(" Auth:") + (refusal.isEmpty() ? detail : refusal);
    default:
        // Other failures keep curl's text and append the server's refusal when one was seen.
        return QStringLiteral(" SMTP:") + (refusal.isEmpty() ? detail : detail + QStringLiteral(" — ") + refusal);
    }
}

QString SendWaiting(const Letter &letter, const Options &options)
{
    QString result;
    QEventLoop loop;
    // The lambda writes result by reference. It is read only after wait(), when the worker has
    // ended.
    std::unique_ptr<QThread> worker(QThread::create([&] { result = Send(letter, options); }));
    // A queued connection posts the quit to this thread's queue. If the worker ends between the
    // isFinished check and exec, the pending quit still stops the loop.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    if (!worker->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // wait() makes sure the thread has fully ended before result is returned and before the
    // unique_ptr destroys the QThread.
    worker->wait();
    return result;
}

} // namespace smtp
