/*
 * Shows history records in a read-only grid and exports them. HistoryModel keeps the records, and
 * its `rowTexts` produces one row's texts for both the grid and the export, so the two always
 * match. HistoryView puts the model in a table with an export button and fills it either from
 * records it is given or from an order's history read from the database. TDeletedOrderHistory asks
 * for an order number, reads that deleted order's history and hands it to its HistoryView.
 */
#include "orders/orderhistory.h"

#include "data/dm.h"
#include "ui/listexport.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

QStringList HistoryModel::headings()
{
    // Five headings, which also set the column count.
    return {QStringLiteral("Когда"), QStringLiteral("Пользователь"), QStringLiteral("Рабочее место"),
            QStringLiteral("Изменение"), QStringLiteral("Подробно")};
}

void HistoryModel::setRecords(QVector<history::Record> records)
{
    beginResetModel();
    m_records = std::move(records);
    endResetModel();
}

QStringList HistoryModel::rowTexts(const history::Record &r)
{
    // The moment is shown with seconds, so changes made within the same minute still differ.
    return {r.DAT.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")), r.USR, r.HOST, history::kindText(r.VID), r.WHAT};
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the root index has rows.
    return parent.isValid() ? 0 : static_cast<int>(m_records.size());
}

int HistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(headings().size());
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    // The tooltip repeats the cell, so a long "Подробно" text can be read in full.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    // `value` gives an empty string for a column beyond the row's texts.
    return rowTexts(m_records.at(index.row())).value(index.column());
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return headings().value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

HistoryView::HistoryView(QWidget *parent) : QWidget(parent)
{
    m_model = new HistoryModel(this);
    historyGrid = new QTableView(this);
    historyGrid->setModel(m_model);
    historyGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    historyGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    historyGrid->verticalHeader()->hide();
    historyGrid->horizontalHeader()->setStretchLastSection(true);
    historyGrid->setTabKeyNavigation(false);
    // Only the first four columns get widths; the last, "Подробно", stretches to fill the rest.
    const int widths[] = {130, 110, 110, 170};
    for (int c = 0; c < 4; ++c)
        historyGrid->setColumnWidth(c, widths[c]);
    ui::setAccessible(historyGrid, QStringLiteral("История"));
    exportButton = ui::iconButton(QStringLiteral("Вывод отчёта"), QStringLiteral("x-office-spreadsheet"), this);
    exportButton->setMinimumSize(40, 32);
    connect(exportButton, &QToolButton::clicked, this, &HistoryView::exportList);
    auto *bar = new QHBoxLayout;
    bar->addWidget(exportButton);
    bar->addStretch();
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(bar);
    lay->addWidget(historyGrid, 1);
}

void HistoryView::setRecords(QVector<history::Record> records, const QString &title)
{
    m_title = title;
    m_model->setRecords(std::move(records));
}

void HistoryView::showOrder(int kodZak, const QString &title)
{
    QVector<history::Record> records;
    try {
        // On a database error `records` stays empty, so the grid is cleared rather than left
        // showing another order.
        records = history::orderHistory(*DM, kodZak);
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    setRecords(std::move(records), title);
}

void HistoryView::exportList()
{
    reports::ExportLayout layout;
    layout.title = m_title;
    layout.headings = HistoryModel::headings();
    const QVector<history::Record> &rows = m_model->records();
    // The export callback runs once per row until it returns false. `r` is captured by reference
    // and moves forward on each call.
    qsizetype r = 0;
    ui::BusyCursor busy;
    ui::ExportList(layout, [&](QStringList &out) {
        if (r >= rows.size())
            return false;
        // Names and texts stay as written, even when they look like a number or a date.
        out = HistoryModel::rowTexts(rows[r++]);
        // Column 0, the moment, gets no apostrophe, so it can still be read as a date.
        for (int c = 1; c < out.size(); ++c)
            out[c] = QLatin1Char('\'') + out[c];
        return true;
    });
}

TDeletedOrderHistory::TDeletedOrderHistory(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("История удалённых заказов"));
    numberEdit = ui::lineEdit(10, this);
    // Only digits up to the int maximum can be typed, so `toInt` fails only on empty text.
    numberEdit->setValidator(new QIntValidator(0, 2147483647, numberEdit));
    findButton = ui::button(QStringLiteral("Найти"), this);
    findButton->setDefault(true);
    view = new HistoryView(this);
    auto *top = new QHBoxLayout;
    top->addWidget(ui::label(QStringLiteral("№ заказа"), numberEdit, this));
    top->addWidget(numberEdit);
    top->addWidget(findButton);
    top->addStretch();
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(view, 1);
    connect(findButton, &QPushButton::clicked, this, &TDeletedOrderHistory::findOrder);
    resize(900, 420);
}

void TDeletedOrderHistory::Execute(QWidget *parent)
{
    TDeletedOrderHistory w(parent);
    ModalRunner::exec(&w);
}

void TDeletedOrderHistory::findOrder()
{
    bool ok = false;
    const int num = numberEdit->text().trimmed().toInt(&ok);
    if (!ok) {
        Messages::Warning(QStringLiteral("Введите номер заказа."));
        return;
    }
    QVector<history::Record> records;
    try {
        records = history::deletedOrderHistory(*DM, num);
    } catch (const DbError &e) {
        Messages::Error(e.text());
        // On a read error the grid and title stay as they were.
        return;
    }
    if (records.isEmpty())
        Messages::Information(QStringLiteral("Удалённый заказ с таким номером не найден."));
    // An empty result still replaces the grid and title, so the previous search does not stay on
    // screen.
    view->setRecords(std::move(records), QStringLiteral("История удалённого заказа №%1").arg(num));
}
