/*
 * Wraps the PDF converter for windows. make runs one conversion under a wait window. open converts
 * into the first document's folder and hands each PDF to the desktop. asAttachments reads files
 * into mail attachments. offer enables or disables a PDF control by whether conversion is
 * available. open turns failures into messages, while make and asAttachments throw DocError to
 * their caller.
 */
#include "orders/pdfdocs.h"

#include "documents/pdfconvert.h"
#include "documents/wordreport.h"
#include "ui/desktop.h"
#include "ui/messages.h"
#include "ui/waitwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pdfdocs {

QStringList make(QWidget *parent, const QStringList &documents, const QString &outDir)
{
    // The wait window lives for the scope of make, so it stays up exactly while pdf::convert runs.
    // One document gets the singular caption; three documents show the count "(3)".
    ui::WaitWindow wait(parent, documents.size() == 1 ? QStringLiteral("Создаётся PDF…")
                                                      : QStringLiteral("Создаются PDF (%1)…").arg(documents.size()));
    return pdf::convert(documents, outDir);
}

bool open(QWidget *parent, const QStringList &documents)
{
    if (documents.isEmpty())
        return false;
    QStringList pdfs;
    try {
        // Every PDF goes beside the first document, even when the other documents sit in other
        // folders.
        pdfs = make(parent, documents, QFileInfo(documents.first()).absolutePath());
    } catch (const DocError &e) {
        Messages::Error(e.text());
        return false;
    }
    // Opening stops at the first PDF that no application opens; the PDFs before it are already
    // open.
    for (const QString &p : pdfs)
        if (!Desktop::openFile(p)) {
            Messages::Error(QStringLiteral("Не найдено приложение, которое может открыть PDF:\n")
                            + QDir::toNativeSeparators(p));
            return false;
        }
    return true;
}

QList<smtp::Attachment> asAttachments(const QStringList &files)
{
    QList<smtp::Attachment> out;
    for (const QString &f : files) {
        QFile file(f);
        // One unreadable file throws for the whole list, so no partial set of attachments is
        // returned.
        if (!file.open(QIODevice::ReadOnly))
            throw DocError(QStringLiteral("Не удалось прочитать %1").arg(QDir::toNativeSeparators(f)));
        out << smtp::Attachment{QFileInfo(f).fileName(), file.readAll()};
    }
    return out;
}

namespace {
template <typename Control>
void offerControl(Control *control)
{
    // An empty reason means conversion is available. A non-empty reason disables the control and
    // doubles as its hint.
    const QString reason = pdf::unavailableReason();
    control->setEnabled(reason.isEmpty());
    control->setToolTip(reason.isEmpty() ? QStringLiteral("Сохранить как PDF и открыть") : reason);
}
} // namespace

void offer(QAbstractButton *control)
{
    offerControl(control);
    // For a button, the hint is also exposed as its accessible description.
    control->setAccessibleDescription(control->toolTip());
}

void offer(QAction *control)
{
    offerControl(control);
    // For an action, the hint is also shown as its status tip.
    control->setStatusTip(control->toolTip());
}

} // namespace pdfdocs
