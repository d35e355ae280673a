#pragma once
#include "data/usrlogin.h"

#include <QDialog>
#include <functional>
#include <future>

class QLineEdit;
class QPushButton;

// "Вход в программу": login against USR. A successful login sets Main->GOOD, the rights and the caption.
class TLogPas : public QDialog {
    Q_OBJECT
public:
    explicit TLogPas(QWidget *parent = nullptr);
    ~TLogPas() override;

    QLineEdit *loginEdit;      // "Логин"
    QLineEdit *passwordEdit;   // "Пароль"
    QPushButton *loginButton;  // "Вход"
    QPushButton *cancelButton; // "Отмена"

    // Fills the fields for the default administrator (the password stays masked).
    void PrefillDefaultAdmin(const QString &login, const QString &password);
    // When a user with this login still has this password (the default administrator's, from the settings), fills
    // the fields with them. The check is kept: "Вход" on the fields as filled does not make it again.
    // Throws DbError.
    void ProbeDefaultAdmin(const QString &login, const QString &password);

    // Checks the login and password against USR; on success fills the session and accepts, otherwise warns
    // and stays open for another try. The password check runs on a thread of its own; meanwhile, when the login
    // names a user, prefetch() runs on this thread. It may read what the main window will show, but show nothing
    // and depend on nobody's rights; when the check fails, discard() undoes it before the refusal is shown.
    void logIn();
    std::function<void()> prefetch, discard;
    // Ends the login without a user: the program is not started.
    void cancel();
    // Until the check started as the password was typed has ended (tests).
    void waitForCheckAhead();
    const usrlogin::CheckedPasswords &checkedPasswords() const { return m_checked; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // As the login or the password is typed, the password typed is checked on a thread of its own (one check at a
    // time; the text typed meanwhile is checked next), so that "Вход" mostly finds its check made.
    void checkAhead();
    void checkAheadEnded();

    usrlogin::CheckedPasswords m_checked;
    std::future<void> m_ahead;
    bool m_aheadAgain = false;
    QString m_aheadLogin;              // the login whose users were read for checking ahead
    QVector<QVariantMap> m_aheadUsers; // its users
};

extern TLogPas *LogPas;
