#pragma once
#include "ui/listwindow.h"

class DataGrid;
class DataSetModel;

// "Справочник мест хранения": the storage places on DM->Hran with add, edit and delete (right SMH at level 2).
// Deleting a place commits at once and checks nothing: goods stored there keep its key and show no place name.
class TMestHran : public TListWindow {
    Q_OBJECT
public:
    explicit TMestHran(QWidget *parent = nullptr);

    // From the main menu with fromMod "Menu", from the goods editor's "..." with "TovRec": DM->Hran reopened,
    // shown modally, freed on return. Returns the key of the place the list stood on when it closed (0 for an
    // empty list or when DM->Hran cannot be opened): the goods editor then refills its storage place drop-down
    // and the goods list filter from HRAN and selects that place, one just added included.
    static int Execute(QWidget *parent, const QString &fromMod);

    DataGrid *placesGrid;
    DataSetModel *HranModel;

    // The key of DM->Hran's current row; 0 when it has none.
    static int CurrentKey();

    void addPlace();
    // The editor on the current row (also Enter or a double click on the grid).
    void editPlace();
    void deletePlace();
};
