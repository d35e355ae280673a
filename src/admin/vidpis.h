#pragma once
#include <QDialog>

class QPushButton;
class QTableWidget;

// "Виды писем": the kinds of letter templates (VIDPIS), typed in the grid's one column "Вид письма".
// Without SSP "Изменение" the grid is read-only and the three buttons are refused.
//
// "Добавить" adds a row whose key comes from VIDPIS_ID at once; "Сохранить" writes every added or renamed row in
// one unit, and a failure is reported (nothing of it is written). "Удалить" asks and deletes the current kind at
// once; its templates stay, with no kind name. Rows never saved are dropped when the window closes.
class TVidPis : public QDialog {
    Q_OBJECT
public:
    explicit TVidPis(QWidget *parent = nullptr);

    QTableWidget *kindsGrid;    // "Вид письма"
    QPushButton *addButton;     // "Добавить"
    QPushButton *saveButton;    // "Сохранить"
    QPushButton *deleteButton;  // "Удалить"

    // Reopens DM->VidPis and fills the grid. Throws DbError.
    void Reopen();
    bool HasPending() const;

    void addKind();
    void saveKinds();
    void deleteKind();

private:
    void fillGrid();
    bool m_loading = false;
};
