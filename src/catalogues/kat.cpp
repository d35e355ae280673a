#include "catalogues/kat.h"

#include "core/session.h"
#include "data/dm.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int KeyRole = Qt::UserRole;        // on the key cell: the stored key
constexpr int NewRole = Qt::UserRole + 1;    // on the key cell: added, not saved yet
constexpr int DirtyRole = Qt::UserRole + 2;  // on the key cell: renamed, not saved yet

// The name cell's editor: limited to the column width, named like its column.
class NameDelegate : public QStyledItemDelegate {
public:
    NameDelegate(int maxLength, QObject *parent) : QStyledItemDelegate(parent), m_maxLength(maxLength) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        QLineEdit *e = ui::lineEdit(m_maxLength, parent);
        ui::setAccessible(e, QStringLiteral("Название"));
        return e;
    }

private:
    int m_maxLength;
};

} // namespace

TKatList::TKatList(const QString &caption, DataSet &ds, std::function<bool()> canChange, QWidget *parent)
    : QDialog(parent), m_ds(ds), m_canChange(std::move(canChange))
{
    setWindowTitle(caption);
    categoriesGrid = new QTableWidget(0, 2, this);
    categoriesGrid->setAccessibleName(caption);
    categoriesGrid->setHorizontalHeaderLabels({QStringLiteral("Код"), QStringLiteral("Название")});
    categoriesGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    categoriesGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    categoriesGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                    | QAbstractItemView::AnyKeyPressed);
    categoriesGrid->setItemDelegateForColumn(1, new NameDelegate(50, categoriesGrid));
    categoriesGrid->setColumnWidth(0, 60);
    categoriesGrid->horizontalHeader()->setStretchLastSection(true);
    categoriesGrid->verticalHeader()->setDefaultSectionSize(categoriesGrid->fontMetrics().height() + 6);
    categoriesGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    categoriesGrid->verticalHeader()->setFixedWidth(18);

    addButton = ui::button(QStringLiteral("Добавить"), this);
    saveButton = ui::button(QStringLiteral("Сохранить"), this);
    saveButton->setDefault(true); // Enter ends typing a name, a second Enter saves
    deleteButton = ui::button(QStringLiteral("Удалить"), this);
    refreshButton = ui::button(QStringLiteral("Обновить данные"), this);
    auto *bar = new QHBoxLayout;
    for (QPushButton *b : {addButton, saveButton, deleteButton, refreshButton})
        bar->addWidget(b);
    bar->addStretch();

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(categoriesGrid, 1);
    lay->addLayout(bar);
    resize(440, 420);

    connect(addButton, &QPushButton::clicked, this, &TKatList::addCategory);
    connect(saveButton, &QPushButton::clicked, this, &TKatList::saveCategories);
    connect(deleteButton, &QPushButton::clicked, this, &TKatList::deleteCategory);
    connect(refreshButton, &QPushButton::clicked, this, &TKatList::refreshList);
    connect(categoriesGrid, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem *it) { markRenamed(it->row()); });

    const QList<QWidget *> order = {categoriesGrid, addButton, saveButton, deleteButton, refreshButton};
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

int TKatList::run(TKatList &w, const QString &fromMod)
{
    w.From_Mod = fromMod;
    try {
        w.Reopen();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return 0;
    }
    ModalRunner::exec(&w);
    return w.CurrentKey();
}

void TKatList::Reopen()
{
    m_ds.close();
    m_ds.open();
    fillGrid();
}

void TKatList::fillGrid()
{
    m_loading = true;
    categoriesGrid->setRowCount(0);
    categoriesGrid->setRowCount(m_ds.rowCount());
    for (int r = 0; r < m_ds.rowCount(); ++r) {
        auto *key = new QTableWidgetItem(m_ds.value(r, QStringLiteral("KOD")).toString());
        key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        key->setData(KeyRole, m_ds.value(r, QStringLiteral("KOD")).toInt());
        categoriesGrid->setItem(r, 0, key);
        categoriesGrid->setItem(r, 1, new QTableWidgetItem(m_ds.value(r, QStringLiteral("NAZV")).toString()));
    }
    m_loading = false;
    if (categoriesGrid->rowCount() > 0)
        categoriesGrid->setCurrentCell(0, 1);
}

void TKatList::markRenamed(int row)
{
    if (m_loading || row < 0 || !categoriesGrid->item(row, 0))
        return;
    categoriesGrid->item(row, 0)->setData(DirtyRole, true);
}

bool TKatList::HasPending() const
{
    for (int r = 0; r < categoriesGrid->rowCount(); ++r) {
        const QTableWidgetItem *key = categoriesGrid->item(r, 0);
        if (key->data(NewRole).toBool() || key->data(DirtyRole).toBool())
            return true;
    }
    return false;
}

int TKatList::CurrentKey() const
{
    const int r = categoriesGrid->currentRow();
    if (r >= 0 && r < categoriesGrid->rowCount() && !categoriesGrid->item(r, 0)->data(NewRole).toBool())
        return categoriesGrid->item(r, 0)->data(KeyRole).toInt();
    return m_lastSaved;
}

void TKatList::addCategory()
{
    if (!Messages::CheckRight(m_canChange()))
        return;
    int kod = 0;
    try {
        kod = m_ds.NewKey();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    m_loading = true;
    const int r = categoriesGrid->rowCount();
    categoriesGrid->insertRow(r);
    auto *key = new QTableWidgetItem(QString::number(kod));
    key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    key->setData(KeyRole, kod);
    key->setData(NewRole, true);
    categoriesGrid->setItem(r, 0, key);
    categoriesGrid->setItem(r, 1, new QTableWidgetItem(QString()));
    m_loading = false;
    categoriesGrid->setCurrentCell(r, 1);
    categoriesGrid->scrollToItem(categoriesGrid->item(r, 1));
    if (isVisible())
        categoriesGrid->editItem(categoriesGrid->item(r, 1));
}

void TKatList::saveCategories()
{
    if (!Messages::CheckRight(m_canChange()))
        return;
    // A name being typed is taken as it stands.
    const int cur = categoriesGrid->currentRow();
    categoriesGrid->setCurrentIndex(QModelIndex());
    if (cur >= 0)
        categoriesGrid->setCurrentCell(cur, 1);
    if (!HasPending())
        return;
    const int curKey = cur >= 0 ? categoriesGrid->item(cur, 0)->data(KeyRole).toInt() : 0;
    try {
        DM->runUnit([&] {
            for (int r = 0; r < categoriesGrid->rowCount(); ++r) {
                const QTableWidgetItem *key = categoriesGrid->item(r, 0);
                const bool isNew = key->data(NewRole).toBool();
                if (!isNew && !key->data(DirtyRole).toBool())
                    continue;
                const QVariantMap v{{"KOD", key->data(KeyRole).toInt()}, {"NAZV", categoriesGrid->item(r, 1)->text()}};
                if (isNew)
                    m_ds.insertRecord(v);
                else
                    m_ds.modifyRecord(v);
            }
        });
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    m_lastSaved = curKey;
    try {
        Reopen();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    // Back on the row that was being edited (its place in the name order may have changed).
    for (int r = 0; r < categoriesGrid->rowCount(); ++r)
        if (categoriesGrid->item(r, 0)->data(KeyRole).toInt() == curKey)
            categoriesGrid->setCurrentCell(r, 1);
}

void TKatList::deleteCategory()
{
    if (!Messages::CheckRight(m_canChange()))
        return;
    const int r = categoriesGrid->currentRow();
    if (categoriesGrid->rowCount() == 0 || r < 0)
        return;
    if (!Messages::Question(QStringLiteral("Вы действительно хотите удалить запись?"), QStringLiteral("Внимание")))
        return;
    const QTableWidgetItem *key = categoriesGrid->item(r, 0);
    const int kod = key->data(KeyRole).toInt();
    if (!key->data(NewRole).toBool()) {
        try {
            DM->runUnit([&] {
                m_ds.deleteRecord(kod);
            });
        } catch (const DbError &e) {
            Messages::Error(e.text());
            return;
        }
        if (m_lastSaved == kod)
            m_lastSaved = 0;
    }
    // Other rows being edited stay as they are.
    categoriesGrid->removeRow(r);
}

void TKatList::refreshList()
{
    try {
        ui::BusyCursor busy;
        Reopen();
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
}

TKat::TKat(QWidget *parent)
    : TKatList(QStringLiteral("Категории товаров"), DM->Kat, [] { return Session::rights().GoodsCategoriesChange(); }, parent)
{
}

int TKat::Execute(QWidget *parent, const QString &fromMod)
{
    TKat w(parent);
    return run(w, fromMod);
}
