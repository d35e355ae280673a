#pragma once
#include "ui/listwindow.h"

class DataGrid;

// "Справочник пользователей": the users of DM->Usr (by FIO) with their logins. Adding and deleting need SP
// "Изменение"; opening a user to look at it needs nothing more than the menu item.
class TUsr : public TListWindow {
    Q_OBJECT
public:
    explicit TUsr(QWidget *parent = nullptr);

    DataGrid *usersGrid; // "Логин", "ФИО"

    // From the main menu: opens DM->Usr and shows the list modally.
    static int Execute(QWidget *parent);

    void addUser();
    void editUser();
    void deleteUser();

    // Deletes a user in one unit; throws DbError (the last administrator is kept, see TUsrRec).
    static void DeleteUser(int kod);
};
