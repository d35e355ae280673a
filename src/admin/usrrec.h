#pragma once
#include "ui/recordeditor.h"

#include <QHash>
#include <QStringList>
#include <QVariantMap>

class QComboBox;
class QLineEdit;

// "Пользователь": the user editor over the current row of DM->Usr. The 22 rights are choice lists whose
// position is stored ("Просмотр"/"Изменение" of the orders right store 0/1; the reports offer "Запрещён" and
// "Просмотр"; the catalogues and settings "Запрещён", "Просмотр", "Изменение"). OS is never written.
//
// The password is never shown: the field is masked and starts empty. A new user needs one; left empty when
// editing it keeps the stored password. It is stored as an Argon2id hash. A login must not be empty and must not
// be another user's. The last user allowed to change the users directory (SP "Изменение") cannot lose that right,
// so the shop cannot lock itself out.
class TUsrRec : public RecordEditor {
    Q_OBJECT
public:
    explicit TUsrRec(QWidget *parent = nullptr);

    QLineEdit *fioEdit;      // "ФИО"
    QLineEdit *loginEdit;    // "Логин"
    QLineEdit *passwordEdit; // "Пароль", masked
    // The choice list of a right by its USR column ("ZZ", "SK" ...); nullptr for another name.
    QComboBox *rightCombo(const QString &field) const { return m_rights.value(field); }
    // The entries of a right's list.
    static QStringList RightEntries(const QString &field);

    // "Добавить": empty fields, every list on its first entry.
    void NewUser();
    // "Редактировать": the current row of DM->Usr (the password field stays empty).
    void LoadUser();
    // "Принять": checks SP, the login and the password, writes the row in one unit, reopens DM->Usr on it and
    // closes; a refusal or failure leaves the editor open with a message.
    void saveUser();
    // The key of the row saved last (0 before a save).
    int savedKey() const { return m_kod; }

    // Throws DbError when the users directory would be left without a user whose SP is "Изменение" once the user
    // kod has (newSp) — or, with newSp < 0, once the user is deleted. Call inside a unit: it locks those users'
    // rows, so two workstations cannot each take away one of the last two.
    static void CheckLastAdministrator(int kod, int newSp);
    // Throws DbError when another user than kod has this login.
    static void CheckLoginFree(int kod, const QString &login);

private:
    QHash<QString, QComboBox *> m_rights;
};
