#pragma once
#include <QString>
#include <functional>

class QDialog;
class QWidget;

// Every modal window and file dialog opens through here. The program calls exec(); tests install a handler that
// receives the dialog, drives it (sets fields, clicks buttons) and closes it.
namespace ModalRunner {

using DialogHandler = std::function<int(QDialog *)>;
// A file dialog in a test: gets the caption and returns the chosen path ("" = cancelled).
using FileHandler = std::function<QString(const QString &caption, const QString &dir, const QString &filter, bool save)>;

void setHandler(DialogHandler handler);   // empty function: exec() again
void setFileHandler(FileHandler handler);

int exec(QDialog *dialog);
QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);

} // namespace ModalRunner
