#pragma once
#include "data/dm.h"
#include "ui/listwindow.h"

#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;
class DataGrid;
class DataSetModel;
class ScanDetector;
namespace ui {
class ValueLabel;
}

// "Справочник товаров": the goods items on DM->Tovar with the filters, add, edit, delete, export, an item's
// rental history and, when another window asks for an item, the pick bar.
//
// Pick modes (From_Mod), the state the filter starts on and what each opener's receiver takes from the row:
//   "Menu"      main menu: no pick bar, "Все";
//   "Zakaz"     goods line of an order: "Доступные для заказа"; KOD, prices, texts, NALICHCOUNT, deposit, photo;
//   "MainFind"  orders tab goods filter: NAZV -> its goods name filter;
//   "O_Ozid"    expected returns report: STRIHKOD, NAZV -> its barcode and name fields;
//   "O_Dvig"    goods movement report: STRIHKOD, NAZV -> its barcode and name fields;
//   "O_Pt"      goods popularity report: ART, NAZV -> its article and name fields.
// A reserved item (DOST = 1) is only a concern where the item goes into an order: such an opener wraps its
// receiver in AskReserved, which asks first; "Нет" keeps the list open. The filter and report openers take the
// item without asking.
class TTov : public TListWindow {
    Q_OBJECT
public:
    explicit TTov(QWidget *parent = nullptr);

    // Opens the list as every caller does: a fresh window, the three drop-downs filled and reset (the state on
    // "Доступные для заказа" for "Zakaz"), the pick mode set, the search run, shown modally. Returns the
    // dialog's result.
    static int Execute(QWidget *parent, const QString &fromMod, pick::Receiver receiver = {});
    // The receiver wrapped in the reserved-item question of the order openers.
    static pick::Receiver AskReserved(pick::Receiver receiver);
    // Deletes the item with its photo, extra day prices and documents in one unit, unless an order line names it:
    // then nothing is deleted and the refusal text is returned. Throws DbError.
    static QString DeleteGoods(int kod);
    // Why an item cannot be deleted: the order lines that name it. Empty when none does. Throws DbError.
    static QString UsedRefusal(int kod);

    // State filter indexes of stateCombo, parallel to SL_S.
    enum State { AllStates, Available, Reserved, Rented, Repair, WrittenOff, Sold };

    QStringList SL_K;  // category keys as text, parallel to categoryCombo without its "Все" entry
    QStringList SL_MH; // storage place keys as text, parallel to placeCombo without its "Все" entry
    QStringList SL_S;  // "101", "102", "1" .. "5", parallel to stateCombo

    QComboBox *categoryCombo;    // "Категория"
    QLineEdit *barcodeEdit;      // "Штрих-код"
    QLineEdit *nameEdit;         // "Название"
    QLineEdit *articleEdit;      // "Артикул"
    QComboBox *stateCombo;       // "Состояние"
    QComboBox *placeCombo;       // "Место хранения"
    QPushButton *findButton;     // "Найти"
    DataGrid *goodsGrid;
    DataSetModel *TovModel;
    QPushButton *exportButton;   // "Вывод отчёта"
    QPushButton *historyButton;  // "История заказов"
    QPushButton *calendarButton; // "Календарь занятости"
    QPushButton *labelsButton;   // "Этикетки"
    ScanDetector *scanDetector;  // a scanned STRIHKOD opens its item's card
    ui::ValueLabel *scanStatus;

    // Refills categoryCombo/SL_K (KAT), placeCombo/SL_MH (HRAN) by name and stateCombo/SL_S; all on their first
    // item. Throws DbError.
    void FillFilters();
    // Sets From_Mod and the opener's receiver; shows the pick bar in a pick mode and presets the state.
    void SetPickMode(const QString &fromMod, pick::Receiver receiver) override;
    // The filter fields as DM->OpenTovar takes them: "Все" in category, storage place or state adds no condition.
    TDM::TovarFilter Filter() const;
    // Reopens DM->Tovar with the filters and shows the rows. Throws DbError.
    void Search();

    // Reopens DM->Tovar with the filters as they are now.
    void findGoods();
    // The goods editor for a new item / on the current row (also Enter or a double click in the grid); afterwards
    // the list stands on the saved item, and shows what changed meanwhile when the editor was cancelled.
    void addGoods();
    void editGoods();
    // Deletes the current item with its photo, extra prices and documents after the question, unless an order
    // line refers to it.
    void deleteGoods();
    // The list as shown to a spreadsheet.
    void exportList();
    // The rental history of the current item.
    void showHistory();
    // "Календарь занятости" of the current item.
    void showCalendar();
    // "Этикетки" of the selected items (the current one when one row is selected); see TGoodsLabels.
    void printLabels();
    // The goods editor on the item with the scanned STRIHKOD; an unknown code: the sound and the status line.
    void openScanned(const QString &code);
    // The items (TOV.KOD) of the selected rows in the list's order.
    QVector<int> selectedGoods() const;

private:
    // Runs the goods editor on kod (0: a new item).
    void openEditor(int kod);
};
