#pragma once
#include "ui/pagedlistwindow.h"

class QLineEdit;
class QPushButton;

class ScanDetector;
namespace ui {
class ValueLabel;
}

// "Справочник клиентов": the client list with search, add, edit, delete, export and, when another window asks for
// a client, the pick bar. The list is a window over its query (PagedList): it reads the rows on screen and around
// them a page at a time in the order of the sort column's index, whatever the number of clients; everything it does
// acts on the current client by key.
//
// Pick modes (From_Mod) and what each opener's receiver takes from the row (every column of the client, read by
// key when "ВЫБРАТЬ" is pressed):
//   "Menu"      main menu: no pick bar;
//   "MainFind"  main window, orders tab: NAME -> the client filter;
//   "MainFind2" main window, cash tab: NAME -> the client filter;
//   "Zakaz"     order editor: KOD, SKIDVAL -> KLNT; KARTA, NAME, ADR, MOBTEL -> the client's fields; the discount
//               label;
//   "Oplata"    payment window: KOD, NAME; the window rebuilds its list of the client's orders;
//   "O_Dolg", "O_Usl", "O_Zal"  report windows: NAME -> their client field.
class TKlient : public TPagedListWindow {
    Q_OBJECT
public:
    explicit TKlient(QWidget *parent = nullptr);

    // Opens the list as every caller does: a fresh window on all clients by name, the pick mode set, shown modally
    // and freed on return. Returns the dialog's result.
    static int Execute(QWidget *parent, const QString &fromMod, pick::Receiver receiver = {});
    // Client information from another window (order editor, reports): the client editor on the client read by
    // key, without the list. False when the client is not there.
    static bool EditClient(QWidget *parent, int kod);

    // The list's query: the clients whose name and card number (NULL counting as empty) match these like-patterns,
    // any letter case, by name. A pattern of "%" only filters nothing.
    static KeysetQuery ClientsQuery(const QString &name, const QString &card);
    // The list sorted by a column's field: the name, the card number and the mobile phone have an index with the key
    // each way; the other columns have none (false, the list keeps its order).
    static bool SortClients(KeysetQuery &query, const QString &field, bool descending);

    QLineEdit *nameEdit;         // "Название (ФИО)"
    QLineEdit *cardEdit;         // "№ карты"
    QPushButton *findButton;     // "Найти"
    PagedList *clients;
    PagedGrid *clientsGrid;
    PagedListModel *KlientModel;
    QPushButton *exportButton;   // "Вывод отчёта"
    QPushButton *letterButton;   // "Отправить письмо"
    ScanDetector *scanDetector;  // a scanned client card (KARTA) finds its client
    ui::ValueLabel *scanStatus;  // the window's status line: scans, a column that does not sort

    // Reads the list with the name and the card typed (each as "%text%"), staying on the current client when it
    // is still listed. False when the read failed (shown).
    bool findClients();
    // The client editor for a new client / on the current client (also Enter or a double click in the grid).
    void addClient();
    void editClient();
    // Deletes the current client after the question, unless it has orders or cash operations.
    void deleteClient();
    // The list as shown (its filter and its sort) to a spreadsheet, read a page at a time as it is written.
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
