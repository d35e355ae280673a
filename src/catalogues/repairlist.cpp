/*
 * Lists the repair records of one goods item and lets the operator take units out of repair.
 * Execute builds the dialog and fills it through showRecords. It then runs the dialog modally and
 * returns how many units were released while it was open. releaseRecord checks the row, the right,
 * the record's state and a confirmation, then calls repairs::release and refreshes the grid from
 * the database. m_records mirrors the grid row for row, so the current row indexes straight into
 * it.
 */
#include "catalogues/repairlist.h"

#include "core/clock.h"
#include "core/session.h"
#include "data/dberror.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TRepairList::TRepairList(int kodTov, const QString &itemName, QWidget *parent) : QDialog(parent), m_kodTov(kodTov)
{
    setWindowTitle(QStringLiteral("Ремонт: ") + itemName);
    auto *top = new QVBoxLayout(this);
    recordsGrid = new QTableWidget(this);
    // Seven columns, in the order of the texts built in showRecords.
    recordsGrid->setColumnCount(7);
    recordsGrid->setHorizontalHeaderLabels({QStringLiteral("Дата"), QStringLiteral("Заказ №"),
                                            QStringLiteral("Кол-во"), QStringLiteral("Состояние"),
                                            QStringLiteral("Принял"), QStringLiteral("Из ремонта"),
                                            QStringLiteral("Выпустил")});
    recordsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    recordsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    recordsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    recordsGrid->horizontalHeader()->setStretchLastSection(true);
    ui::setAccessible(recordsGrid, QStringLiteral("Записи о ремонте"));
    top->addWidget(recordsGrid, 1);
    auto *buttons = new QHBoxLayout;
    releaseButton = ui::button(QStringLiteral("Из ремонта"), this);
    closeButton = ui::button(QStringLiteral("Закрыть"), this);
    buttons->addWidget(releaseButton);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    top->addLayout(buttons);
    connect(releaseButton, &QPushButton::clicked, this, &TRepairList::releaseRecord);
    // Closing accepts the dialog; Execute returns released() whatever the dialog result.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    resize(760, 360);
}

int TRepairList::Execute(QWidget *parent, int kodTov, const QString &itemName)
{
    TRepairList w(kodTov, itemName, parent);
    try {
        // Records are read before the window is shown. A DbError is reported, no window opens and
        // 0 is returned.
        w.showRecords();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return 0;
    }
    ModalRunner::exec(&w);
    return w.released();
}

void TRepairList::showRecords()
{
    // m_records is replaced and the grid resized to the same count, so grid row i always shows
    // m_records[i].
    m_records = repairs::recordsOf(m_kodTov);
    const QString moment = QStringLiteral("dd.MM.yyyy hh:mm");
    recordsGrid->setRowCount(static_cast<int>(m_records.size()));
    for (int i = 0; i < m_records.size(); ++i) {
        const repairs::Record &r = m_records[i];
        // The order number is blank when NUM is 0 or below, and a record not yet released shows "в
        // ремонте" in the release column.
        const QStringList texts{r.DAT.toString(moment),
                                r.NUM > 0 ? QString::number(r.NUM) : QString(),
                                QString::number(r.KOL),
                                r.PRIM,
                                r.USR,
                                r.released ? r.RELDAT.toString(moment) : QStringLiteral("в ремонте"),
                                r.RELUSR};
        for (int c = 0; c < texts.size(); ++c)
            recordsGrid->setItem(i, c, new QTableWidgetItem(texts[c]));
    }
    recordsGrid->resizeColumnsToContents();
    // Row 0 is selected only when there are records and no current row. A current row kept through
    // a refresh therefore is not moved back to the top.
    if (!m_records.isEmpty() && recordsGrid->currentRow() < 0)
        recordsGrid->selectRow(0);
}

void TRepairList::releaseRecord()
{
    const int row = recordsGrid->currentRow();
    // No current row, or one past the records, does nothing.
    if (row < 0 || row >= m_records.size())
        return;
    if (!Messages::CheckRight(Session::rights().GoodsChange()))
        return;
    // Copied, because showRecords below replaces m_records.
    const repairs::Record record = m_records[row];
    if (record.released) {
        Messages::Information(QStringLiteral("Эти единицы уже вышли из ремонта."));
        return;
    }
    if (!Messages::Question(QStringLiteral("Вернуть из ремонта %1 шт.?").arg(record.KOL)))
        return;
    try {
        // Stamps the current time and the session user's name. m_released grows only when release
        // returns without throwing.
        repairs::release(record.KOD, Clock::now(), Session::user().fio);
        m_released += record.KOL;
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    // The grid is re-read even after a failed release so it shows the records as stored; a read
    // error is reported on its own.
    try {
        showRecords();
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
}
