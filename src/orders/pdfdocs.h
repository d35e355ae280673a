#pragma once
#include "core/smtp.h"

#include <QString>
#include <QStringList>

class QAbstractButton;
class QAction;
class QWidget;

// Filled documents offered as PDF in the windows: converted under a wait window (the windows keep painting), then
// opened on the desktop; every failure is a message.
namespace pdfdocs {

// Converts the documents in one run into outDir under a wait window over parent; the PDFs in document order. Throws
// DocError.
QStringList make(QWidget *parent, const QStringList &documents, const QString &outDir);

// Converts the documents (one run) into the folder of the first and opens each PDF. False after a message when
// PDF could not be made or nothing opens it.
bool open(QWidget *parent, const QStringList &documents);

// The files read as a letter's attachments under their own names. Throws DocError.
QList<smtp::Attachment> asAttachments(const QStringList &files);

// A "PDF" control as it can be used here: enabled, or disabled with the reason as its hint.
void offer(QAbstractButton *control);
void offer(QAction *control);

} // namespace pdfdocs
