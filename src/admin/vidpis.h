#pragma once
#include "ui/namelist.h"

// "Виды писем": the kinds of letter templates (VIDPIS), typed in the grid's one column "Вид письма".
// Without SSP "Изменение" the grid is read-only and the three buttons are refused. Deleting a kind leaves its
// templates, with no kind name.
class TVidPis : public TNameList {
    Q_OBJECT
public:
    explicit TVidPis(QWidget *parent = nullptr);

    QTableWidget *const kindsGrid; // "Вид письма"
};
