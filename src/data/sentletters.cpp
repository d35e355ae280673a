/*
 * Keeps the ZAKPIS rows of letters sent about an order, reading and writing through the global DM.
 * A sender calls beginSentLetter before the letter goes out and then, with the SentLetter it got
 * back, calls recordSentLetter or forgetUnsentLetter. Each write runs in its own DM->runUnit.
 * lettersOf, hasUnfinished and recipientOf only read. documentsTemplate reads the template and
 * creates it, with its VIDPIS kind, on first use.
 */
#include "data/sentletters.h"

#include "data/dm.h"
#include "data/history.h"

namespace sentletters {

namespace {

// A text cut to its column's width.
QString fitted(const QString &column, const QString &text)
{
    // The width comes from ZAKPIS's definition of the column. A width of 0 or less leaves the text
    // whole. With width 10, "abcdefghijkl" becomes "abcdefghij".
    const int width = DM->TextWidth(QStringLiteral("ZAKPIS"), column);
    return width > 0 ? text.left(width) : text;
}

const QString DefaultSubject = QStringLiteral("Документы по заказу");
const QString DefaultText = QStringLiteral("Здравствуйте, #ClientName#!\n\n"
                                           "Документы по вашему заказу — во вложении.\n\n"
                                           "С уважением,\n#MainName#\n#MainAddress#\nТел.: #MainTel#");

} // namespace

SentLetter beginSentLetter(int kodZak, const QString &email, const QString &subject, const QStringList &documents,
                           const QDateTime &when, const QString &user)
{
    SentLetter l;
    l.kodZak = kodZak;
    l.dat = when;
    l.email = fitted(QStringLiteral("EMAIL"), email);
    l.subject = fitted(QStringLiteral("TEMA"), subject);
    l.documents = documents;
    l.sost = Sending;
    l.user = fitted(QStringLiteral("USR"), user);
    // The lambda fills l by reference. If the unit throws, no row exists and nothing is returned.
    DM->runUnit([&] {
        // The lock holds the order's row until the insert commits, so the order is not deleted
        // between the check and the insert.
        if (DM->lockRow(QStringLiteral("ZAKAZ"), kodZak, QStringLiteral("KOD")).isEmpty())
            throw DbError(QStringLiteral("Заказ удалён на другом рабочем месте."), DbError::Kind::Changed);
        // The key comes from the ZAKPIS_ID generator inside the unit. forgetUnsentLetter and
        // recordSentLetter find the row by it later.
        l.kod = DM->NewKod2(QStringLiteral("ZAKPIS_ID"));
        // DOCS stores the names one per line, cut to the column. The returned l.documents keeps
        // the full list even when the stored text was cut.
        DM->exec(QStringLiteral("insert into ZAKPIS (KOD, KODZAK, DAT, EMAIL, TEMA, DOCS, SOST, USR) "
                                "values (:KOD, :KODZAK, :DAT, :EMAIL, :TEMA, :DOCS, :SOST, :USR)"),
                 {{QStringLiteral("KOD"), l.kod},
                  {QStringLiteral("KODZAK"), kodZak},
                  {QStringLiteral("DAT"), when},
                  {QStringLiteral("EMAIL"), l.email},
                  {QStringLiteral("TEMA"), l.subject},
                  {QStringLiteral("DOCS"), fitted(QStringLiteral("DOCS"), documents.join(QLatin1Char('\n')))},
                  {QStringLiteral("SOST"), Sending},
                  {QStringLiteral("USR"), l.user}});
    });
    return l;
}

void recordSentLetter(const SentLetter &letter)
{
    DM->runUnit([&] {
        DM->exec(QStringLiteral("update ZAKPIS set SOST=:SOST where KOD=:KOD"),
                 {{QStringLiteral("SOST"), Sent}, {QStringLiteral("KOD"), letter.kod}});
        history::recordOrderEvent(*DM, letter.kodZak, history::Kind::Sent,
                                  letter.email + QStringLiteral(": ") + letter.documents.join(QStringLiteral(", ")));
    });
}

void forgetUnsentLetter(const SentLetter &letter)
{
    DM->runUnit([&] {
        // The SOST condition limits the delete to a row still marked Sending, so a letter already
        // recorded as sent is kept.
        DM->exec(QStringLiteral("delete from ZAKPIS where KOD=:KOD and SOST=:SOST"),
                 {{QStringLiteral("KOD"), letter.kod}, {QStringLiteral("SOST"), Sending}});
    });
}

QVector<SentLetter> lettersOf(int kodZak)
{
    QVector<SentLetter> out;
    // KOD breaks ties between letters with the same DAT, so the newer row comes first.
    for (const auto &r : DM->select(QStringLiteral("select KOD, KODZAK, DAT, EMAIL, TEMA, DOCS, SOST, USR from ZAKPIS "
                                                   "where KODZAK=:KODZAK order by DAT desc, KOD desc"),
                                    {{QStringLiteral("KODZAK"), kodZak}})) {
        SentLetter l;
        l.kod = r[0].toInt();
        l.kodZak = r[1].toInt();
        l.dat = r[2].toDateTime();
        l.email = r[3].toString();
        l.subject = r[4].toString();
        // The stored text is split on the newlines written by beginSentLetter. An empty DOCS gives
        // an empty list.
        l.documents = r[5].toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        l.sost = r[6].toString();
        l.user = r[7].toString();
        out << l;
    }
    return out;
}

bool hasUnfinished(int kodZak)
{
    return DM->scalar(QStringLiteral("select first 1 1 from ZAKPIS where KODZAK=:KODZAK and SOST=:SOST"),
                      {{QStringLiteral("KODZAK"), kodZak}, {QStringLiteral("SOST"), Sending}})
        .isValid();
}

Recipient recipientOf(int kodZak)
{
    // Because of the left join, an order without a client still gives one row, with empty email
    // and name. Only an order that no longer exists gives no rows.
    const auto rows = DM->select(QStringLiteral("select k.EMAIL, k.NAME from ZAKAZ z left join KLIENT k on k.KOD=z.KLKOD "
                                                "where z.KOD=:KOD"),
                                 {{QStringLiteral("KOD"), kodZak}});
    if (rows.isEmpty())
        throw DbError(QStringLiteral("Заказ удалён на другом рабочем месте."), DbError::Kind::Changed);
    return {rows[0][0].toString().trimmed(), rows[0][1].toString()};
}

Template documentsTemplate()
{
    const auto find = [] {
        // The template chosen is the one with the first TEMA alphabetically, then the lowest KOD.
        return DM->select(QStringLiteral("select first 1 p.TEMA, p.PISMO from PIS p join VIDPIS v on v.KOD=p.KODVID "
                                         "where v.VID=:VID order by p.TEMA, p.KOD"),
                          {{QStringLiteral("VID"), DocumentsKind}});
    };
    auto rows = find();
    if (rows.isEmpty()) {
        // The lookup is repeated inside the unit. A template found there is used as it is, and
        // only when there is still none are the defaults written.
        DM->runUnit([&] {
            rows = find();
            if (!rows.isEmpty())
                return;
            // The lowest KOD of that kind is reused, and a VIDPIS row is inserted only when the
            // kind is missing.
            QVariant kind = DM->scalar(QStringLiteral("select min(KOD) from VIDPIS where VID=:VID"),
                                       {{QStringLiteral("VID"), DocumentsKind}});
            if (kind.isNull()) {
                kind = DM->NewKod2(QStringLiteral("VIDPIS_ID"));
                DM->exec(QStringLiteral("insert into VIDPIS (KOD, VID) values (:KOD, :VID)"),
                         {{QStringLiteral("KOD"), kind}, {QStringLiteral("VID"), DocumentsKind}});
            }
            DM->exec(QStringLiteral("insert into PIS (KOD, KODVID, TEMA, PISMO) values (:KOD, :KODVID, :TEMA, :PISMO)"),
                     {{QStringLiteral("KOD"), DM->NewKod2(QStringLiteral("PIS_ID"))},
                      {QStringLiteral("KODVID"), kind},
                      {QStringLiteral("TEMA"), DefaultSubject},
                      {QStringLiteral("PISMO"), DefaultText}});
            // After the insert, rows is set to the defaults so the return below reads them without
            // another select.
            rows = {{DefaultSubject, DefaultText}};
        });
    }
    return {rows[0][0].toString(), rows[0][1].toString()};
}

} // namespace sentletters
