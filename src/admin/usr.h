#pragma once
#include <QDialog>

class DataGrid;
class QPushButton;

// "Справочник пользователей": the users of DM->Usr (by FIO) with their logins. Adding and deleting need SP
// "Изменение"; opening a user to look at it needs nothing more than the menu item.
class TUsr : public QDialog {
    Q_OBJECT
public:
    explicit TUsr(QWidget *parent = nullptr);

    DataGrid *usersGrid;        // "Логин", "ФИО"
    QPushButton *addButton;     // "Добавить"
    QPushButton *editButton;    // "Редактировать"
    QPushButton *deleteButton;  // "Удалить"
    QPushButton *refreshButton; // "Обновить данные"

    // From the main menu: opens DM->Usr and shows the list modally.
    static int Execute(QWidget *parent);

    void showList();
    void addUser();
    void editUser();
    void deleteUser();
    void refreshList();

    // Deletes a user in one unit; throws DbError (the last administrator is kept, see TUsrRec).
    static void DeleteUser(int kod);
};
