#pragma once
#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Услуга": one service of DM->Usl. Opened by the services list for a new service (NewService) or on
// DM->Usl's current row (LoadService). "Принять" writes the row in one transaction, reopens DM->Usl and stands
// on the service.
class TUslRec : public QDialog {
    Q_OBJECT
public:
    explicit TUslRec(QWidget *parent = nullptr);

    bool INS = false;  // opened for a new service
    QStringList SL_K;  // category keys as text, parallel to categoryCombo

    // Throw DbError.
    void NewService();
    void LoadService();
    int Kod() const { return m_kod; }

    QComboBox *categoryCombo;   // "Категория услуг"
    QLineEdit *nameEdit;        // "Название услуги"
    QLineEdit *priceEdit;       // "Цена"
    QPlainTextEdit *noteEdit;   // "Примечание"
    QPushButton *saveButton;    // "Принять"
    QPushButton *cancelButton;  // "Отмена"

    // "Принять".
    void saveService();

private:
    void fillCategories();
    int m_kod = 0;
};
