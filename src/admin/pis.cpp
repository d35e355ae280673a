#include "admin/pis.h"

#include "admin/pisrec.h"
#include "admin/vidpis.h"
#include "core/session.h"
#include "data/dm.h"
#include "ui/datagrid.h"
#include "ui/listwindow.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TPis::TPis(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Справочник шаблонов писем"));
    kindCombo = new QComboBox(this);
    kindsButton = ui::iconButton(QStringLiteral("Изменить"), QString(), this, QStringLiteral("..."));
    auto *kindGroup = new QGroupBox(QStringLiteral("Вид письма"), this);
    ui::setAccessible(kindCombo, kindGroup->title());
    auto *kindLay = new QHBoxLayout(kindGroup);
    kindLay->addWidget(kindCombo, 1);
    kindLay->addWidget(kindsButton);

    using F = DataSetModel::Format;
    templatesGrid = new DataGrid(DM->Pis,
                                 {{"Вид письма", "VIDPIS", 140, F::Text},
                                  {"Тема", "TEMA", 220, F::Text},
                                  {"Текст письма", "PISMO", 360, F::Text}},
                                 QStringLiteral("Шаблоны писем"), this);
    addButton = ui::button(QStringLiteral("Добавить"), this);
    editButton = ui::button(QStringLiteral("Редактировать"), this);
    deleteButton = ui::button(QStringLiteral("Удалить"), this);
    auto *bar = new QHBoxLayout;
    for (QPushButton *b : {addButton, editButton, deleteButton})
        bar->addWidget(b);
    bar->addStretch();

    pickBar = new PickBar(this);
    chooseButton = pickBar->button();
    pickBar->setSource([] { return pick::currentRow(DM->Pis); });
    connect(pickBar, &PickBar::picked, this, &QDialog::accept);
    // Our own handler: an empty list still hands over an empty template.
    disconnect(chooseButton, nullptr, pickBar, nullptr);
    connect(chooseButton, &QPushButton::clicked, this, &TPis::choose);

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(kindGroup);
    lay->addWidget(templatesGrid, 1);
    lay->addLayout(bar);
    lay->addWidget(pickBar);
    resize(780, 520);

    connect(kindCombo, &QComboBox::activated, this, &TPis::filterByKind);
    connect(kindsButton, &QToolButton::clicked, this, &TPis::editKinds);
    connect(addButton, &QPushButton::clicked, this, &TPis::addTemplate);
    connect(editButton, &QPushButton::clicked, this, &TPis::editTemplate);
    connect(deleteButton, &QPushButton::clicked, this, &TPis::deleteTemplate);
    connect(templatesGrid, &DataGrid::openRow, this, &TPis::editTemplate);
    const QList<QWidget *> order = {kindCombo, kindsButton, templatesGrid, addButton, editButton, deleteButton,
                                    chooseButton};
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

int TPis::Execute(QWidget *parent, const QString &fromMod, pick::Receiver receiver)
{
    TPis w(parent);
    try {
        w.Load();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return QDialog::Rejected;
    }
    w.SetPickMode(fromMod, std::move(receiver));
    w.showList();
    return ModalRunner::exec(&w);
}

void TPis::Load()
{
    DM->Pis.close();
    DM->Pis.setParam("KK1", 0);
    DM->Pis.setParam("KK2", 9999);
    DM->Pis.open();
    fillKinds();
    kindCombo->setCurrentIndex(0);
}

void TPis::fillKinds()
{
    DM->VidPis.close();
    DM->VidPis.open();
    kindCombo->clear();
    SL_K.clear();
    kindCombo->addItem(QStringLiteral("Все"));
    for (int r = 0; r < DM->VidPis.rowCount(); ++r) {
        kindCombo->addItem(DM->VidPis.value(r, "VID").toString());
        SL_K << DM->VidPis.value(r, "KOD").toInt();
    }
}

void TPis::SetPickMode(const QString &fromMod, pick::Receiver receiver)
{
    From_Mod = fromMod;
    m_receiver = receiver;
    pickBar->setMode(fromMod, std::move(receiver));
}

void TPis::showList()
{
    templatesGrid->showRows();
}

void TPis::filterByKind()
{
    const int i = kindCombo->currentIndex();
    const int from = i <= 0 ? 0 : SL_K.value(i - 1);
    const int to = i <= 0 ? 9999 : SL_K.value(i - 1);
    listwindow::read(templatesGrid, [from, to] {
        DM->Pis.close();
        DM->Pis.setParam("KK1", from);
        DM->Pis.setParam("KK2", to);
        DM->Pis.open();
    });
}

void TPis::addTemplate()
{
    if (!Messages::CheckRight(Session::rights().LettersChange()))
        return;
    TPisRec rec(this);
    listwindow::edit(rec, [&rec] { rec.NewTemplate(); }, templatesGrid);
}

void TPis::editTemplate()
{
    if (DM->Pis.isEmpty())
        return;
    TPisRec rec(this);
    listwindow::edit(rec, [&rec] { rec.LoadTemplate(); }, templatesGrid);
}

void TPis::deleteTemplate()
{
    if (!Messages::CheckRight(Session::rights().LettersChange()))
        return;
    if (DM->Pis.isEmpty())
        return;
    const int kod = DM->Pis.field("KOD").toInt();
    if (!Messages::Question(QStringLiteral("Вы действительно хотите удалить запись?"), QStringLiteral("Внимание")))
        return;
    try {
        DM->runUnit([&] { DM->Pis.deleteRecord(kod); });
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    listwindow::refresh(templatesGrid);
}

void TPis::editKinds()
{
    TVidPis kinds(this);
    try {
        kinds.Reopen();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    ModalRunner::exec(&kinds);
    // The kind shown before is chosen again when it is still there under the same name; the templates
    // themselves are not read again.
    const QString shown = kindCombo->currentText();
    try {
        fillKinds();
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    kindCombo->setCurrentIndex(kindCombo->findText(shown, Qt::MatchExactly));
}

void TPis::choose()
{
    if (!m_receiver)
        return;
    if (DM->Pis.isEmpty()) {
        if (m_receiver(pick::Row{}))
            accept();
        return;
    }
    pickBar->choose();
}
