#pragma once
#include "ui/listwindow.h"

#include <QStringList>

class QComboBox;
class QPushButton;
class DataGrid;
class DataSetModel;

// "Справочник услуг": the additional services on DM->Usl with the category filter, add, edit, delete, export
// and, when another window asks for a service, the pick bar.
//
// Pick modes (From_Mod) and what each opener's receiver takes from the row:
//   "Menu"   main menu: no pick bar;
//   "Main"   service line of an order: KOD -> KodUsl, NAZV and CENA -> its name and price;
//   "O_Usl"  services report: NAZV -> its service name;
//   "O_Pu"   services popularity report: NAZV -> its service name.
class TUsl : public TListWindow {
    Q_OBJECT
public:
    explicit TUsl(QWidget *parent = nullptr);

    // Opens the list as every caller does: a fresh window, DM->Usl reopened for every category, the category
    // filter filled and on "Все", the pick mode set, shown modally and freed on return. Returns the dialog's
    // result.
    static int Execute(QWidget *parent, const QString &fromMod, pick::Receiver receiver = {});
    // Service information from another window (service line, reports): reopens DM->Usl for every category,
    // places it on the service and opens the service editor on it, without the list. False when the service is
    // not there.
    static bool EditService(QWidget *parent, int kod);
    // DM->Usl for every category ("Все") or for one category key. Throws DbError.
    static void OpenServices(const QVariant &kodKat = QVariant());

    QStringList SL_K; // category keys as text, parallel to categoryCombo without its "Все" entry

    QComboBox *categoryCombo;     // "Категория"
    QPushButton *findButton;      // "Найти"
    DataGrid *servicesGrid;
    DataSetModel *UslModel;
    QPushButton *exportButton;    // "Вывод отчёта"

    // Refills categoryCombo and SL_K from KATUSL by name, "Все" first and selected. Throws DbError.
    void FillCategories();
    // DM->Usl reopened for the chosen category.
    void findServices();
    void addService();
    // The editor on the current row (also Enter or a double click on the grid).
    void editService();
    void deleteService();
    void exportList();
};
