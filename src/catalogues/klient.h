#pragma once
#include "ui/datagrid.h"
#include "ui/listwindow.h"

class QLineEdit;
class QPushButton;

class DataSetModel;
class ScanDetector;
namespace ui {
class ValueLabel;
}

// "Справочник клиентов": the client list on DM->Klient with search, add, edit, delete, export and, when another
// window asks for a client, the pick bar.
//
// Pick modes (From_Mod) and what each opener's receiver takes from the row:
//   "Menu"      main menu: no pick bar;
//   "MainFind"  main window, orders tab: NAME -> the client filter;
//   "MainFind2" main window, cash tab: NAME -> the client filter;
//   "Zakaz"     order editor: KOD, SKIDVAL -> KLNT; KARTA, NAME, ADR, MOBTEL -> the client's fields; the discount
//               label;
//   "Oplata"    payment window: KOD, NAME; the window rebuilds its list of the client's orders;
//   "O_Dolg", "O_Usl", "O_Zal"  report windows: NAME -> their client field.
class TKlient : public TListWindow {
    Q_OBJECT
public:
    explicit TKlient(QWidget *parent = nullptr);

    // Opens the list as every caller does: a fresh window, DM->Klient reopened with "%" for the name and the
    // card, the pick mode set, shown modally and freed on return. Returns the dialog's result.
    static int Execute(QWidget *parent, const QString &fromMod, pick::Receiver receiver = {});
    // Client information from another window (order editor, reports): reopens DM->Klient unfiltered, places it
    // on the client and opens the client editor on it, without the list. False when the client is not there.
    static bool EditClient(QWidget *parent, int kod);
    // DM->Klient with these like-patterns for the name and the card. Throws DbError.
    static void OpenClients(const QString &name, const QString &card);

    QLineEdit *nameEdit;         // "Название (ФИО)"
    QLineEdit *cardEdit;         // "№ карты"
    QPushButton *findButton;     // "Найти"
    DataGrid *clientsGrid;
    DataSetModel *KlientModel;
    QPushButton *exportButton;   // "Вывод отчёта"
    QPushButton *letterButton;   // "Отправить письмо"
    ScanDetector *scanDetector;  // a scanned client card (KARTA) finds its client
    ui::ValueLabel *scanStatus;

    // Reopens DM->Klient with the name and the card typed (each as "%text%").
    void findClients();
    // The client editor for a new client / on the current row (also Enter or a double click in the grid).
    void addClient();
    void editClient();
    // Deletes the current client after the question, unless it has orders or cash operations.
    void deleteClient();
    // The list as shown to a spreadsheet.
    void exportList();
    void sendLetter();
    // The scanned card's client made current in the whole list (the search fields cleared); an unknown card: the
    // sound and the status line.
    void findScannedCard(const QString &card);

    // Why a client cannot be deleted: a text naming its orders and cash operations, empty when it has none.
    // Throws DbError.
    static QString DeleteRefusal(int kod);
    // Deletes the client with its photo in one unit, unless it has orders or cash operations: then nothing is
    // deleted and the refusal text is returned. Throws DbError.
    static QString DeleteClient(int kod);
};
