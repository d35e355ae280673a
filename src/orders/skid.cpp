/*
 * A list window and a record editor for accumulative discount tiers stored in DM->Skid. TSkid
 * shows the rows with add, edit and delete through the TListWindow helpers. TSkidRec loads a new
 * or the current row into three edits, validates them and saves. Add, delete and save check the
 * discount-change right; opening the editor does not. Execute gives run a closure that closes and
 * reopens DM->Skid.
 */
#include "orders/skid.h"

#include "core/money.h"
#include "core/numbers.h"
#include "core/session.h"
#include "data/dm.h"
#include "ui/dialogparts.h"
#include "ui/datagrid.h"
#include "ui/listwindow.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
// Ten characters of digits hold at most this much; a larger number ("1e300") is no amount.
constexpr double MaxAmount = 1e10;
} // namespace

// ---------------------------------------------------------------- the list

TSkid::TSkid(QWidget *parent) : TListWindow(QStringLiteral("Справочник накопительных скидок"), parent)
{
    using F = DataSetModel::Format;
    // The percent column also uses the money format, so it is displayed like the amounts.
    tiersGrid = makeGrid(DM->Skid,
                         {{"От суммы", "OTS", 120, F::Money},
                          {"По сумму (не вкл)", "DOS", 140, F::Money},
                          {"Скидка, %", "PROC", 90, F::Money}},
                         QStringLiteral("Накопительные скидки"));
    SkidModel = tiersGrid->dataModel();
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(tiersGrid, 1);
    lay->addLayout(buttonRow({addButton, editButton, deleteButton, makeRefreshButton()}));
    // Enter on a focused button does not press it here: the tiers are edited from the grid.
    for (QPushButton *b : {addButton, editButton, deleteButton, refreshButton})
        b->setAutoDefault(false);
    resize(480, 380);
    // Add and delete pass the discount-change right; edit passes none.
    connectRows(&TSkid::addTier, &TSkid::editTier, &TSkid::deleteTier);
    setTabChain({tiersGrid, addButton, editButton, deleteButton, refreshButton});
}

void TSkid::Execute(QWidget *parent)
{
    TSkid w(parent);
    w.run([] {
        // The dataset is closed and then opened so its rows are read again.
        DM->Skid.close();
        DM->Skid.open();
    });
}

void TSkid::addTier()
{
    addWith(Session::rights().DiscountsChange(), &TSkidRec::NewTier);
}

void TSkid::editTier()
{
    editWith(&TSkidRec::LoadTier);
}

void TSkid::deleteTier()
{
    deleteCurrent({Session::rights().DiscountsChange(), QStringLiteral("Вы действительно хотите удалить запись?"),
                   {},
                   [](int kod) {
                       // The delete runs inside a database unit.
                       DM->runUnit([&] { DM->Skid.deleteRecord(kod); });
                       return QString();
                   },
                   {}});
}

// ---------------------------------------------------------------- the editor

TSkidRec::TSkidRec(QWidget *parent) : RecordEditor(parent)
{
    setWindowTitle(QStringLiteral("Скидка"));
    fromEdit = ui::lineEdit(10, this);
    toEdit = ui::lineEdit(10, this);
    percentEdit = ui::lineEdit(10, this);
    auto *form = new QFormLayout;
    form->addRow(ui::label(QStringLiteral("С суммы"), fromEdit, this), fromEdit);
    form->addRow(ui::label(QStringLiteral("По сумму"), toEdit, this), toEdit);
    form->addRow(ui::label(QStringLiteral("Скидка, %"), percentEdit, this), percentEdit);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(makeButtons());

    dialogparts::tabChain(this, {fromEdit, toEdit, percentEdit, saveButton, cancelButton});
    connect(saveButton, &QPushButton::clicked, this, &TSkidRec::saveTier);
}

void TSkidRec::NewTier()
{
    // INS set and key 0 mark the record as new for the save.
    INS = true;
    m_kod = 0;
    fromEdit->clear();
    toEdit->clear();
    percentEdit->clear();
}

void TSkidRec::LoadTier()
{
    INS = false;
    // Values come from the dataset's current row, so the grid must be positioned on the tier
    // before LoadTier.
    m_kod = DM->Skid.field("KOD").toInt();
    fromEdit->setText(numbers::moneyText(DM->Skid.field("OTS")));
    toEdit->setText(numbers::moneyText(DM->Skid.field("DOS")));
    percentEdit->setText(numbers::moneyText(DM->Skid.field("PROC")));
}

void TSkidRec::saveTier()
{
    // The right is checked again here because the editor can be opened without it.
    if (!Messages::CheckRight(Session::rights().DiscountsChange()))
        return;
    const auto ots = numbers::parseNumber(fromEdit->text());
    const auto dos = numbers::parseNumber(toEdit->text());
    const auto proc = numbers::parseNumber(percentEdit->text());
    // Each value must parse and stay below MaxAmount in magnitude, and the first bad field gets
    // the focus. For example, "1e300" parses but fails the bound.
    for (const auto &[value, edit] : {std::pair{ots, fromEdit}, std::pair{dos, toEdit}, std::pair{proc, percentEdit}})
        if (!value || std::fabs(*value) >= MaxAmount) {
            Messages::Warning(QStringLiteral("Введены неверные значения!"));
            edit->setFocus();
            return;
        }
    // The bounds are compared as the tiers are chosen: in kopecks.
    if (money::compare(*dos, *ots) <= 0) {
        // Equal bounds are refused too: from 100 up to 100 is not a range.
        Messages::Warning(QStringLiteral("Конечная сумма не может быть меньше, либо равна начальной!"));
        toEdit->setFocus();
        return;
    }
    // Both 0 and 100 are accepted.
    if (*proc < 0 || *proc > 100) {
        Messages::Warning(QStringLiteral("Скидка должна быть от 0 до 100 %!"));
        percentEdit->setFocus();
        return;
    }
    // Amounts go through money::round, and the percent is rounded to two decimals: 7.456 gives
    // round(745.6) = 746, then 7.46.
    save({DM->Skid, QStringLiteral("SKID"),
          QStringLiteral("Скидка удалена на другом рабочем месте. Изменения не сохранены.")},
         {{"OTS", money::round(*ots)}, {"DOS", money::round(*dos)}, {"PROC", std::round(*proc * 100.0) / 100.0}},
         recordeditor::Return::SameRowNumber);
}
