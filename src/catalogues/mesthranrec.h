#pragma once
#include "ui/recordeditor.h"

class QLineEdit;
class QPlainTextEdit;

// "Место хранения": one storage place of DM->Hran, new (NewPlace) or the current row (LoadPlace). "Принять"
// writes it in one transaction, reopens DM->Hran and stands on the place.
class TMestHranRec : public RecordEditor {
    Q_OBJECT
public:
    explicit TMestHranRec(QWidget *parent = nullptr);

    void NewPlace();
    void LoadPlace();

    QLineEdit *nameEdit;        // "Название"
    QPlainTextEdit *noteEdit;   // "Описание"

    // "Принять".
    void savePlace();
};
