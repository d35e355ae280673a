#pragma once
#include "ui/listwindow.h"
#include "ui/recordeditor.h"

#include <QDialog>

class DataGrid;
class DataSetModel;
class QLineEdit;
class QPushButton;

// "Справочник накопительных скидок": the discount tiers of DM->Skid (from amount, up to amount, percent) with add,
// edit and delete (right SNS at level 2 for add, delete and for storing in the editor).
class TSkid : public TListWindow {
    Q_OBJECT
public:
    explicit TSkid(QWidget *parent = nullptr);

    // From the main menu: DM->Skid reopened, the list shown modally.
    static void Execute(QWidget *parent);

    DataGrid *tiersGrid;
    DataSetModel *SkidModel;

    void addTier();
    // The editor on the current row (also Enter or a double click on the grid); opening checks no right.
    void editTier();
    void deleteTier();
};

// "Скидка": one tier, new (NewTier) or the current row of DM->Skid (LoadTier). "Принять" checks the right and the
// numbers, writes the row in one unit, reopens DM->Skid on it and closes.
class TSkidRec : public RecordEditor {
    Q_OBJECT
public:
    explicit TSkidRec(QWidget *parent = nullptr);

    void NewTier();
    void LoadTier();

    QLineEdit *fromEdit;       // "С суммы"
    QLineEdit *toEdit;         // "По сумму"
    QLineEdit *percentEdit;    // "Скидка, %"

    // "Принять".
    void saveTier();
};
