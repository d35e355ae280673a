#pragma once
#include <QDialog>
#include <functional>

class DataSet;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

// A list of names typed in the grid itself (goods and service categories, letter kinds): the dataset's rows with
// their one editable name column (and the key before it, read-only, where the list shows it), "Добавить",
// "Сохранить", "Удалить" and, where the list has it, "Обновить данные". Every change needs the window's right.
//
// "Добавить" takes the new row's key from the generator at once; the row is written by "Сохранить", which writes
// every added or renamed row in one unit (a failure is reported and nothing of it is written). A row that was
// never saved is forgotten on "Обновить данные" and on closing (its key stays used up). "Удалить" asks and deletes
// the row at once; nothing checks for rows that still refer to it: they keep the key and show no name.
class TNameList : public QDialog {
    Q_OBJECT
public:
    struct Shape {
        QString caption;           // the window's title and the grid's name
        QString nameField;         // the dataset's name column
        QString nameHeading;       // the grid's heading over it (also the name editor's accessible name)
        bool showKey = true;       // a read-only "Код" column before the name
        bool refreshButton = true; // "Обновить данные"
        bool typingNeedsRight = false; // without the right the grid is read-only
        QString saveFailedText;    // put before the database's reason when saving fails
    };
    TNameList(const Shape &shape, DataSet &ds, std::function<bool()> canChange, QWidget *parent = nullptr);

    QTableWidget *namesGrid;
    QPushButton *addButton;               // "Добавить"
    QPushButton *saveButton;              // "Сохранить"
    QPushButton *deleteButton;            // "Удалить"
    QPushButton *refreshButton = nullptr; // "Обновить данные"

    // Reopens the dataset and refills the grid (unsaved rows are dropped). Throws DbError.
    void Reopen();
    // The key of the row the grid stands on when it is stored, else of the row saved last; 0 when neither.
    int CurrentKey() const;
    // Rows added or renamed and not saved yet.
    bool HasPending() const;

    // A new row with its key, its name to be typed.
    void addRow();
    // Writes every added or renamed row.
    void saveRows();
    void deleteRow();
    void refreshList();

private:
    void fillGrid();
    void markRenamed(int row);
    // The key cell of a row carries the key and the row's state.
    QTableWidgetItem *keyCell(int row) const;
    QTableWidgetItem *newRowCells(int row, int kod, const QString &name);
    const Shape m_shape;
    const int m_nameColumn;
    DataSet &m_ds;
    std::function<bool()> m_canChange;
    bool m_loading = false;
    int m_lastSaved = 0;
};
