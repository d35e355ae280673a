/*
 * Builds a dialog with a label and an endless bar and shows it at once from the constructor; close
 * requests are ignored.
 */
#include "ui/waitwindow.h"

#include "ui/widgets.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace ui {

WaitWindow::WaitWindow(QWidget *parent, const QString &text) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Подождите"));
    // Without a parent it blocks input to every window of the application.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    textLabel = new QLabel(text, this);
    ui::setAccessible(textLabel, text);
    bar = new QProgressBar(this);
    bar->setRange(0, 0); // runs until the work ends
    ui::setAccessible(bar, text);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(textLabel);
    layout->addWidget(bar);
    setMinimumWidth(360);
    show();
}

void WaitWindow::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open until it is destroyed.
    event->ignore();
}

} // namespace ui
