#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;

// "Вход в программу": login against USR. A successful login sets Main->GOOD, the rights and the caption.
class TLogPas : public QDialog {
    Q_OBJECT
public:
    explicit TLogPas(QWidget *parent = nullptr);

    QLineEdit *e1;        // "Логин"
    QLineEdit *e2;        // "Пароль"
    QPushButton *BitBtn3; // "Вход"
    QPushButton *BitBtn4; // "Отмена"

    // Fills the fields for the default administrator (the password stays masked).
    void PrefillDefaultAdmin(const QString &login, const QString &password);

    void BitBtn3Click();
    void BitBtn4Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

extern TLogPas *LogPas;
