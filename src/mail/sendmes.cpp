/*
 * Runs the client letter window and sends what it holds. Execute builds the window, Prepare loads
 * the client's values from the caller and the company details from MDat, and ModalRunner shows it.
 * The "..." button opens TPis; a picked template's subject and text land in the edits, with the
 * placeholders filled from values(). Sending reads the mailbox from Nastr through MailboxLetter
 * and adds the typed fields. Without attachments the letter goes straight out; with attachments
 * set by setAttachments, the size and recipients are checked, the letter is recorded on the order
 * before it goes out, and that record is settled by the server's answer.
 */
#include "mail/sendmes.h"

#include "admin/pis.h"
#include "core/config.h"
#include "core/secrets.h"
#include "core/session.h"
#include "core/clock.h"
#include "data/dm.h"
#include "data/sentletters.h"
#include "ui/dialogparts.h"
#include "ui/messages.h"
#include "ui/sendletter.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

smtp::Letter MailboxLetter(QString *error)
{
    // Closed and opened again on each call, so each letter takes the settings row as it is now.
    DM->Nastr.close();
    DM->Nastr.open();
    const DataSet &n = DM->Nastr;
    smtp::Letter l;
    l.server = n.field("HOST").toString().trimmed();
    l.port = QString::number(n.field("PORT").toInt()); // an unset port reads 0 and is refused by the sender
    l.user = n.field("MLG").toString().trimmed();
    // The login serves as the sender's address and display name as well.
    l.fromAddress = l.user;
    l.fromName = l.user;
    const QString stored = n.field("MPS").toString();
    // On failure the optional is empty and *error gets the reason; the password is then left
    // empty, and sendLetter stops on the error before anything is sent.
    const auto password = secrets::open(stored, Session::programDir(), error);
    l.password = password.value_or(QString());
    // The key file is only involved when the stored value is sealed and was opened, so an unsealed
    // password brings no warning.
    if (password && secrets::isSealed(stored)) {
        const QString warning = secrets::keyFileWarning(Session::programDir());
        if (!warning.isEmpty())
            Messages::Warning(warning);
    }
    return l;
}

TSendMes::TSendMes(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Письмо"));
    // Each group gets a horizontal layout, so the widgets added through layout() stand in one row;
    // the subject group puts its edit and the "..." button side by side.
    auto group = [this](const QString &title) {
        auto *g = new QGroupBox(title, this);
        new QHBoxLayout(g);
        return g;
    };
    recipientEdit = ui::lineEdit(100, this);
    subjectEdit = ui::lineEdit(100, this);
    templateButton = ui::iconButton(QStringLiteral("Изменить"), QString(), this, QStringLiteral("..."));
    textEdit = new QPlainTextEdit(this);
    textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    QGroupBox *to = group(QStringLiteral("E-mail клиента"));
    to->layout()->addWidget(recipientEdit);
    // The group's title becomes the edit's accessible name, so the label and the name cannot drift
    // apart.
    ui::setAccessible(recipientEdit, to->title());
    QGroupBox *subject = group(QStringLiteral("Тема письма"));
    subject->layout()->addWidget(subjectEdit);
    subject->layout()->addWidget(templateButton);
    ui::setAccessible(subjectEdit, subject->title());
    QGroupBox *text = group(QStringLiteral("Текст письма"));
    text->layout()->addWidget(textEdit);
    ui::setAccessible(textEdit, text->title());
    attachmentsLabel = new ui::ValueLabel(QStringLiteral("Вложения"), this);
    attachmentsLabel->setWordWrap(true);
    // Hidden until setAttachments gives at least one file.
    attachmentsLabel->hide();

    const dialogparts::AcceptRow buttons = dialogparts::acceptRow(this, QStringLiteral("Отправить"));
    sendButton = buttons.save;
    cancelButton = buttons.cancel;
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(to);
    lay->addWidget(subject);
    // Stretch 1 gives the text box all the extra height when the window grows.
    lay->addWidget(text, 1);
    lay->addWidget(attachmentsLabel);
    lay->addLayout(buttons.row);
    resize(560, 480);

    connect(templateButton, &QToolButton::clicked, this, &TSendMes::pickTemplate);
    connect(sendButton, &QPushButton::clicked, this, &TSendMes::sendLetter);
    const QList<QWidget *> order = {recipientEdit, subjectEdit, templateButton, textEdit, sendButton, cancelButton};
    dialogparts::tabChain(this, order);
    // Read once when the window is built; a settings change made while the window is open is not
    // seen by its sends.
    options.caFile = config::AppSettings::load(Session::programDir()).caFile;
}

// Every field is cleared first, so a second Prepare leaves nothing of the first. A DbError from
// MDat propagates, and Execute catches it.
void TSendMes::Prepare(const letters::Values &client, const QString &userMail)
{
    recipientEdit->clear();
    subjectEdit->clear();
    textEdit->clear();
    ClientName = client.ClientName;
    SpisTovar = client.SpisTovar;
    ZakazDeb = client.ZakazDeb;
    DM->MDat.close();
    DM->MDat.open();
    MainName = DM->MDat.field("NAIM").toString();
    MainAddress = DM->MDat.field("FAKADR").toString();
    MainTel = DM->MDat.field("TEL").toString();
    MainFax = DM->MDat.field("FAKS").toString();
    UserMail = userMail;
    recipientEdit->setText(userMail);
}

int TSendMes::Execute(QWidget *parent, const letters::Values &client, const QString &userMail)
{
    // The window lives on the stack. When Prepare throws, the error is shown and Rejected comes
    // back without the window ever being shown.
    TSendMes w(parent);
    try {
        w.Prepare(client, userMail);
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return QDialog::Rejected;
    }
    return ModalRunner::exec(&w);
}

letters::Values TSendMes::values() const
{
    // The brace order follows the members of letters::Values; reordering either side swaps the
    // values placed into the placeholders.
    return {ClientName, SpisTovar, ZakazDeb, MainName, MainAddress, MainTel, MainFax};
}

void TSendMes::pickTemplate()
{
    TPis::Execute(this, QStringLiteral("SendMes"), [this](const pick::Row &row) { return applyTemplate(row); });
}

bool TSendMes::applyTemplate(const pick::Row &row)
{
    applyTemplate(row.value(QStringLiteral("TEMA")).toString(), row.value(QStringLiteral("PISMO")).toString());
    // Always true, whatever the row holds.
    return true;
}

void TSendMes::applyTemplate(const QString &subject, const QString &text)
{
    subjectEdit->setText(subject);
    // The placeholders take the window's values at the moment of picking, so a later edit of the
    // text is left alone.
    textEdit->setPlainText(letters::Fill(text, values()));
}

void TSendMes::setAttachments(const QList<smtp::Attachment> &files, int kodZak)
{
    m_attachments = files;
    m_orderKod = kodZak;
    // The text is built even for an empty list; the label simply stays hidden then.
    attachmentsLabel->setText(QStringLiteral("Вложения: ") + attachmentNames().join(QStringLiteral(", ")));
    attachmentsLabel->setVisible(!files.isEmpty());
}

QStringList TSendMes::attachmentNames() const
{
    QStringList names;
    for (const smtp::Attachment &a : m_attachments)
        names << a.name;
    return names;
}

qint64 TSendMes::attachmentLimit()
{
    // The megabytes are widened to qint64 before multiplying, so large settings do not overflow
    // int. For example, 10 gives 10485760 bytes.
    return qint64(config::AppSettings::load(Session::programDir()).mailAttachMegabytes) * 1024 * 1024;
}

QString TSendMes::tooLargeText(qint64 bytes, qint64 limit)
{
    // A size equal to the limit passes.
    if (bytes <= limit)
        return {};
    // Bytes to megabytes with one decimal: 15728640 bytes reads "15.0".
    const auto mb = [](qint64 n) { return QString::number(double(n) / (1024 * 1024), 'f', 1); };
    return QStringLiteral("Вложения занимают %1 МБ, а письмо может нести не больше %2 МБ (настройка mail_attach_mb). "
                          "Письмо не отправлено.")
        .arg(mb(bytes), mb(limit));
}

void TSendMes::sendLetter()
{
    QString error;
    smtp::Letter letter;
    try {
        // Throws DbError when Nastr cannot be read. A password that cannot be opened is reported
        // through error instead.
        letter = MailboxLetter(&error);
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    if (!error.isEmpty()) {
        Messages::Error(QStringLiteral("Ошибка: ") + error);
        return;
    }
    letter.recipients = recipientEdit->text().trimmed();
    letter.subject = subjectEdit->text();
    letter.body = textEdit->toPlainText();
    // A letter without documents is sent as it is, and nothing is recorded on an order.
    if (m_attachments.isEmpty())
        ui::SendAndTell(this, letter, options);
    else
        sendWithDocuments(letter);
}

void TSendMes::sendWithDocuments(smtp::Letter letter)
{
    letter.attachments = m_attachments;
    // The size is refused before any row is written.
    const QString tooLarge = tooLargeText(smtp::AttachmentBytes(letter.attachments), attachmentLimit());
    if (!tooLarge.isEmpty()) {
        Messages::Error(tooLarge);
        return;
    }
    // Checked before the record begins, so no row is created for a letter that cannot be
    // addressed.
    if (smtp::Recipients(letter.recipients).isEmpty()) {
        Messages::Error(QStringLiteral("Укажите адрес электронной почты клиента."));
        return;
    }
    sentletters::SentLetter sent;
    try {
        // The row is committed as being sent before the send starts, so a letter that may have
        // gone out always leaves a trace on the order.
        sent = sentletters::beginSentLetter(m_orderKod, letter.recipients, letter.subject, attachmentNames(), Clock::now(),
                                            Session::user().login);
    } catch (const DbError &e) {
        Messages::Error(QStringLiteral("Письмо не отправлено: ") + e.text());
        return;
    }
    QString notRecorded;
    // The callback turns the row into sent or removes it, depending on whether the server accepted
    // the letter.
    ui::SendAndTell(this, letter, options, [&](bool accepted) {
        try {
            if (accepted)
                sentletters::recordSentLetter(sent);
            else
                sentletters::forgetUnsentLetter(sent);
        } catch (const DbError &e) {
            // A database failure is kept and shown after the send, not thrown out of the callback.
            notRecorded = e.text();
        }
    });
    // The letter's row stays "Отправляется": the order shows it as possibly sent.
    if (!notRecorded.isEmpty())
        Messages::Warning(QStringLiteral("Результат отправки не записан в заказ: ") + notRecorded);
}
