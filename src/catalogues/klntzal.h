#pragma once
#include <QDialog>

class QTableView;
class DataSetModel;

// "Невозвращённые мат. залоги": the orders of one client whose item deposit is taken and not given back
// (DM->ZakKlntZal). Read-only.
class TKlntZal : public QDialog {
    Q_OBJECT
public:
    explicit TKlntZal(QWidget *parent = nullptr);

    // Reopens DM->ZakKlntZal for the client and shows the window modally. A database error is shown and the
    // window is not opened.
    static void Execute(QWidget *parent, int klKod);

    QTableView *depositsGrid;
    DataSetModel *Model;
};
