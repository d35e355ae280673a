#include "catalogues/kat.h"

#include "app/main.h"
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
    dbg1 = new QTableWidget(0, 2, this);
    dbg1->setAccessibleName(caption);
    dbg1->setHorizontalHeaderLabels({QStringLiteral("Код"), QStringLiteral("Название")});
    dbg1->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbg1->setSelectionMode(QAbstractItemView::SingleSelection);
    dbg1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                          | QAbstractItemView::AnyKeyPressed);
    dbg1->setItemDelegateForColumn(1, new NameDelegate(50, dbg1));
    dbg1->setColumnWidth(0, 60);
    dbg1->horizontalHeader()->setStretchLastSection(true);
    dbg1->verticalHeader()->setDefaultSectionSize(dbg1->fontMetrics().height() + 6);
    dbg1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    dbg1->verticalHeader()->setFixedWidth(18);

    BitBtn1 = ui::button(QStringLiteral("Добавить"), this);
    BitBtn2 = ui::button(QStringLiteral("Сохранить"), this);
    BitBtn2->setDefault(true); // Enter ends typing a name, a second Enter saves
    BitBtn3 = ui::button(QStringLiteral("Удалить"), this);
    BitBtn4 = ui::button(QStringLiteral("Обновить данные"), this);
    auto *bar = new QHBoxLayout;
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3, BitBtn4})
        bar->addWidget(b);
    bar->addStretch();

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(dbg1, 1);
    lay->addLayout(bar);
    resize(440, 420);

    connect(BitBtn1, &QPushButton::clicked, this, &TKatList::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TKatList::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TKatList::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TKatList::BitBtn4Click);
    connect(dbg1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *it) { itemChanged(it->row()); });

    const QList<QWidget *> order = {dbg1, BitBtn1, BitBtn2, BitBtn3, BitBtn4};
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
    fill();
}

void TKatList::fill()
{
    m_loading = true;
    dbg1->setRowCount(0);
    dbg1->setRowCount(m_ds.rowCount());
    for (int r = 0; r < m_ds.rowCount(); ++r) {
        auto *key = new QTableWidgetItem(m_ds.value(r, QStringLiteral("KOD")).toString());
        key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        key->setData(KeyRole, m_ds.value(r, QStringLiteral("KOD")).toInt());
        dbg1->setItem(r, 0, key);
        dbg1->setItem(r, 1, new QTableWidgetItem(m_ds.value(r, QStringLiteral("NAZV")).toString()));
    }
    m_loading = false;
    if (dbg1->rowCount() > 0)
        dbg1->setCurrentCell(0, 1);
}

void TKatList::itemChanged(int row)
{
    if (m_loading || row < 0 || !dbg1->item(row, 0))
        return;
    dbg1->item(row, 0)->setData(DirtyRole, true);
}

bool TKatList::HasPending() const
{
    for (int r = 0; r < dbg1->rowCount(); ++r)
        if (dbg1->item(r, 0)->data(NewRole).toBool() || dbg1->item(r, 0)->data(DirtyRole).toBool())
            return true;
    return false;
}

int TKatList::CurrentKey() const
{
    const int r = dbg1->currentRow();
    if (r >= 0 && r < dbg1->rowCount() && !dbg1->item(r, 0)->data(NewRole).toBool())
        return dbg1->item(r, 0)->data(KeyRole).toInt();
    return m_lastSaved;
}

void TKatList::BitBtn1Click()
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
    const int r = dbg1->rowCount();
    dbg1->insertRow(r);
    auto *key = new QTableWidgetItem(QString::number(kod));
    key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    key->setData(KeyRole, kod);
    key->setData(NewRole, true);
    dbg1->setItem(r, 0, key);
    dbg1->setItem(r, 1, new QTableWidgetItem(QString()));
    m_loading = false;
    dbg1->setCurrentCell(r, 1);
    dbg1->scrollToItem(dbg1->item(r, 1));
    if (isVisible())
        dbg1->editItem(dbg1->item(r, 1));
}

void TKatList::BitBtn2Click()
{
    if (!Messages::CheckRight(m_canChange()))
        return;
    // A name being typed is taken as it stands.
    const int cur = dbg1->currentRow();
    dbg1->setCurrentIndex(QModelIndex());
    if (cur >= 0)
        dbg1->setCurrentCell(cur, 1);
    if (!HasPending())
        return;
    const int curKey = cur >= 0 ? dbg1->item(cur, 0)->data(KeyRole).toInt() : 0;
    try {
        auto tr = DM->transaction();
        for (int r = 0; r < dbg1->rowCount(); ++r) {
            const QTableWidgetItem *key = dbg1->item(r, 0);
            const bool isNew = key->data(NewRole).toBool();
            if (!isNew && !key->data(DirtyRole).toBool())
                continue;
            const QVariantMap v{{"KOD", key->data(KeyRole).toInt()}, {"NAZV", dbg1->item(r, 1)->text()}};
            if (isNew)
                m_ds.insertRecord(v);
            else
                m_ds.modifyRecord(v);
        }
        tr.commit();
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
    for (int r = 0; r < dbg1->rowCount(); ++r)
        if (dbg1->item(r, 0)->data(KeyRole).toInt() == curKey)
            dbg1->setCurrentCell(r, 1);
}

void TKatList::BitBtn3Click()
{
    if (!Messages::CheckRight(m_canChange()))
        return;
    const int r = dbg1->currentRow();
    if (dbg1->rowCount() == 0 || r < 0)
        return;
    if (!Messages::Question(QStringLiteral("Вы действительно хотите удалить запись?"), QStringLiteral("Внимание")))
        return;
    const QTableWidgetItem *key = dbg1->item(r, 0);
    const int kod = key->data(KeyRole).toInt();
    if (!key->data(NewRole).toBool()) {
        try {
            auto tr = DM->transaction();
            m_ds.deleteRecord(kod);
            tr.commit();
        } catch (const DbError &e) {
            Messages::Error(e.text());
            return;
        }
        if (m_lastSaved == kod)
            m_lastSaved = 0;
    }
    // Other rows being edited stay as they are.
    dbg1->removeRow(r);
}

void TKatList::BitBtn4Click()
{
    try {
        ui::BusyCursor busy;
        Reopen();
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
}

TKat::TKat(QWidget *parent)
    : TKatList(QStringLiteral("Категории товаров"), DM->Kat, [] { return Main->Prv.GoodsCategoriesChange(); }, parent)
{
}

int TKat::Execute(QWidget *parent, const QString &fromMod)
{
    TKat w(parent);
    return run(w, fromMod);
}
