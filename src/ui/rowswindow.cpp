/*
 * Gives every list window its add, edit and delete buttons, along with an optional refresh button
 * and pick bar. deleteCurrent follows a fixed order: the right, a current key, the optional
 * refusal check, the operator's confirmation, the removal, and then a reread. Refusals and
 * DbErrors are shown as messages and stop the steps before the removal. The subclass supplies the
 * current key and the reread.
 */
#include "ui/rowswindow.h"

#include "data/dberror.h"
#include "ui/dialogparts.h"
#include "ui/messages.h"
#include "ui/widgets.h"

#include <QHBoxLayout>

TRowsWindow::TRowsWindow(const QString &caption, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(caption);
    addButton = ui::button(QStringLiteral("Добавить"), this);
    editButton = ui::button(QStringLiteral("Редактировать"), this);
    deleteButton = ui::button(QStringLiteral("Удалить"), this);
}

QPushButton *TRowsWindow::makeRefreshButton()
{
    refreshButton = ui::button(QStringLiteral("Обновить данные"), this);
    connect(refreshButton, &QPushButton::clicked, this, [this] { refreshList(); });
    return refreshButton;
}

PickBar *TRowsWindow::makePickBar(std::function<pick::Row()> source)
{
    pickBar = new PickBar(this);
    chooseButton = pickBar->button();
    pickBar->setSource(std::move(source));
    // A pick the opener took closes the window with an accepted result.
    connect(pickBar, &PickBar::picked, this, &QDialog::accept);
    // The window's own handler, which a catalogue may widen.
    disconnect(chooseButton, nullptr, pickBar, nullptr);
    connect(chooseButton, &QPushButton::clicked, this, [this] { choose(); });
    return pickBar;
}

QHBoxLayout *TRowsWindow::buttonRow(const QList<QPushButton *> &buttons)
{
    auto *bar = new QHBoxLayout;
    for (QPushButton *b : buttons)
        bar->addWidget(b);
    bar->addStretch();
    return bar;
}

void TRowsWindow::setTabChain(const QList<QWidget *> &widgets)
{
    dialogparts::tabChain(this, widgets);
}

void TRowsWindow::SetPickMode(const QString &fromMod, pick::Receiver receiver)
{
    From_Mod = fromMod;
    // Before makePickBar, only From_Mod is set and the receiver is not kept.
    if (pickBar)
        pickBar->setMode(fromMod, std::move(receiver));
}

void TRowsWindow::choose()
{
    if (pickBar)
        pickBar->choose();
}

bool TRowsWindow::mayChange(bool allowed)
{
    return Messages::CheckRight(allowed);
}

void TRowsWindow::deleteCurrent(const Deletion &d)
{
    if (!mayChange(d.allowed))
        return;
    const QVariant key = currentRowKey();
    // Nothing is deleted when there is no current row.
    if (!key.isValid())
        return;
    const int kod = key.toInt();
    const QString caption = d.refusalCaption.isEmpty() ? Messages::appCaption() : d.refusalCaption;
    if (d.refusal) {
        try {
            const QString refusal = d.refusal(kod);
            if (!refusal.isEmpty()) {
                Messages::Warning(refusal, caption);
                return;
            }
        } catch (const DbError &e) {
            Messages::Error(e.text());
            return;
        }
    }
    // The question comes only after the refusal check, so a refused row never asks.
    if (!Messages::Question(d.question, QStringLiteral("Внимание")))
        return;
    try {
        const QString refusal = d.remove(kod);
        if (!refusal.isEmpty())
            Messages::Warning(refusal, caption);
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    // Runs once the operator confirmed, whether the removal was refused, failed or done.
    rereadAfterDeletion();
}
