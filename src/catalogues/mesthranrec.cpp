/*
 * Edits one storage place. The constructor lays out the name and description inputs, and NewPlace
 * or LoadPlace fills them. savePlace checks the right and hands the two columns to
 * RecordEditor::save for table HRAN. The fill methods set INS and m_kod, which mark the row as new
 * with key 0 or as the current DM->Hran row, so one of them must run before saving.
 */
#include "catalogues/mesthranrec.h"

#include "core/session.h"
#include "catalogues/inputs.h"
#include "data/dm.h"
#include "ui/dialogparts.h"
#include "ui/messages.h"
#include "ui/widgets.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TMestHranRec::TMestHranRec(QWidget *parent) : RecordEditor(parent)
{
    setWindowTitle(QStringLiteral("Место хранения"));
    nameEdit = ui::lineEdit(50, this);
    noteEdit = new QPlainTextEdit(this);
    // Tab moves focus out of the description instead of typing a tab character, so the tab chain
    // set below can reach the buttons.
    noteEdit->setTabChangesFocus(true);
    catalogues::limitLength(noteEdit, 200);
    noteEdit->setMaximumHeight(100);
    auto *form = new QFormLayout;
    form->addRow(ui::label(QStringLiteral("Название"), nameEdit, this), nameEdit);
    form->addRow(ui::label(QStringLiteral("Описание"), noteEdit, this), noteEdit);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(makeButtons());
    resize(420, 220);

    dialogparts::tabChain(this, {nameEdit, noteEdit, saveButton, cancelButton});
    connect(saveButton, &QPushButton::clicked, this, &TMestHranRec::savePlace);
}

void TMestHranRec::NewPlace()
{
    INS = true;
    m_kod = 0;
    nameEdit->clear();
    noteEdit->clear();
}

void TMestHranRec::LoadPlace()
{
    INS = false;
    // The key is taken from the current row at load time. If another workplace deletes that row
    // first, savePlace passes save the message for that case.
    m_kod = DM->Hran.field("KOD").toInt();
    nameEdit->setText(DM->Hran.field("NAZV").toString());
    noteEdit->setPlainText(DM->Hran.field("PRIM").toString());
}

void TMestHranRec::savePlace()
{
    // Without the StoragePlacesChange right nothing is written.
    if (!Messages::CheckRight(Session::rights().StoragePlacesChange()))
        return;
    // Only NAZV and PRIM are passed as columns; the text after the dataset and table name is the
    // message for a place deleted meanwhile.
    save({DM->Hran, QStringLiteral("HRAN"),
          QStringLiteral("Место хранения удалено на другом рабочем месте. Изменения не сохранены.")},
         {{"NAZV", nameEdit->text()}, {"PRIM", noteEdit->toPlainText()}}, recordeditor::Return::SameRowNumber);
}
