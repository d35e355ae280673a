#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

// Letters sent to the client about an order with its documents (ZAKPIS). Sending is work outside the database that
// must happen once: the letter's row is committed as "Отправляется" before it goes out (beginSentLetter) and becomes
// "Отправлено" once the server has accepted it (recordSentLetter); a letter the server refused leaves no row
// (forgetUnsentLetter). A row still "Отправляется" afterwards is a letter that may have gone out.
namespace sentletters {

inline const QString Sending = QStringLiteral("Отправляется");
inline const QString Sent = QStringLiteral("Отправлено");

struct SentLetter {
    int kod = 0;    // ZAKPIS.KOD
    int kodZak = 0; // the order
    QDateTime dat;
    QString email, subject;
    QStringList documents; // the attached files' names
    QString sost;          // Sending or Sent
    QString user;          // who sent it
};

// Commits the letter's row "Отправляется" (locking the order's row, so the order cannot vanish under it) and returns
// it with its key. Texts longer than their columns are cut. Throws DbError (also when the order no longer exists).
SentLetter beginSentLetter(int kodZak, const QString &email, const QString &subject, const QStringList &documents,
                           const QDateTime &when, const QString &user);
// The server accepted the letter: its row becomes "Отправлено", in one unit. Everything that records a sent letter on
// the order belongs here. Throws DbError.
void recordSentLetter(const SentLetter &letter);
// The letter did not go out: its row is removed. Throws DbError.
void forgetUnsentLetter(const SentLetter &letter);

// The order's letters, newest first. Throws DbError.
QVector<SentLetter> lettersOf(int kodZak);
// Whether a letter of the order may have gone out without its result recorded. Throws DbError.
bool hasUnfinished(int kodZak);

// The client's address (KLIENT.EMAIL, trimmed) and name of an order. Throws DbError; an order that no longer exists
// gives DbError.
struct Recipient {
    QString email, name;
};
Recipient recipientOf(int kodZak);

// The letter template of the kind "Документы" (its subject and text with placeholders): the first of that kind by
// subject, made with the kind when the shop has none. Throws DbError.
inline const QString DocumentsKind = QStringLiteral("Документы");
struct Template {
    QString subject, text;
};
Template documentsTemplate();

} // namespace sentletters
