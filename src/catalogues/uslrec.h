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
    QStringList SL_K;  // category keys as text, parallel to cb1

    // Throw DbError.
    void NewService();
    void LoadService();
    int Kod() const { return m_kod; }

    QComboBox *cb1;       // "Категория услуг"
    QLineEdit *e1;        // "Название услуги"
    QLineEdit *e2;        // "Цена"
    QPlainTextEdit *e3;   // "Примечание"
    QPushButton *BitBtn2; // "Принять"
    QPushButton *BitBtn3; // "Отмена"

    void BitBtn2Click();

private:
    void fillCategories();
    int m_kod = 0;
};
