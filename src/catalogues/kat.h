#pragma once
#include "ui/namelist.h"

// A category list (goods categories, service categories): the names with their keys shown, and "Обновить данные".
// Every change needs the window's right at level 2; typing is open to all (saving checks the right).
class TKatList : public TNameList {
    Q_OBJECT
public:
    TKatList(const QString &caption, DataSet &ds, std::function<bool()> canChange, QWidget *parent = nullptr);

    QString From_Mod = QStringLiteral("Menu"); // "Menu" or "TovRec" (goods categories from the goods editor)

    QTableWidget *const categoriesGrid; // "Код", "Название"

protected:
    // Opens the window modally on a freshly opened dataset and returns CurrentKey() after it closes; 0 when the
    // dataset cannot be opened (the error is shown).
    static int run(TKatList &w, const QString &fromMod);
};

// "Категории товаров": goods categories (KAT, right SKT).
class TKat : public TKatList {
    Q_OBJECT
public:
    explicit TKat(QWidget *parent = nullptr);
    // From the main menu with fromMod "Menu", from the goods editor's "..." with "TovRec". Returns the key of the
    // category the window stood on when it closed (or the one saved last; 0 for none): the goods editor then
    // refills its category drop-down and the goods list filter from KAT and selects that category.
    static int Execute(QWidget *parent, const QString &fromMod);
};
