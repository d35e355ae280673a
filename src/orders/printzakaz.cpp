/*
 * A dialog lists the order templates as check items. The ticked ones are either filled and opened
 * one by one, made into PDFs and opened, or attached as PDFs to a letter to the client. Execute
 * sets the order before loading the templates and running the window, because every action reads
 * m_kodZak. All three paths fill templates through fillTemplate, and their failures name the
 * template. PrintGoodsReceipt is a separate static path for a single receipt document.
 */
#include "orders/printzakaz.h"

#include "admin/letters.h"
#include "core/numbers.h"
#include "core/session.h"
#include "data/dberror.h"
#include "data/dm.h"
#include "data/history.h"
#include "data/sentletters.h"
#include "mail/sendmes.h"
#include "orders/pdfdocs.h"
#include "ui/desktop.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TfmPrintZakaz::TfmPrintZakaz(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Печать"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    templatesList = new QListWidget(this);
    ui::setAccessible(templatesList, QStringLiteral("Шаблоны документов"));
    printButton = ui::button(QStringLiteral("Вывод отчёта"), this);
    printButton->setIcon(QIcon::fromTheme(QStringLiteral("document-print")));
    printButton->setToolTip(QStringLiteral("Вывод отчёта"));
    printButton->setDefault(true);
    pdfButton = ui::button(QStringLiteral("PDF"), this);
    pdfdocs::offer(pdfButton);
    sendButton = ui::button(QStringLiteral("Отправить клиенту"), this);
    sendButton->setIcon(QIcon::fromTheme(QStringLiteral("mail-send")));
    // Sending needs the PDFs, so the send button follows the PDF button's availability and, when
    // disabled, shows the same reason.
    sendButton->setEnabled(pdfButton->isEnabled());
    sendButton->setToolTip(pdfButton->isEnabled() ? QStringLiteral("Письмо клиенту с документами в PDF")
                                                  : pdfButton->toolTip());
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(templatesList, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(printButton, 1);
    buttons->addWidget(pdfButton);
    buttons->addWidget(sendButton);
    lay->addLayout(buttons);
    connect(printButton, &QPushButton::clicked, this, &TfmPrintZakaz::printTemplates);
    connect(pdfButton, &QPushButton::clicked, this, &TfmPrintZakaz::printPdf);
    connect(sendButton, &QPushButton::clicked, this, &TfmPrintZakaz::sendToClient);
    resize(420, 300);
}

QString TfmPrintZakaz::templatesFolder()
{
    // Templates are found under the program directory. fillTemplate appends ".docx" to a listed
    // name to reach the file.
    return Session::programDir() + QStringLiteral("Resources/Заказы/");
}

void TfmPrintZakaz::loadTemplates()
{
    templatesList->clear();
    for (const QString &name : orderprint::orderTemplates(templatesFolder())) {
        auto *item = new QListWidgetItem(name, templatesList);
        // Items are checkable but start unchecked, so nothing is processed until the operator
        // ticks it.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void TfmPrintZakaz::Execute(QWidget *parent, int kodZak, bool forSending)
{
    TfmPrintZakaz w(parent);
    w.setOrder(kodZak);
    if (forSending) {
        w.setWindowTitle(QStringLiteral("Отправить клиенту"));
        // forSending changes only the title and the default button; all three actions stay
        // available.
        w.sendButton->setDefault(true);
    }
    w.loadTemplates();
    ModalRunner::exec(&w);
}

QString TfmPrintZakaz::fillTemplate(const QString &templateName, const orderprint::OrderData &d)
{
    WordReport report;
    orderprint::fill(report, d, orderprint::currencyWord());
    // The output path comes from the template name and the order number. Its folder is created
    // first so report.fill can write there.
    const QString output = orderprint::orderOutputPath(templateName, d.NUM);
    QDir().mkpath(QFileInfo(output).absolutePath());
    report.fill(templatesFolder() + templateName + QStringLiteral(".docx"), output);
    return output;
}

namespace {
const QString NothingTicked = QStringLiteral("Отметьте документы в списке.");
} // namespace

void TfmPrintZakaz::PrintZakaz(const QString &templateName)
{
    // The order data is gathered afresh for each template printed.
    const QString output = fillTemplate(templateName, orderprint::gather(m_kodZak));
    if (!Desktop::openFile(output))
        throw DocError(NoDocxApplicationText() + QStringLiteral(":\n") + output);
    // The print is recorded in history only after the file opened; a failure throws before
    // reaching this line.
    history::recordOrderEvent(*DM, m_kodZak, history::Kind::Printed, templateName);
}

QStringList TfmPrintZakaz::tickedTemplates() const
{
    QStringList names;
    for (int i = 0; i < templatesList->count(); ++i)
        if (templatesList->item(i)->checkState() == Qt::Checked)
            names << templatesList->item(i)->text();
    return names;
}

QStringList TfmPrintZakaz::fillTicked(const orderprint::OrderData &d) const
{
    QStringList files;
    for (const QString &name : tickedTemplates()) {
        try {
            files << fillTemplate(name, d);
        } catch (const DocError &e) {
            // The error is rethrown with the template's name. The first failure ends the loop, and
            // files filled before it are not returned.
            throw DocError(QStringLiteral("Шаблон «") + name + QStringLiteral("» не заполнен.\n") + e.text());
        }
    }
    return files;
}

void TfmPrintZakaz::printPdf()
{
    // The ticks are checked before anything is read, so an empty selection costs no database
    // query.
    if (tickedTemplates().isEmpty()) {
        Messages::Information(NothingTicked);
        return;
    }
    QStringList files;
    try {
        // The busy cursor covers the database read and the filling. It ends before pdfdocs::open
        // shows its own wait window.
        ui::BusyCursor busy;
        files = fillTicked(orderprint::gather(m_kodZak));
    } catch (const DocError &e) {
        Messages::Error(e.text());
        return;
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    // The dialog closes only when every PDF was made and opened. On failure it stays open.
    if (pdfdocs::open(this, files))
        accept();
}

namespace {
// The letter's values of the order: the client's name, the goods lines and the debt.
letters::Values orderValues(const orderprint::OrderData &d)
{
    // The goods lines are built from each goods line's name and period. The debt is the formatted
    // remainder followed by the currency word.
    letters::Values v;
    v.ClientName = d.client.NAME;
    for (const orderprint::GoodsLine &g : d.goods)
        v.SpisTovar += letters::GoodsLine(g.NAZV, g.PEROT, g.PERDO);
    v.ZakazDeb = numbers::formatMoney(d.SUMOST) + QLatin1Char(' ') + orderprint::currencyWord();
    return v;
}

} // namespace

void TfmPrintZakaz::sendToClient()
{
    if (tickedTemplates().isEmpty()) {
        Messages::Information(NothingTicked);
        return;
    }
    sentletters::Recipient to;
    sentletters::Template letter;
    orderprint::OrderData d;
    try {
        to = sentletters::recipientOf(m_kodZak);
        // A missing address is refused before any document is made.
        if (to.email.isEmpty()) {
            Messages::Error(QStringLiteral("У клиента «%1» не указан адрес электронной почты. Письмо не отправлено.")
                                .arg(to.name));
            return;
        }
        letter = sentletters::documentsTemplate();
        // Subject and text are checked together, joined by a newline, so an unknown placeholder in
        // either one is caught.
        const QStringList unknown = letters::UnknownPlaceholders(letter.subject + QLatin1Char('\n') + letter.text);
        if (!unknown.isEmpty()) {
            Messages::Error(QStringLiteral("Шаблон письма вида «%1» содержит неизвестные поля: %2.\nИсправьте его в "
                                           "справочнике шаблонов писем. Письмо не отправлено.")
                                .arg(sentletters::DocumentsKind, unknown.join(QStringLiteral(", "))));
            return;
        }
        // hasUnfinished means an earlier send had no recorded result. The operator decides whether
        // to risk a duplicate letter.
        if (sentletters::hasUnfinished(m_kodZak)
            && !Messages::Question(QStringLiteral("Письмо с документами по этому заказу, возможно, уже отправлено: "
                                                  "результат его отправки не записан.\nОтправить ещё одно?"),
                                  Messages::appCaption(), Messages::Buttons::YesNo))
            return;
        // The order is gathered last in the block, so none of the refusals above it costs this
        // read.
        d = orderprint::gather(m_kodZak);
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    QList<smtp::Attachment> files;
    try {
        QStringList docs;
        {
            ui::BusyCursor busy;
            // The busy cursor is scoped to the filling only; make then shows its own wait window.
            docs = fillTicked(d);
        }
        // docs.first() relies on the ticked check at the top, which guarantees at least one filled
        // file.
        files = pdfdocs::asAttachments(pdfdocs::make(this, docs, QFileInfo(docs.first()).absolutePath()));
    } catch (const DocError &e) {
        Messages::Error(e.text() + QStringLiteral("\nПисьмо не отправлено."));
        return;
    }
    // The total attachment size is checked before the letter window opens; a non-empty text means
    // the limit was exceeded.
    const QString tooLarge = TSendMes::tooLargeText(smtp::AttachmentBytes(files), TSendMes::attachmentLimit());
    if (!tooLarge.isEmpty()) {
        Messages::Error(tooLarge);
        return;
    }
    TSendMes w(this);
    try {
        // An error from Prepare ends the send before the letter window is shown.
        w.Prepare(orderValues(d), to.email);
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    w.applyTemplate(letter.subject, letter.text);
    // The attachments are passed together with the order code.
    w.setAttachments(files, m_kodZak);
    ModalRunner::exec(&w);
    // The print dialog closes after the letter window, whatever the operator did there.
    accept();
}

void TfmPrintZakaz::printTemplates()
{
    QString failure;
    {
        ui::BusyCursor busy;
        // The loop condition stops at the first failure, so later ticked templates are not
        // printed.
        for (int i = 0; i < templatesList->count() && failure.isEmpty(); ++i) {
            const QListWidgetItem *item = templatesList->item(i);
            if (item->checkState() != Qt::Checked)
                continue;
            const QString name = item->text();
            try {
                PrintZakaz(name);
            } catch (const DocError &e) {
                failure = e.text();
            } catch (const DbError &e) {
                failure = e.text();
            }
            // The template's name is prefixed only when this template failed.
            if (!failure.isEmpty())
                failure = QStringLiteral("Шаблон «") + name + QStringLiteral("» не заполнен.\n") + failure;
        }
    }
    // The dialog closes in both cases, and the result message appears after it has closed.
    accept();
    if (failure.isEmpty())
        Messages::Information(QStringLiteral("Все готово!"));
    else
        Messages::Error(failure);
}

void TfmPrintZakaz::PrintGoodsReceipt(const orderprint::Receipt &receipt, int tip, bool asPdf, QWidget *parent)
{
    // Any tip other than 4 is refused before any file is touched.
    if (tip != 4) {
        Messages::Information(
            QStringLiteral("Товарный чек можно распечатать только для товара, который продаётся."));
        return;
    }
    // The receipt goes under Export/, with a name taken from receiptFileName.
    const QString output =
        Session::programDir() + QStringLiteral("Export/") + orderprint::receiptFileName(receipt);
    QString failure;
    {
        ui::BusyCursor busy;
        try {
            QDir().mkpath(QFileInfo(output).absolutePath());
            orderprint::printReceipt(Session::programDir() + QStringLiteral("Resources/CheckPic.docx"), receipt,
                                     output);
        } catch (const DocError &e) {
            failure = e.text();
        } catch (const DbError &e) {
            failure = e.text();
        }
    }
    if (!failure.isEmpty()) {
        Messages::Error(failure);
        return;
    }
    // With asPdf, the PDF is made beside the docx and opened. pdfdocs::open shows its own errors,
    // so its result is not needed here.
    if (asPdf) {
        pdfdocs::open(parent, {output});
        return;
    }
    if (!Desktop::openFile(output))
        Messages::Error(NoDocxApplicationText() + QStringLiteral(":\n") + output);
}
