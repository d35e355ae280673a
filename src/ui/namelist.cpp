/*
 * Edits a small catalogue of key and name pairs in a QTableWidget dialog and saves it to a
 * dataset. Each row's state lives in item data on its column-0 cell: the stored key, a new flag
 * and a renamed flag; when the key column is hidden, that cell is the name cell itself. fillGrid
 * rebuilds the rows with m_loading set, so itemChanged marks nothing. Typing marks a row renamed,
 * addRow appends one with a key from the dataset, and saveRows writes the marked rows in one
 * runUnit call, then reopens and returns to the edited row.
 */
#include "ui/dialogparts.h"
#include "ui/namelist.h"

#include "data/dm.h"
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

constexpr int KeyRole = Qt::UserRole;        // on the key cell: the stored key
constexpr int NewRole = Qt::UserRole + 1;    // on the key cell: added, not saved yet
constexpr int DirtyRole = Qt::UserRole + 2;  // on the key cell: renamed, not saved yet
constexpr int NameLength = 50;               // the name columns' width

// The name cell's editor: limited to the column width, named like its column.
class NameDelegate : public QStyledItemDelegate {
public:
    NameDelegate(const QString &name, QObject *parent) : QStyledItemDelegate(parent), m_name(name) {}
    // Each edit of a name gets a new line edit made with NameLength and named after the column
    // heading for screen readers.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        QLineEdit *e = ui::lineEdit(NameLength, parent);
        ui::setAccessible(e, m_name);
        return e;
    }

private:
    QString m_name;
};

} // namespace

TNameList::TNameList(const Shape &shape, DataSet &ds, std::function<bool()> canChange, QWidget *parent)
    : QDialog(parent), m_shape(shape), m_nameColumn(shape.showKey ? 1 : 0), m_ds(ds), m_canChange(std::move(canChange))
{
    setWindowTitle(shape.caption);
    // With the key shown the grid has two columns, key then name; without it the name is column 0
    // and also carries the row's state.
    namesGrid = new QTableWidget(0, m_nameColumn + 1, this);
    namesGrid->setAccessibleName(shape.caption);
    namesGrid->setHorizontalHeaderLabels(shape.showKey ? QStringList{QStringLiteral("Код"), shape.nameHeading}
                                                       : QStringList{shape.nameHeading});
    namesGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    namesGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The typing right is asked once, here; without it the grid takes no edits, while add, save
    // and delete still ask m_canChange on each click.
    const bool mayType = !shape.typingNeedsRight || m_canChange();
    namesGrid->setEditTriggers(mayType ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                             | QAbstractItemView::AnyKeyPressed
                                       : QAbstractItemView::NoEditTriggers);
    namesGrid->setItemDelegateForColumn(m_nameColumn, new NameDelegate(shape.nameHeading, namesGrid));
    if (shape.showKey)
        namesGrid->setColumnWidth(0, 60);
    namesGrid->horizontalHeader()->setStretchLastSection(true);
    namesGrid->verticalHeader()->setDefaultSectionSize(namesGrid->fontMetrics().height() + 6);
    namesGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    namesGrid->verticalHeader()->setFixedWidth(18);

    addButton = ui::button(QStringLiteral("Добавить"), this);
    saveButton = ui::button(QStringLiteral("Сохранить"), this);
    saveButton->setDefault(true); // Enter ends typing a name, a second Enter saves
    deleteButton = ui::button(QStringLiteral("Удалить"), this);
    QList<QWidget *> chain = {namesGrid, addButton, saveButton, deleteButton};
    auto *bar = new QHBoxLayout;
    for (QPushButton *b : {addButton, saveButton, deleteButton})
        bar->addWidget(b);
    if (shape.refreshButton) {
        refreshButton = ui::button(QStringLiteral("Обновить данные"), this);
        bar->addWidget(refreshButton);
        chain << refreshButton;
        connect(refreshButton, &QPushButton::clicked, this, &TNameList::refreshList);
    }
    bar->addStretch();

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(namesGrid, 1);
    lay->addLayout(bar);

    connect(addButton, &QPushButton::clicked, this, &TNameList::addRow);
    connect(saveButton, &QPushButton::clicked, this, &TNameList::saveRows);
    connect(deleteButton, &QPushButton::clicked, this, &TNameList::deleteRow);
    // Any edit of any cell marks its row renamed; markRenamed ignores changes made while rows are
    // being filled or added.
    connect(namesGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *it) { markRenamed(it->row()); });
    dialogparts::tabChain(this, chain);
}

void TNameList::Reopen()
{
    // Closing before opening makes the dataset read its rows again; a DbError from either call
    // reaches the caller before fillGrid runs.
    m_ds.close();
    m_ds.open();
    fillGrid();
}

QTableWidgetItem *TNameList::keyCell(int row) const
{
    return namesGrid->item(row, 0);
}

QTableWidgetItem *TNameList::newRowCells(int row, int kod, const QString &name)
{
    if (m_shape.showKey) {
        // The key cell is enabled and selectable but not editable.
        auto *key = new QTableWidgetItem(QString::number(kod));
        key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        namesGrid->setItem(row, 0, key);
    }
    auto *cell = new QTableWidgetItem(name);
    namesGrid->setItem(row, m_nameColumn, cell);
    // Set after the name cell exists, because without a key column keyCell returns that name cell.
    keyCell(row)->setData(KeyRole, kod);
    return cell;
}

void TNameList::fillGrid()
{
    m_loading = true;
    // Emptying the grid first drops every old item, with its new and renamed marks, before the
    // rows are sized again.
    namesGrid->setRowCount(0);
    namesGrid->setRowCount(m_ds.rowCount());
    for (int r = 0; r < m_ds.rowCount(); ++r)
        newRowCells(r, m_ds.value(r, QStringLiteral("KOD")).toInt(), m_ds.value(r, m_shape.nameField).toString());
    m_loading = false;
    if (namesGrid->rowCount() > 0)
        namesGrid->setCurrentCell(0, m_nameColumn);
}

void TNameList::markRenamed(int row)
{
    // A row without a column-0 item has nowhere to hold the mark, so nothing happens.
    if (m_loading || row < 0 || !keyCell(row))
        return;
    keyCell(row)->setData(DirtyRole, true);
}

bool TNameList::HasPending() const
{
    for (int r = 0; r < namesGrid->rowCount(); ++r)
        if (keyCell(r)->data(NewRole).toBool() || keyCell(r)->data(DirtyRole).toBool())
            return true;
    return false;
}

int TNameList::CurrentKey() const
{
    const int r = namesGrid->currentRow();
    // A new row has no stored key yet, so it falls back to m_lastSaved, as does having no current
    // row.
    if (r >= 0 && r < namesGrid->rowCount() && !keyCell(r)->data(NewRole).toBool())
        return keyCell(r)->data(KeyRole).toInt();
    return m_lastSaved;
}

void TNameList::addRow()
{
    if (!Messages::CheckRight(m_canChange()))
        return;
    int kod = 0;
    try {
        // The key is taken before the row appears, so a failed request adds nothing.
        kod = m_ds.NewKey();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    m_loading = true;
    const int r = namesGrid->rowCount();
    namesGrid->insertRow(r);
    QTableWidgetItem *name = newRowCells(r, kod, QString());
    keyCell(r)->setData(NewRole, true);
    m_loading = false;
    namesGrid->setCurrentCell(r, m_nameColumn);
    namesGrid->scrollToItem(name);
    if (isVisible())
        namesGrid->editItem(name);
}

void TNameList::saveRows()
{
    if (!Messages::CheckRight(m_canChange()))
        return;
    // A name being typed is taken as it stands.
    const int cur = namesGrid->currentRow();
    // Moving the current index away makes the view commit the open editor, whose itemChanged marks
    // the row renamed before HasPending looks; the current cell then returns to the same row.
    namesGrid->setCurrentIndex(QModelIndex());
    if (cur >= 0)
        namesGrid->setCurrentCell(cur, m_nameColumn);
    if (!HasPending())
        return;
    // Taken before the reopen rebuilds every item; for a new row this is the key addRow reserved,
    // and 0 with no current row.
    const int curKey = cur >= 0 ? keyCell(cur)->data(KeyRole).toInt() : 0;
    try {
        DM->runUnit([&] {
            for (int r = 0; r < namesGrid->rowCount(); ++r) {
                const QTableWidgetItem *key = keyCell(r);
                const bool isNew = key->data(NewRole).toBool();
                // Rows neither new nor renamed are skipped; a new row is inserted even when it was
                // also renamed.
                if (!isNew && !key->data(DirtyRole).toBool())
                    continue;
                const QVariantMap v{{QStringLiteral("KOD"), key->data(KeyRole).toInt()},
                                    {m_shape.nameField, namesGrid->item(r, m_nameColumn)->text()}};
                if (isNew)
                    m_ds.insertRecord(v);
                else
                    m_ds.modifyRecord(v);
            }
        });
    } catch (const DbError &e) {
        // After a failure the grid is not reloaded, so every row keeps its marks and can be saved
        // again.
        Messages::Error(m_shape.saveFailedText + e.text());
        return;
    }
    // Set only after a successful save; CurrentKey returns it while no saved row is current.
    m_lastSaved = curKey;
    try {
        Reopen();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    // Back on the row that was being edited (its place in the name order may have changed).
    for (int r = 0; r < namesGrid->rowCount(); ++r)
        if (keyCell(r)->data(KeyRole).toInt() == curKey)
            namesGrid->setCurrentCell(r, m_nameColumn);
}

void TNameList::deleteRow()
{
    if (!Messages::CheckRight(m_canChange()))
        return;
    const int r = namesGrid->currentRow();
    if (namesGrid->rowCount() == 0 || r < 0)
        return;
    if (!Messages::Question(QStringLiteral("Вы действительно хотите удалить запись?"), QStringLiteral("Внимание")))
        return;
    const QTableWidgetItem *key = keyCell(r);
    const int kod = key->data(KeyRole).toInt();
    // A row added but never saved exists only in the grid, so only the grid row is removed.
    if (!key->data(NewRole).toBool()) {
        try {
            DM->runUnit([&] { m_ds.deleteRecord(kod); });
        } catch (const DbError &e) {
            Messages::Error(e.text());
            return;
        }
        if (m_lastSaved == kod)
            m_lastSaved = 0;
    }
    // Other rows being edited stay as they are.
    namesGrid->removeRow(r);
}

void TNameList::refreshList()
{
    try {
        // If close or open throws, fillGrid is not reached and the grid keeps its rows and marks.
        ui::BusyCursor busy;
        Reopen();
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
}
