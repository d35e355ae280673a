/*
 * Opens modal dialogs and file dialogs either through installed handlers or through the real exec
 * and QFileDialog calls, with one handler for dialogs and one for file choices.
 */
#include "ui/modalrunner.h"

#include <QDialog>
#include <QFileDialog>

namespace ModalRunner {
namespace {
DialogHandler g_dialog;
FileHandler g_file;
} // namespace

void setHandler(DialogHandler handler) { g_dialog = std::move(handler); }
void setFileHandler(FileHandler handler) { g_file = std::move(handler); }

int exec(QDialog *dialog)
{
    if (g_dialog) {
        // A handler may itself open further dialogs, which must reach the handler too.
        DialogHandler h = g_dialog;
        return h(dialog);
    }
    return dialog->exec();
}

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    if (g_file)
        return g_file(caption, dir, filter, false);
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    if (g_file)
        return g_file(caption, dir, filter, true);
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

} // namespace ModalRunner
