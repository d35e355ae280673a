// Feeds a server's reply line, the typed addresses and the letter's fields to the SMTP reply check and the message.
#include "core/smtp.h"
#include "fuzzsupport.h"

namespace {

// Every header line of the message is one of the headers written or a folded continuation: no value adds a header.
void checkHeaders(const QByteArray &message)
{
    const qsizetype end = message.indexOf("\r\n\r\n");
    fuzz::expect(end > 0, "the message has headers and a body");
    static const char *const names[] = {"Date: ", "From: ", "To: ", "Subject: ", "Message-ID: ", "MIME-Version: ",
                                        "Content-Type: ", "Content-Transfer-Encoding: "};
    QList<QByteArray> lines = message.left(end + 2).split('\n');
    lines.removeLast(); // after the last CR LF
    for (const QByteArray &line : lines) {
        fuzz::expect(line.endsWith('\r') && line.indexOf('\r') == line.size() - 1, "header lines end in CR LF");
        bool known = line.startsWith(' ');
        for (const char *n : names)
            known = known || line.startsWith(n);
        fuzz::expect(known, "no header comes from a value");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::string reply = in.ConsumeRandomLengthString(200);
    smtp::RefusalOf(QByteArray::fromStdString(reply));

    smtp::Letter letter;
    letter.recipients = fuzz::text(in, 120);
    letter.fromAddress = fuzz::text(in, 60);
    letter.fromName = fuzz::text(in, 60);
    letter.subject = fuzz::text(in, 200);
    letter.body = fuzz::rest(in);
    const QStringList to = smtp::Recipients(letter.recipients);
    for (const QString &address : to)
        fuzz::expect(smtp::Recipients(address) == QStringList{address}, "an accepted address is one address");
    const QDateTime date(QDate(2026, 3, 29), QTime(2, 30), Qt::UTC);
    checkHeaders(smtp::Compose(letter, to, date));
    return 0;
}
