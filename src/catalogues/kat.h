#pragma once
#include <QDialog>
#include <functional>

class DataSet;
class QPushButton;
class QTableWidget;

// A plain editable category list (goods categories, service categories): a grid of the dataset's rows with the
// one editable column "Название" (and the key beside it, read-only), "Добавить", "Сохранить", "Удалить" and
// "Обновить данные". Every change needs the window's right at level 2.
//
// "Добавить" takes the new row's key from the generator at once and shows it; the row is written by
// "Сохранить", which writes every added or renamed row in one transaction. A row that was never saved is
// forgotten on "Обновить данные" and on closing (its key stays used up). "Удалить" deletes the row and commits
// at once; nothing checks for goods or services that still refer to it: they keep the key and show no name.
class TKatList : public QDialog {
    Q_OBJECT
public:
    TKatList(const QString &caption, DataSet &ds, std::function<bool()> canChange, QWidget *parent = nullptr);

    QString From_Mod = QStringLiteral("Menu"); // "Menu" or "TovRec" (goods categories from the goods editor)

    QTableWidget *categoriesGrid; // "Код", "Название"
    QPushButton *addButton;       // "Добавить"
    QPushButton *saveButton;      // "Сохранить"
    QPushButton *deleteButton;    // "Удалить"
    QPushButton *refreshButton;   // "Обновить данные"

    // Reopens the dataset and refills the grid (unsaved rows are dropped). Throws DbError.
    void Reopen();
    // The key of the row the grid stands on when it is stored, else of the row saved last; 0 when neither.
    int CurrentKey() const;
    // Rows added or renamed and not saved yet.
    bool HasPending() const;

    // A new row with its key, its name to be typed.
    void addCategory();
    // Writes every added or renamed row.
    void saveCategories();
    void deleteCategory();
    void refreshList();

protected:
    // Opens the window modally on a freshly opened dataset and returns CurrentKey() after it closes; 0 when the
    // dataset cannot be opened (the error is shown).
    static int run(TKatList &w, const QString &fromMod);

private:
    void fillGrid();
    void markRenamed(int row);
    DataSet &m_ds;
    std::function<bool()> m_canChange;
    bool m_loading = false;
    int m_lastSaved = 0;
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
