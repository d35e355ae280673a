#pragma once
#include "data/dm.h"
#include "ui/pickbar.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;
class DataGrid;
class DataSetModel;

// "Справочник товаров": the goods items on DM->Tovar with the filters, add, edit, delete, export, an item's
// rental history and, when another window asks for an item, the pick bar.
//
// Pick modes (From_Mod), the state the filter starts on and what each opener's receiver takes from the row:
//   "Menu"      main menu: no pick bar, "Все";
//   "Zakaz"     goods line of an order: "Доступные для заказа"; KOD, prices, texts, NALICHCOUNT, deposit, photo;
//   "MainFind"  orders tab goods filter: NAZV -> e3;
//   "O_Ozid"    expected returns report: STRIHKOD -> e1, NAZV -> e2;
//   "O_Dvig"    goods movement report: STRIHKOD -> e1, NAZV -> e2;
//   "O_Pt"      goods popularity report: ART -> e1, NAZV -> e2.
// A reserved item (DOST = 1) is only a concern where the item goes into an order: such an opener wraps its
// receiver in AskReserved, which asks first; "Нет" keeps the list open. The filter and report openers take the
// item without asking.
class TTov : public QDialog {
    Q_OBJECT
public:
    explicit TTov(QWidget *parent = nullptr);

    // Opens the list as every caller does: a fresh window, the three drop-downs filled and reset (the state on
    // "Доступные для заказа" for "Zakaz"), the pick mode set, the search run, shown modally. Returns the
    // dialog's result.
    static int Execute(QWidget *parent, const QString &fromMod, pick::Receiver receiver = {});
    // The receiver wrapped in the reserved-item question of the order openers.
    static pick::Receiver AskReserved(pick::Receiver receiver);

    // State filter indexes of cb2, parallel to SL_S.
    enum State { AllStates, Available, Reserved, Rented, Repair, WrittenOff, Sold };

    QString From_Mod = pick::Menu;
    QStringList SL_K;  // category keys as text, parallel to cb1 without its "Все" entry
    QStringList SL_MH; // storage place keys as text, parallel to cb3 without its "Все" entry
    QStringList SL_S;  // "101", "102", "1" .. "5", parallel to cb2

    QComboBox *cb1;       // "Категория"
    QLineEdit *e1;        // "Штрих-код"
    QLineEdit *e2;        // "Название"
    QLineEdit *e3;        // "Артикул"
    QComboBox *cb2;       // "Состояние"
    QComboBox *cb3;       // "Место хранения"
    QPushButton *BitBtn6; // "Найти"
    QPushButton *BitBtn8; // "Обновить данные"
    DataGrid *dbg1;
    DataSetModel *TovModel;
    QPushButton *BitBtn1; // "Добавить"
    QPushButton *BitBtn2; // "Редактировать"
    QPushButton *BitBtn3; // "Удалить"
    QPushButton *BitBtn5; // "Вывод отчёта"
    QPushButton *b1;      // "История заказов"
    PickBar *p2;
    QPushButton *BitBtn7; // "ВЫБРАТЬ"

    // Refills cb1/SL_K (KAT), cb3/SL_MH (HRAN) by name and cb2/SL_S; all on their first item. Throws DbError.
    void FillFilters();
    // Sets From_Mod and the opener's receiver; shows the pick bar in a pick mode and presets the state.
    void SetPickMode(const QString &fromMod, pick::Receiver receiver);
    // The filter fields as DM->OpenTovar takes them: "Все" in category, storage place or state adds no condition.
    TDM::TovarFilter Filter() const;
    // Reopens DM->Tovar with the filters and shows the rows. Throws DbError.
    void Search();
    // Reloads the grid from DM->Tovar and selects its current row.
    void ShowList();

    void BitBtn6Click();
    void BitBtn8Click();
    void BitBtn1Click();
    void BitBtn2Click();
    void dbg1DblClick() { BitBtn2Click(); }
    void BitBtn3Click();
    void BitBtn5Click();
    void b1Click();
    void BitBtn7Click();

private:
    // After the editor: reopen with the same filters and stand on the saved item.
    void AfterEdit(int kod);
};
