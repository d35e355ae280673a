#include "admin/usr.h"

#include "admin/usrrec.h"
#include "core/session.h"
#include "data/dm.h"
#include "ui/datagrid.h"
#include "ui/listwindow.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TUsr::TUsr(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Справочник пользователей"));
    using F = DataSetModel::Format;
    usersGrid = new DataGrid(DM->Usr, {{"Логин", "LG", 149, F::Text}, {"ФИО", "FIO", 467, F::Text}},
                             QStringLiteral("Пользователи"), this);
    addButton = ui::button(QStringLiteral("Добавить"), this);
    editButton = ui::button(QStringLiteral("Редактировать"), this);
    deleteButton = ui::button(QStringLiteral("Удалить"), this);
    refreshButton = ui::button(QStringLiteral("Обновить данные"), this);
    auto *bar = new QHBoxLayout;
    for (QPushButton *b : {addButton, editButton, deleteButton, refreshButton})
        bar->addWidget(b);
    bar->addStretch();

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(bar);
    lay->addWidget(usersGrid, 1);
    resize(680, 460);

    connect(addButton, &QPushButton::clicked, this, &TUsr::addUser);
    connect(editButton, &QPushButton::clicked, this, &TUsr::editUser);
    connect(deleteButton, &QPushButton::clicked, this, &TUsr::deleteUser);
    connect(refreshButton, &QPushButton::clicked, this, &TUsr::refreshList);
    connect(usersGrid, &DataGrid::openRow, this, &TUsr::editUser);
    const QList<QWidget *> order = {addButton, editButton, deleteButton, refreshButton, usersGrid};
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

int TUsr::Execute(QWidget *parent)
{
    try {
        DM->Usr.close();
        DM->Usr.open();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return QDialog::Rejected;
    }
    TUsr w(parent);
    w.showList();
    return ModalRunner::exec(&w);
}

void TUsr::showList()
{
    usersGrid->showRows();
}

void TUsr::addUser()
{
    if (!Messages::CheckRight(Session::rights().UsersChange()))
        return;
    TUsrRec rec(this);
    listwindow::edit(rec, [&rec] { rec.NewUser(); }, usersGrid);
}

void TUsr::editUser()
{
    if (DM->Usr.isEmpty())
        return;
    TUsrRec rec(this);
    listwindow::edit(rec, [&rec] { rec.LoadUser(); }, usersGrid);
}

void TUsr::DeleteUser(int kod)
{
    DM->runUnit([&] {
        if (DM->lockRow(QStringLiteral("USR"), kod, QStringLiteral("KOD")).isEmpty())
            return; // deleted meanwhile on another workstation
        TUsrRec::CheckLastAdministrator(kod, -1);
        DM->Usr.deleteRecord(kod);
    });
}

void TUsr::deleteUser()
{
    if (!Messages::CheckRight(Session::rights().UsersChange()))
        return;
    if (DM->Usr.isEmpty())
        return;
    const int kod = DM->Usr.field("KOD").toInt();
    if (!Messages::Question(QStringLiteral("Вы действительно хотите удалить запись?"), QStringLiteral("Внимание")))
        return;
    try {
        DeleteUser(kod);
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    listwindow::refresh(usersGrid);
}

void TUsr::refreshList()
{
    listwindow::refresh(usersGrid);
}
