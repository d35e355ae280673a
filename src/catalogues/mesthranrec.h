#pragma once
#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Место хранения": one storage place of DM->Hran, new (NewPlace) or the current row (LoadPlace). "Принять"
// writes it in one transaction, reopens DM->Hran and stands on the place.
class TMestHranRec : public QDialog {
    Q_OBJECT
public:
    explicit TMestHranRec(QWidget *parent = nullptr);

    bool INS = false; // opened for a new place

    void NewPlace();
    void LoadPlace();
    int Kod() const { return m_kod; }

    QLineEdit *nameEdit;        // "Название"
    QPlainTextEdit *noteEdit;   // "Описание"
    QPushButton *saveButton;    // "Принять"
    QPushButton *cancelButton;  // "Отмена"

    // "Принять".
    void savePlace();

private:
    int m_kod = 0;
};
