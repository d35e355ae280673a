#pragma once
#include "ui/recordeditor.h"

#include <QStringList>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// "Услуга": one service of DM->Usl. Opened by the services list for a new service (NewService) or on
// DM->Usl's current row (LoadService). "Принять" writes the row in one transaction, reopens DM->Usl and stands
// on the service.
class TUslRec : public RecordEditor {
    Q_OBJECT
public:
    explicit TUslRec(QWidget *parent = nullptr);

    QStringList SL_K;  // category keys as text, parallel to categoryCombo

    // Throw DbError.
    void NewService();
    void LoadService();

    QComboBox *categoryCombo;   // "Категория услуг"
    QLineEdit *nameEdit;        // "Название услуги"
    QLineEdit *priceEdit;       // "Цена"
    QPlainTextEdit *noteEdit;   // "Примечание"

    // "Принять".
    void saveService();

private:
    void fillCategories();
};
