#include "catalogues/mesthranrec.h"

#include "core/session.h"
#include "catalogues/inputs.h"
#include "data/dm.h"
#include "ui/listwindow.h"
#include "ui/messages.h"
#include "ui/widgets.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TMestHranRec::TMestHranRec(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Место хранения"));
    nameEdit = ui::lineEdit(50, this);
    noteEdit = new QPlainTextEdit(this);
    noteEdit->setTabChangesFocus(true);
    catalogues::limitLength(noteEdit, 200);
    noteEdit->setMaximumHeight(100);
    auto *form = new QFormLayout;
    form->addRow(ui::label(QStringLiteral("Название"), nameEdit, this), nameEdit);
    form->addRow(ui::label(QStringLiteral("Описание"), noteEdit, this), noteEdit);

    saveButton = ui::button(QStringLiteral("Принять"), this);
    saveButton->setDefault(true);
    cancelButton = ui::button(QStringLiteral("Отмена"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(cancelButton);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);
    resize(420, 220);

    const QList<QWidget *> order = {nameEdit, noteEdit, saveButton, cancelButton};
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    connect(saveButton, &QPushButton::clicked, this, &TMestHranRec::savePlace);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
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
    m_kod = DM->Hran.field("KOD").toInt();
    nameEdit->setText(DM->Hran.field("NAZV").toString());
    noteEdit->setPlainText(DM->Hran.field("PRIM").toString());
}

void TMestHranRec::savePlace()
{
    if (!Messages::CheckRight(Session::rights().StoragePlacesChange()))
        return;
    int kod = m_kod;
    try {
        DM->runUnit([&] {
            if (INS)
                kod = DM->Hran.NewKey();
            const QVariantMap v{{"KOD", kod}, {"NAZV", nameEdit->text()}, {"PRIM", noteEdit->toPlainText()}};
            if (INS)
                DM->Hran.insertRecord(v);
            else if (DM->lockRow(QStringLiteral("HRAN"), kod, QStringLiteral("KOD")).isEmpty())
                throw DbError(QStringLiteral("Место хранения удалено на другом рабочем месте. Изменения не сохранены."),
                              DbError::Kind::Changed);
            else
                DM->Hran.modifyRecord(v);
        });
    } catch (const DbError &e) {
        Messages::Error(listwindow::saveFailedText(e));
        return;
    }
    m_kod = kod;
    INS = false;
    try {
        const int oldRow = DM->Hran.recNo();
        if (!listwindow::reopenAt(DM->Hran, kod))
            DM->Hran.setRecNo(oldRow);
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    accept();
}
