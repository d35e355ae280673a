#pragma once
#include "admin/letters.h"
#include "core/smtp.h"
#include "ui/pickbar.h"

#include <QDialog>

class QLineEdit;
namespace ui {
class ValueLabel;
}
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// "Письмо": a letter to a client. The opener gives the client's values (name, goods, debt) and address; the shop's
// own values come from the company details (MDAT). "..." picks a template, whose placeholders are filled with
// those values; "Отправить" sends through the mailbox of the settings (NASTR) on a worker thread while the
// window keeps painting, and says "Успешная отправка" only when the server accepted the letter.
//
// Openers:
//     letters::Values v;
//     v.ClientName = ...; v.SpisTovar = ...; v.ZakazDeb = ...;   // what the opener knows, the rest empty
//     TSendMes::Execute(this, v, email);
class TSendMes : public QDialog {
    Q_OBJECT
public:
    explicit TSendMes(QWidget *parent = nullptr);

    // The values of the placeholders and the client's address (UserMail goes into the recipient field).
    QString ClientName, SpisTovar, ZakazDeb, MainName, MainAddress, MainTel, MainFax, UserMail;

    QLineEdit *recipientEdit;   // "E-mail клиента"
    QLineEdit *subjectEdit;     // "Тема письма"
    QToolButton *templateButton; // "..." hint "Изменить": the templates list in pick mode
    QPlainTextEdit *textEdit;   // "Текст письма"
    QPushButton *sendButton;    // "Отправить"
    QPushButton *cancelButton;  // "Отмена"
    ui::ValueLabel *attachmentsLabel; // "Вложения: ...", shown only with attachments

    // Documents of an order sent with the letter (PDF). With them a sent letter is recorded on the order: committed
    // as being sent before it goes out, as sent once the server accepted it, removed when it was refused. The
    // attachments together may not exceed the size limit of the settings (mail_attach_mb).
    void setAttachments(const QList<smtp::Attachment> &files, int kodZak);
    QList<smtp::Attachment> attachments() const { return m_attachments; }
    // The subject and a template's text with its placeholders filled, as a picked template gives them.
    void applyTemplate(const QString &subject, const QString &text);
    // The size limit of the attachments, in bytes.
    static qint64 attachmentLimit();
    // The refusal of attachments larger than the limit; empty when they fit.
    static QString tooLargeText(qint64 bytes, qint64 limit);

    // Clears the letter, takes the client's values and address, reads the company details. Throws DbError.
    void Prepare(const letters::Values &client, const QString &userMail);
    // Prepares the window and shows it modally; a database error is shown and nothing opens.
    static int Execute(QWidget *parent, const letters::Values &client, const QString &userMail);

    letters::Values values() const;
    // "...": the templates list in the pick mode "SendMes".
    void pickTemplate();
    // A picked template: its subject, and its text with the placeholders filled (an empty row empties both).
    bool applyTemplate(const pick::Row &row);
    // "Отправить".
    void sendLetter();

    // Extra CA bundle for the mail server (ca_file of the program's settings).
    smtp::Options options;

private:
    // Sends with the attachments and records the letter on the order.
    void sendWithDocuments(smtp::Letter letter);
    QStringList attachmentNames() const;

    QList<smtp::Attachment> m_attachments;
    int m_orderKod = 0;
};

// The mailbox of the settings row and a letter to send from it: server, port, login (also the sender's address
// and name), the password opened from its sealed form. Throws DbError when NASTR cannot be read; *error gets the
// reason when the password cannot be opened (then the result is not to be sent). A key file that others than its
// owner can read is warned about through Messages.
smtp::Letter MailboxLetter(QString *error);
