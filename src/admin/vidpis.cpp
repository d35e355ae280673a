#include "admin/vidpis.h"

#include "core/session.h"
#include "data/dm.h"
#include "ui/listwindow.h"
#include "ui/messages.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int KeyRole = Qt::UserRole;       // the stored key
constexpr int NewRole = Qt::UserRole + 1;   // added, not saved yet
constexpr int DirtyRole = Qt::UserRole + 2; // renamed, not saved yet

// The kind's editor: limited to VIDPIS.VID, named like its column.
class KindDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        QLineEdit *e = ui::lineEdit(50, parent);
        ui::setAccessible(e, QStringLiteral("Вид письма"));
        return e;
    }
};

} // namespace

TVidPis::TVidPis(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Виды писем"));
    kindsGrid = new QTableWidget(0, 1, this);
    kindsGrid->setAccessibleName(QStringLiteral("Виды писем"));
    kindsGrid->setHorizontalHeaderLabels({QStringLiteral("Вид письма")});
    kindsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    kindsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    kindsGrid->setItemDelegateForColumn(0, new KindDelegate(kindsGrid));
    kindsGrid->horizontalHeader()->setStretchLastSection(true);
    // Typing is open only to those who may save it.
    kindsGrid->setEditTriggers(Session::rights().LettersChange()
                                   ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                         | QAbstractItemView::AnyKeyPressed
                                   : QAbstractItemView::NoEditTriggers);

    addButton = ui::button(QStringLiteral("Добавить"), this);
    saveButton = ui::button(QStringLiteral("Сохранить"), this);
    saveButton->setDefault(true);
    deleteButton = ui::button(QStringLiteral("Удалить"), this);
    auto *bar = new QHBoxLayout;
    for (QPushButton *b : {addButton, deleteButton, saveButton})
        bar->addWidget(b);
    bar->addStretch();
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(kindsGrid, 1);
    lay->addLayout(bar);
    resize(380, 360);

    connect(addButton, &QPushButton::clicked, this, &TVidPis::addKind);
    connect(saveButton, &QPushButton::clicked, this, &TVidPis::saveKinds);
    connect(deleteButton, &QPushButton::clicked, this, &TVidPis::deleteKind);
    connect(kindsGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *it) {
        if (!m_loading)
            it->setData(DirtyRole, true);
    });
    const QList<QWidget *> order = {kindsGrid, addButton, deleteButton, saveButton};
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void TVidPis::Reopen()
{
    DM->VidPis.close();
    DM->VidPis.open();
    fillGrid();
}

void TVidPis::fillGrid()
{
    m_loading = true;
    kindsGrid->setRowCount(0);
    const DataSet &ds = DM->VidPis;
    kindsGrid->setRowCount(ds.rowCount());
    for (int r = 0; r < ds.rowCount(); ++r) {
        auto *it = new QTableWidgetItem(ds.value(r, "VID").toString());
        it->setData(KeyRole, ds.value(r, "KOD").toInt());
        kindsGrid->setItem(r, 0, it);
    }
    m_loading = false;
    if (kindsGrid->rowCount() > 0)
        kindsGrid->setCurrentCell(0, 0);
}

bool TVidPis::HasPending() const
{
    for (int r = 0; r < kindsGrid->rowCount(); ++r)
        if (kindsGrid->item(r, 0)->data(NewRole).toBool() || kindsGrid->item(r, 0)->data(DirtyRole).toBool())
            return true;
    return false;
}

void TVidPis::addKind()
{
    if (!Messages::CheckRight(Session::rights().LettersChange()))
        return;
    int kod = 0;
    try {
        kod = DM->VidPis.NewKey();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    m_loading = true;
    const int r = kindsGrid->rowCount();
    kindsGrid->insertRow(r);
    auto *it = new QTableWidgetItem(QString());
    it->setData(KeyRole, kod);
    it->setData(NewRole, true);
    kindsGrid->setItem(r, 0, it);
    m_loading = false;
    kindsGrid->setCurrentCell(r, 0);
    if (isVisible())
        kindsGrid->editItem(it);
}

void TVidPis::saveKinds()
{
    if (!Messages::CheckRight(Session::rights().LettersChange()))
        return;
    // A name being typed is taken as it stands.
    const int cur = kindsGrid->currentRow();
    kindsGrid->setCurrentIndex(QModelIndex());
    if (cur >= 0)
        kindsGrid->setCurrentCell(cur, 0);
    if (!HasPending())
        return;
    const int curKey = cur >= 0 ? kindsGrid->item(cur, 0)->data(KeyRole).toInt() : 0;
    try {
        DM->runUnit([&] {
            for (int r = 0; r < kindsGrid->rowCount(); ++r) {
                const QTableWidgetItem *it = kindsGrid->item(r, 0);
                const bool isNew = it->data(NewRole).toBool();
                if (!isNew && !it->data(DirtyRole).toBool())
                    continue;
                const QVariantMap v{{"KOD", it->data(KeyRole).toInt()}, {"VID", it->text()}};
                if (isNew)
                    DM->VidPis.insertRecord(v);
                else
                    DM->VidPis.modifyRecord(v);
            }
        });
    } catch (const DbError &e) {
        Messages::Error(QStringLiteral("Виды писем не сохранены.\n") + e.text());
        return;
    }
    try {
        Reopen();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    for (int r = 0; r < kindsGrid->rowCount(); ++r)
        if (kindsGrid->item(r, 0)->data(KeyRole).toInt() == curKey)
            kindsGrid->setCurrentCell(r, 0);
}

void TVidPis::deleteKind()
{
    if (!Messages::CheckRight(Session::rights().LettersChange()))
        return;
    const int r = kindsGrid->currentRow();
    if (kindsGrid->rowCount() == 0 || r < 0)
        return;
    if (!Messages::Question(QStringLiteral("Вы действительно хотите удалить запись?"), QStringLiteral("Внимание")))
        return;
    const QTableWidgetItem *it = kindsGrid->item(r, 0);
    if (!it->data(NewRole).toBool()) {
        const int kod = it->data(KeyRole).toInt();
        try {
            DM->runUnit([&] { DM->VidPis.deleteRecord(kod); });
        } catch (const DbError &e) {
            Messages::Error(e.text());
            return;
        }
    }
    kindsGrid->removeRow(r);
}
