#include "ui/dialogparts.h"
#include "ui/listwindow.h"

#include "data/dberror.h"
#include "ui/datagrid.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

namespace listwindow {

bool read(DataGrid *grid, const std::function<void()> &step)
{
    bool ok = true;
    try {
        ui::BusyCursor busy;
        step();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        ok = false;
    }
    grid->showRows();
    return ok;
}

bool refresh(DataGrid *grid)
{
    return read(grid, [grid] { grid->dataSet().refresh(); });
}

bool edit(QDialog &editor, const std::function<void()> &load, DataGrid *grid)
{
    try {
        load();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return false;
    }
    ModalRunner::exec(&editor);
    grid->showRows();
    return true;
}

bool reopenAt(DataSet &ds, const QVariant &key)
{
    ds.refresh();
    return ds.locate(QStringLiteral("KOD"), key);
}

QString saveFailedText(const DbError &e)
{
    if (e.elsewhere())
        return e.text();
    return QStringLiteral("Введены неверные значения!\n\n") + e.text();
}

QStringList fillChoices(QComboBox *combo, const QVector<QVariantList> &rows)
{
    combo->clear();
    combo->addItem(QStringLiteral("Все"));
    QStringList keys;
    for (const QVariantList &r : rows) {
        combo->addItem(r[1].toString());
        keys << r[0].toString();
    }
    return keys;
}

bool editByKey(DataSet &ds, int kod, const std::function<void()> &open, const std::function<void()> &run)
{
    try {
        open();
        if (!ds.locate(QStringLiteral("KOD"), kod))
            return false;
        run();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return false;
    }
    return true;
}

} // namespace listwindow

TListWindow::TListWindow(const QString &caption, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(caption);
    addButton = ui::button(QStringLiteral("Добавить"), this);
    editButton = ui::button(QStringLiteral("Редактировать"), this);
    deleteButton = ui::button(QStringLiteral("Удалить"), this);
}

DataGrid *TListWindow::makeGrid(DataSet &ds, const QList<DataSetModel::Column> &columns, const QString &name)
{
    m_grid = new DataGrid(ds, columns, name, this);
    return m_grid;
}

DataSet &TListWindow::listData() const
{
    return m_grid->dataSet();
}

QPushButton *TListWindow::makeRefreshButton()
{
    refreshButton = ui::button(QStringLiteral("Обновить данные"), this);
    connect(refreshButton, &QPushButton::clicked, this, &TListWindow::refreshList);
    return refreshButton;
}

PickBar *TListWindow::makePickBar()
{
    pickBar = new PickBar(this);
    chooseButton = pickBar->button();
    DataSet *ds = &listData();
    pickBar->setSource([ds] { return pick::currentRow(*ds); });
    connect(pickBar, &PickBar::picked, this, &QDialog::accept);
    // The window's own handler, which a catalogue may widen (an empty list handing over an empty row).
    disconnect(chooseButton, nullptr, pickBar, nullptr);
    connect(chooseButton, &QPushButton::clicked, this, [this] { choose(); });
    return pickBar;
}

QHBoxLayout *TListWindow::buttonRow(const QList<QPushButton *> &buttons)
{
    auto *bar = new QHBoxLayout;
    for (QPushButton *b : buttons)
        bar->addWidget(b);
    bar->addStretch();
    return bar;
}

void TListWindow::setTabChain(const QList<QWidget *> &widgets)
{
    dialogparts::tabChain(this, widgets);
}

void TListWindow::connectOpenRow(std::function<void()> edit)
{
    connect(m_grid, &DataGrid::openRow, this, std::move(edit));
}

void TListWindow::showList()
{
    m_grid->showRows();
}

void TListWindow::refreshList()
{
    listwindow::refresh(m_grid);
}

void TListWindow::SetPickMode(const QString &fromMod, pick::Receiver receiver)
{
    From_Mod = fromMod;
    if (pickBar)
        pickBar->setMode(fromMod, std::move(receiver));
}

void TListWindow::choose()
{
    if (pickBar)
        pickBar->choose();
}

std::optional<int> TListWindow::run(const std::function<void()> &open)
{
    try {
        open();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return std::nullopt;
    }
    showList();
    return ModalRunner::exec(this);
}

bool TListWindow::mayChange(bool allowed)
{
    return Messages::CheckRight(allowed);
}

bool TListWindow::listIsEmpty() const
{
    return listData().isEmpty();
}

void TListWindow::deleteCurrent(const Deletion &d)
{
    if (!mayChange(d.allowed) || listIsEmpty())
        return;
    const int kod = listData().field(QStringLiteral("KOD")).toInt();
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
    if (!Messages::Question(d.question, QStringLiteral("Внимание")))
        return;
    try {
        const QString refusal = d.remove(kod);
        if (!refusal.isEmpty())
            Messages::Warning(refusal, caption);
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    listwindow::refresh(m_grid);
}
