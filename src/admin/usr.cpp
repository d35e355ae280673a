/*
 * Shows the users of DM->Usr in a list window with login and full-name columns. Adding opens the
 * TUsrRec editor through NewUser, and editing opens it through LoadUser. Deleting goes through
 * DeleteUser, which locks the row and keeps the last administrator before it removes the record.
 */
#include "admin/usr.h"

#include "admin/usrrec.h"
#include "core/session.h"
#include "data/dm.h"
#include "ui/datagrid.h"

#include <QPushButton>
#include <QVBoxLayout>

TUsr::TUsr(QWidget *parent) : TListWindow(QStringLiteral("Справочник пользователей"), parent)
{
    using F = DataSetModel::Format;
    usersGrid = makeGrid(DM->Usr, {{"Логин", "LG", 149, F::Text}, {"ФИО", "FIO", 467, F::Text}},
                         QStringLiteral("Пользователи"));
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(buttonRow({addButton, editButton, deleteButton, makeRefreshButton()}));
    lay->addWidget(usersGrid, 1);
    resize(680, 460);
    connectRows(&TUsr::addUser, &TUsr::editUser, &TUsr::deleteUser);
    setTabChain({addButton, editButton, deleteButton, refreshButton, usersGrid});
}

int TUsr::Execute(QWidget *parent)
{
    TUsr w(parent);
    // The callback closes and reopens DM->Usr so the list shows current rows; when run yields no
    // result, Execute returns QDialog::Rejected.
    return w.run([] {
                DM->Usr.close();
                DM->Usr.open();
            })
        .value_or(QDialog::Rejected);
}

void TUsr::addUser()
{
    addWith(Session::rights().UsersChange(), &TUsrRec::NewUser);
}

void TUsr::editUser()
{
    editWith(&TUsrRec::LoadUser);
}

void TUsr::DeleteUser(int kod)
{
    DM->runUnit([&] {
        if (DM->lockRow(QStringLiteral("USR"), kod, QStringLiteral("KOD")).isEmpty())
            return; // deleted meanwhile on another workstation
        // The -1 marks a deletion: it throws when kod is the only user with SP of 2 or more, and
        // the throw leaves the row in place.
        TUsrRec::CheckLastAdministrator(kod, -1);
        DM->Usr.deleteRecord(kod);
    });
}

void TUsr::deleteUser()
{
    deleteCurrent({Session::rights().UsersChange(), QStringLiteral("Вы действительно хотите удалить запись?"), {},
                   [](int kod) {
                       DeleteUser(kod);
                       return QString();
                   },
                   {}});
}
