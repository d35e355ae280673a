#include "catalogues/mesthranrec.h"

#include "app/main.h"
#include "catalogues/inputs.h"
#include "data/dm.h"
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
    e1 = ui::lineEdit(50, this);
    m1 = new QPlainTextEdit(this);
    m1->setTabChangesFocus(true);
    catalogues::limitLength(m1, 200);
    m1->setMaximumHeight(100);
    auto *form = new QFormLayout;
    form->addRow(ui::label(QStringLiteral("Название"), e1, this), e1);
    form->addRow(ui::label(QStringLiteral("Описание"), m1, this), m1);

    BitBtn1 = ui::button(QStringLiteral("Принять"), this);
    BitBtn1->setDefault(true);
    BitBtn2 = ui::button(QStringLiteral("Отмена"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);
    resize(420, 220);

    const QList<QWidget *> order = {e1, m1, BitBtn1, BitBtn2};
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    connect(BitBtn1, &QPushButton::clicked, this, &TMestHranRec::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TMestHranRec::NewPlace()
{
    INS = true;
    m_kod = 0;
    e1->clear();
    m1->clear();
}

void TMestHranRec::LoadPlace()
{
    INS = false;
    m_kod = DM->Hran.field("KOD").toInt();
    e1->setText(DM->Hran.field("NAZV").toString());
    m1->setPlainText(DM->Hran.field("PRIM").toString());
}

void TMestHranRec::BitBtn1Click()
{
    if (!Messages::CheckRight(Main->Prv.StoragePlacesChange()))
        return;
    int kod = m_kod;
    try {
        auto tr = DM->transaction();
        if (INS)
            kod = DM->Hran.NewKey();
        const QVariantMap v{{"KOD", kod}, {"NAZV", e1->text()}, {"PRIM", m1->toPlainText()}};
        if (INS)
            DM->Hran.insertRecord(v);
        else
            DM->Hran.modifyRecord(v);
        tr.commit();
    } catch (const DbError &e) {
        Messages::Error(QStringLiteral("Введены неверные значения!\n\n") + e.text());
        return;
    }
    m_kod = kod;
    INS = false;
    try {
        const int oldRow = DM->Hran.recNo();
        DM->Hran.refresh();
        if (!DM->Hran.locate("KOD", kod))
            DM->Hran.setRecNo(oldRow);
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    accept();
}
