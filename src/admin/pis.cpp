/*
 * Lists the letter templates of DM->Pis filtered by letter kind, with add, edit and delete, and in
 * pick mode passes a template to the caller. The filter works through the query's KK1 and KK2
 * bounds: 0 to 9999 for all kinds, or one kind's code as both bounds. SL_K holds the kinds' codes
 * in the order of the combo's items after "Все", so combo index i maps to SL_K[i - 1]. Templates
 * are edited in TPisRec and kinds in TVidPis, after which the combo is filled again.
 */
#include "admin/pis.h"

#include "admin/pisrec.h"
#include "admin/vidpis.h"
#include "core/session.h"
#include "data/dm.h"
#include "ui/datagrid.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TPis::TPis(QWidget *parent) : TListWindow(QStringLiteral("Справочник шаблонов писем"), parent)
{
    kindCombo = new QComboBox(this);
    kindsButton = ui::iconButton(QStringLiteral("Изменить"), QString(), this, QStringLiteral("..."));
    auto *kindGroup = new QGroupBox(QStringLiteral("Вид письма"), this);
    ui::setAccessible(kindCombo, kindGroup->title());
    auto *kindLay = new QHBoxLayout(kindGroup);
    kindLay->addWidget(kindCombo, 1);
    kindLay->addWidget(kindsButton);

    using F = DataSetModel::Format;
    templatesGrid = makeGrid(DM->Pis,
                             {{"Вид письма", "VIDPIS", 140, F::Text},
                              {"Тема", "TEMA", 220, F::Text},
                              {"Текст письма", "PISMO", 360, F::Text}},
                             QStringLiteral("Шаблоны писем"));

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(kindGroup);
    lay->addWidget(templatesGrid, 1);
    lay->addLayout(buttonRow({addButton, editButton, deleteButton}));
    lay->addWidget(makePickBar());
    resize(780, 520);

    connect(kindCombo, &QComboBox::activated, this, &TPis::filterByKind);
    connect(kindsButton, &QToolButton::clicked, this, &TPis::editKinds);
    connectRows(&TPis::addTemplate, &TPis::editTemplate, &TPis::deleteTemplate);
    setTabChain({kindCombo, kindsButton, templatesGrid, addButton, editButton, deleteButton, chooseButton});
}

int TPis::Execute(QWidget *parent, const QString &fromMod, pick::Receiver receiver)
{
    TPis w(parent);
    w.SetPickMode(fromMod, std::move(receiver));
    // An empty result from run counts as Rejected.
    return w.run([&w] { w.Load(); }).value_or(QDialog::Rejected);
}

void TPis::Load()
{
    DM->Pis.close();
    DM->Pis.setParam("KK1", 0);
    // 0 to 9999 takes in every kind, which matches "Все" chosen below.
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
    // "Все" comes first, which shifts every kind's combo index one above its place in SL_K.
    kindCombo->addItem(QStringLiteral("Все"));
    for (int r = 0; r < DM->VidPis.rowCount(); ++r) {
        kindCombo->addItem(DM->VidPis.value(r, "VID").toString());
        SL_K << DM->VidPis.value(r, "KOD").toInt();
    }
}

void TPis::SetPickMode(const QString &fromMod, pick::Receiver receiver)
{
    // The receiver is copied here before being moved on, because choose needs it for the empty
    // list.
    m_receiver = receiver;
    TListWindow::SetPickMode(fromMod, std::move(receiver));
}

void TPis::filterByKind()
{
    const int i = kindCombo->currentIndex();
    // Index 0 (or -1 for nothing chosen) reads every kind; index 2 reads only SL_K[1], which is
    // both bounds.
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
    addWith(Session::rights().LettersChange(), &TPisRec::NewTemplate);
}

void TPis::editTemplate()
{
    editWith(&TPisRec::LoadTemplate);
}

void TPis::deleteTemplate()
{
    deleteCurrent({Session::rights().LettersChange(), QStringLiteral("Вы действительно хотите удалить запись?"), {},
                   [](int kod) {
                       DM->runUnit([&] { DM->Pis.deleteRecord(kod); });
                       return QString();
                   },
                   {}});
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
    // An empty list passes an empty Row, and the window closes only when the receiver accepts it.
    if (DM->Pis.isEmpty()) {
        if (m_receiver(pick::Row{}))
            accept();
        return;
    }
    TListWindow::choose();
}
