#include "ui/pagedlistwindow.h"

#include "data/dberror.h"
#include "ui/dialogparts.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/recordeditor.h"
#include "ui/widgets.h"

#include <QHBoxLayout>

TPagedListWindow::TPagedListWindow(const QString &caption, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(caption);
    addButton = ui::button(QStringLiteral("Добавить"), this);
    editButton = ui::button(QStringLiteral("Редактировать"), this);
    deleteButton = ui::button(QStringLiteral("Удалить"), this);
}

PagedList *TPagedListWindow::makeList(DataSet &definition, const QList<DataSetModel::Column> &columns,
                                      const QString &name)
{
    m_list = new PagedList(definition, columns, name, this);
    return m_list;
}

QPushButton *TPagedListWindow::makeRefreshButton()
{
    refreshButton = ui::button(QStringLiteral("Обновить данные"), this);
    connect(refreshButton, &QPushButton::clicked, this, &TPagedListWindow::refreshList);
    return refreshButton;
}

PickBar *TPagedListWindow::makePickBar(std::function<pick::Row(const QVariant &key)> rowByKey)
{
    pickBar = new PickBar(this);
    chooseButton = pickBar->button();
    pickBar->setSource([this, rowByKey = std::move(rowByKey)]() -> pick::Row {
        const QVariant key = m_list->currentKey();
        if (!key.isValid())
            return {};
        try {
            return rowByKey(key);
        } catch (const DbError &e) {
            Messages::Error(e.text());
            return {};
        }
    });
    connect(pickBar, &PickBar::picked, this, &QDialog::accept);
    // The window's own handler, which a catalogue may widen.
    disconnect(chooseButton, nullptr, pickBar, nullptr);
    connect(chooseButton, &QPushButton::clicked, this, [this] { choose(); });
    return pickBar;
}

QHBoxLayout *TPagedListWindow::buttonRow(const QList<QPushButton *> &buttons)
{
    auto *bar = new QHBoxLayout;
    for (QPushButton *b : buttons)
        bar->addWidget(b);
    bar->addStretch();
    return bar;
}

void TPagedListWindow::setTabChain(const QList<QWidget *> &widgets)
{
    dialogparts::tabChain(this, widgets);
}

void TPagedListWindow::connectOpenRow(std::function<void()> edit)
{
    connect(m_list->grid(), &PagedGrid::openRow, this, std::move(edit));
}

void TPagedListWindow::showList()
{
    m_list->grid()->scrollTo(m_list->grid()->currentIndex());
}

void TPagedListWindow::refreshList()
{
    m_list->refresh();
}

bool TPagedListWindow::standOnKey(const QVariant &key)
{
    return m_list->standOn(key, m_list->grid()->currentIndex().row());
}

void TPagedListWindow::SetPickMode(const QString &fromMod, pick::Receiver receiver)
{
    From_Mod = fromMod;
    if (pickBar)
        pickBar->setMode(fromMod, std::move(receiver));
}

void TPagedListWindow::choose()
{
    if (pickBar)
        pickBar->choose();
}

std::optional<int> TPagedListWindow::run(const std::function<bool()> &open)
{
    if (!open())
        return std::nullopt;
    showList();
    return ModalRunner::exec(this);
}

bool TPagedListWindow::mayChange(bool allowed)
{
    return Messages::CheckRight(allowed);
}

bool TPagedListWindow::runEditor(RecordEditor &editor, const std::function<void()> &load)
{
    try {
        load();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return false;
    }
    const int row = m_list->grid()->currentIndex().row();
    if (ModalRunner::exec(&editor) == QDialog::Accepted && editor.Kod() != 0)
        m_list->refresh(editor.Kod(), row);
    return true;
}

void TPagedListWindow::deleteCurrent(const Deletion &d)
{
    if (!mayChange(d.allowed) || m_list->isEmpty())
        return;
    const QVariant key = m_list->currentKey();
    if (!key.isValid())
        return;
    const int kod = key.toInt();
    if (d.refusal) {
        try {
            const QString refusal = d.refusal(kod);
            if (!refusal.isEmpty()) {
                Messages::Warning(refusal, Messages::appCaption());
                return;
            }
        } catch (const DbError &e) {
            Messages::Error(e.text());
            return;
        }
    }
    if (!Messages::Question(d.question, QStringLiteral("Внимание")))
        return;
    try {
        const QString refusal = d.remove(kod);
        if (!refusal.isEmpty())
            Messages::Warning(refusal, Messages::appCaption());
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    // On the row that took the deleted one's place.
    m_list->refresh();
}
