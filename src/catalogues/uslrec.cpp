/*
 * Edits one service as a form of category, name, price and note. NewService clears the form for a
 * new service, and LoadService fills it from the current row of DM->Usl. One of them must run
 * before the dialog is shown, because both refill the category drop-down and its parallel key list
 * SL_K. saveService checks the right and the inputs, then writes KODKAT, NAZV, CENA and OPIS to
 * DM->Usl through save.
 */
#include "catalogues/uslrec.h"

#include "core/session.h"
#include "catalogues/cardfields.h"
#include "catalogues/inputs.h"
#include "core/money.h"
#include "core/numbers.h"
#include "data/dm.h"
#include "ui/dialogparts.h"
#include "ui/messages.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TUslRec::TUslRec(QWidget *parent) : RecordEditor(parent)
{
    setWindowTitle(QStringLiteral("Услуга"));
    categoryCombo = new QComboBox(this);
    nameEdit = ui::lineEdit(100, this);
    priceEdit = ui::lineEdit(10, this);
    noteEdit = new QPlainTextEdit(this);
    // Tab then moves focus along the tab chain instead of inserting a tab character.
    noteEdit->setTabChangesFocus(true);
    catalogues::limitLength(noteEdit, 200);
    noteEdit->setMaximumHeight(100);

    auto *form = new QFormLayout;
    form->addRow(ui::label(QStringLiteral("Категория услуг"), categoryCombo, this), categoryCombo);
    form->addRow(ui::label(QStringLiteral("Название услуги"), nameEdit, this), nameEdit);
    form->addRow(ui::label(QStringLiteral("Цена"), priceEdit, this), priceEdit);
    form->addRow(ui::label(QStringLiteral("Примечание"), noteEdit, this), noteEdit);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(makeButtons());
    resize(460, 260);

    dialogparts::tabChain(this, {categoryCombo, nameEdit, priceEdit, noteEdit, saveButton, cancelButton});
    connect(saveButton, &QPushButton::clicked, this, &TUslRec::saveService);
}

void TUslRec::fillCategories()
{
    const auto rows = DM->select("select KOD, NAZV from KATUSL order by NAZV");
    // Both lists are cleared and refilled together, so combo index i always matches SL_K[i].
    // Unlike the list window, there is no "Все" entry here, so the indexes are not offset.
    categoryCombo->clear();
    SL_K.clear();
    for (const QVariantList &r : rows) {
        categoryCombo->addItem(r[1].toString());
        SL_K << r[0].toString();
    }
}

void TUslRec::NewService()
{
    INS = true;
    // A key of 0 marks the service as new.
    m_kod = 0;
    fillCategories();
    // The first category is chosen when any exist. With none, the index is -1, which saveService
    // rejects.
    categoryCombo->setCurrentIndex(categoryCombo->count() > 0 ? 0 : -1);
    nameEdit->clear();
    priceEdit->clear();
    noteEdit->clear();
}

void TUslRec::LoadService()
{
    INS = false;
    const DataSet &u = DM->Usl;
    m_kod = u.field("KOD").toInt();
    fillCategories();
    // A service of a deleted (or no) category stands on no entry.
    const QVariant kodKat = u.field("KODKAT");
    // indexOf returns -1 for a key that is not in SL_K, which leaves no entry chosen. Saving then
    // fails until the operator picks a category.
    categoryCombo->setCurrentIndex(kodKat.isNull() ? -1 : static_cast<int>(SL_K.indexOf(kodKat.toString())));
    nameEdit->setText(u.field("NAZV").toString());
    priceEdit->setText(catalogues::storedNumberText(u.field("CENA")));
    noteEdit->setPlainText(u.field("OPIS").toString());
}

void TUslRec::saveService()
{
    if (!Messages::CheckRight(Session::rights().ServicesChange()))
        return;
    const QString bad = QStringLiteral("Введены неверные значения!");
    // An empty or whitespace-only price is stored as 0 and shown as 0 in the form.
    if (priceEdit->text().trimmed().isEmpty())
        priceEdit->setText(QStringLiteral("0"));
    const auto cena = numbers::parseNumber(priceEdit->text());
    const int i = categoryCombo->currentIndex();
    // A price that does not parse and a missing category get the same message, and nothing is
    // saved.
    if (!cena || i < 0 || i >= SL_K.size()) {
        Messages::Error(bad);
        return;
    }

    // The price is rounded with money::round before it is written.
    save({DM->Usl, QStringLiteral("USL"),
          QStringLiteral("Услуга удалена на другом рабочем месте. Изменения не сохранены.")},
         {{"KODKAT", SL_K[i].toInt()},
          {"NAZV", nameEdit->text()},
          {"CENA", money::round(*cena)},
          {"OPIS", noteEdit->toPlainText()}},
         recordeditor::Return::SameRowNumber);
}
