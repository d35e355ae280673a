/*
 * Lets the operator settle an order edited at another workplace meanwhile, field by field. Each
 * difference becomes a row with its place, field, the value at opening, theirs and mine, plus a
 * combo that chooses which value is kept. Resolve runs the dialog modally. On "Сохранить" it
 * copies the differences back with keepMine read from the combos; on cancel it leaves them
 * unchanged. choiceBox finds a row's combo in the last column, and both keepMine and choices work
 * through it.
 */
#include "orders/orderdiff.h"

#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Combo index 0 means keep mine and 1 means keep theirs; the constructor, keepMine and choices all
// rely on this order.
const QString TOrderDiff::KeepMineText = QStringLiteral("Моё");
const QString TOrderDiff::KeepTheirsText = QStringLiteral("Их");

TOrderDiff::TOrderDiff(const QVector<orderchanges::Difference> &differences, QWidget *parent)
    : QDialog(parent), m_differences(differences)
{
    setWindowTitle(QStringLiteral("Заказ изменён на другом рабочем месте"));
    auto *intro = new QLabel(QStringLiteral("Пока заказ был открыт, на другом рабочем месте изменили те же поля. "
                                            "Выберите для каждого поля, какое значение сохранить."),
                             this);
    intro->setWordWrap(true);
    const QStringList headings{QStringLiteral("Где"),         QStringLiteral("Поле"),
                               QStringLiteral("При открытии"), QStringLiteral("Их значение"),
                               QStringLiteral("Моё значение"), QStringLiteral("Сохранить")};
    // One row per difference and six columns: five texts, then the choice combo in the last one.
    differencesGrid = new QTableWidget(static_cast<int>(differences.size()), static_cast<int>(headings.size()), this);
    differencesGrid->setHorizontalHeaderLabels(headings);
    differencesGrid->verticalHeader()->hide();
    differencesGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves focus out of the grid instead of between its cells.
    differencesGrid->setTabKeyNavigation(false);
    differencesGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui::setAccessible(differencesGrid, QStringLiteral("Различия"));
    for (int r = 0; r < differences.size(); ++r) {
        const orderchanges::Difference &d = differences[r];
        const QStringList texts{d.place, d.field, d.opened, d.theirs, d.mine};
        for (int c = 0; c < texts.size(); ++c)
            differencesGrid->setItem(r, c, new QTableWidgetItem(texts[c]));
        auto *choice = new QComboBox(differencesGrid);
        choice->addItems({KeepMineText, KeepTheirsText});
        choice->setCurrentIndex(d.keepMine ? 0 : 1);
        ui::setAccessible(choice, QStringLiteral("Сохранить: %1, %2").arg(d.place, d.field));
        // Column texts.size(), i.e. 5, is the last column, which choiceBox finds through
        // columnCount() - 1.
        differencesGrid->setCellWidget(r, static_cast<int>(texts.size()), choice);
    }
    saveButton = ui::button(QStringLiteral("Сохранить"), this);
    // Default, so Enter saves the choices.
    saveButton->setDefault(true);
    cancelButton = ui::button(QStringLiteral("Отмена"), this);
    connect(saveButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(cancelButton);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(intro);
    lay->addWidget(differencesGrid, 1);
    lay->addLayout(buttons);
    resize(900, 320);
}

QComboBox *TOrderDiff::choiceBox(int row) const
{
    // qobject_cast gives nullptr for a row with no combo or a row outside the grid; callers then
    // skip that row.
    return qobject_cast<QComboBox *>(differencesGrid->cellWidget(row, differencesGrid->columnCount() - 1));
}

// For a row with no combo this does nothing.
void TOrderDiff::keepMine(int row, bool mine)
{
    if (QComboBox *box = choiceBox(row))
        box->setCurrentIndex(mine ? 0 : 1);
}

QVector<orderchanges::Difference> TOrderDiff::choices() const
{
    // A copy of the differences given at construction; only keepMine is replaced, from each row's
    // combo.
    QVector<orderchanges::Difference> out = m_differences;
    for (int r = 0; r < out.size(); ++r)
        if (const QComboBox *box = choiceBox(r))
            out[r].keepMine = box->currentIndex() == 0;
    return out;
}

bool TOrderDiff::Resolve(QWidget *parent, QVector<orderchanges::Difference> &differences)
{
    TOrderDiff w(differences, parent);
    // A cancel returns false and leaves the caller's differences as they were.
    if (ModalRunner::exec(&w) != QDialog::Accepted)
        return false;
    differences = w.choices();
    return true;
}
