#pragma once
#include "ui/recordeditor.h"

#include <QList>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Шаблон письма": a letter template (a row of PIS) with its kind, subject and text, and the list of
// placeholders the text may hold. "Принять" needs SSP "Изменение".
class TPisRec : public RecordEditor {
    Q_OBJECT
public:
    explicit TPisRec(QWidget *parent = nullptr);

    static constexpr int MaxText = 3000; // PIS.PISMO

    QList<int> SL_K; // the kinds' keys, parallel to kindCombo

    QComboBox *kindCombo;           // "Вид письма": every kind by name
    QLineEdit *subjectEdit;         // "Тема"
    QPlainTextEdit *textEdit;       // "Описание"
    QComboBox *placeholderCombo;    // "Переменные"
    QPushButton *insertPlaceholderButton; // "Добавить"

    // A new template: the first kind chosen, subject and text empty. Throws DbError.
    void NewTemplate();
    // The current row of DM->Pis (its kind chosen, none when the kind is gone). Throws DbError.
    void LoadTemplate();
    // Puts the chosen placeholder in place of the text's selection, or at the caret.
    void insertPlaceholder();
    // "Принять": writes the template in one unit, reopens DM->Pis on it and closes.
    void saveTemplate();

private:
    void fillKinds(); // kindCombo and SL_K from DM->VidPis (reopened)
};
