#pragma once
#include "ui/datagrid.h"
#include "ui/pickbar.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableView;

class DataSetModel;

// "Справочник клиентов": the client list on DM->Klient with search, add, edit, delete, export and, when another
// window asks for a client, the pick bar.
//
// Pick modes (From_Mod) and what each opener's receiver takes from the row:
//   "Menu"      main menu: no pick bar;
//   "MainFind"  main window, orders tab client filter: NAME -> e5;
//   "MainFind2" main window, cash tab client filter: NAME -> ee2;
//   "Zakaz"     order editor: KOD, SKIDVAL -> KLNT; KARTA, NAME, ADR, MOBTEL -> e4..e7; the discount label;
//   "Oplata"    payment window: KOD, NAME; the window rebuilds its list of the client's orders;
//   "O_Dolg", "O_Usl", "O_Zal"  report windows: NAME -> their client field.
class TKlient : public QDialog {
    Q_OBJECT
public:
    explicit TKlient(QWidget *parent = nullptr);

    // Opens the list as every caller does: a fresh window, DM->Klient reopened with "%" for the name and the
    // card, the pick mode set, shown modally and freed on return. Returns the dialog's result.
    static int Execute(QWidget *parent, const QString &fromMod, pick::Receiver receiver = {});
    // Client information from another window (order editor, reports): reopens DM->Klient unfiltered, places it
    // on the client and opens the client editor on it, without the list. False when the client is not there.
    static bool EditClient(QWidget *parent, int kod);

    QString From_Mod = pick::Menu;

    QLineEdit *e1;         // "Название (ФИО)"
    QLineEdit *e2;         // "№ карты"
    QPushButton *BitBtn6;  // "Найти"
    QPushButton *BitBtn8;  // "Обновить данные"
    DataGrid *dbg1;
    DataSetModel *KlientModel;
    QPushButton *BitBtn1;  // "Добавить"
    QPushButton *BitBtn2;  // "Редактировать"
    QPushButton *BitBtn3;  // "Удалить"
    QPushButton *BitBtn5;  // "Вывод отчёта"
    QPushButton *BitBtn4;  // "Отправить письмо"
    PickBar *p2;
    QPushButton *BitBtn7;  // "ВЫБРАТЬ"

    // Sets From_Mod and the opener's receiver; shows the pick bar in a pick mode.
    void SetPickMode(const QString &fromMod, pick::Receiver receiver);
    // Reloads the grid from DM->Klient and selects its current row.
    void ShowList();

    void BitBtn6Click();
    void BitBtn8Click();
    void BitBtn1Click();
    void BitBtn2Click();
    void dbg1DblClick() { BitBtn2Click(); }
    void BitBtn3Click();
    void BitBtn5Click();
    void BitBtn4Click();
    void BitBtn7Click();

    // Why a client cannot be deleted: a text naming its orders and cash operations, empty when it has none.
    // Throws DbError.
    static QString DeleteRefusal(int kod);


private:
};
