/*
 * Builds the user editor: three text fields, plus one choice list per right laid out in two
 * columns from LeftRights and RightRights and kept in m_rights by USR column name. NewUser and
 * LoadUser fill the widgets for an insert or an edit. saveUser checks the right to change users
 * and validates the login and password. It then collects each list's position as its column value,
 * hashes a non-empty password, and writes the row through writeRow with the administrator and
 * login checks attached. CheckLastAdministrator is static, so TUsr::DeleteUser uses it as well.
 */
#include "admin/usrrec.h"

#include "core/passwords.h"
#include "core/session.h"
#include "data/dm.h"
#include "ui/dialogparts.h"
#include "ui/messages.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One right: its USR column name and the label shown beside its list.
struct RightRow {
    const char *field;
    const char *label;
};

// Left column: orders, cash and the nine reports; right column: the catalogues and the settings.
const RightRow LeftRights[] = {
    {"ZZ", "Журнал заказов"},
    {"ZK", "Журнал кассы"},
    {"IO", "Итоговый отчёт"},
    {"OZ", "Отчёт о задолженности"},
    {"OOV", "Отчёт об ожидаемых возвратах"},
    {"ODT", "Отчёт о движении товаров"},
    {"OVU", "Отчёт о выполненных услугах"},
    {"OMZ", "Отчёт о мат. залоге"},
    {"ODR", "Отчёт о днях рождения"},
    {"OPT", "Отчёт о популярности товаров"},
    {"OPU", "Отчёт о популярности услуг"},
};
const RightRow RightRights[] = {
    {"SOS", "Справочник основных сведений"},
    {"SMH", "Справочник мест хранения"},
    {"SKT", "Справочник категорий товаров"},
    {"SKU", "Справочник категорий услуг"},
    {"SNS", "Справочник накопительных скидок"},
    {"SK", "Справочник клиентов"},
    {"ST", "Справочник товаров"},
    {"SDU", "Справочник доп. услуг"},
    {"SSP", "Справочник шаблонов писем"},
    {"SP", "Справочник пользователей"},
    {"NN", "Настройки программы"},
};

const QString Forbidden = QStringLiteral("Запрещён");
const QString View = QStringLiteral("Просмотр");
const QString Change = QStringLiteral("Изменение");

} // namespace

// The stored value is the entry's index, so this list fixes what each number means. For "ZZ", 0 is
// "Просмотр". For "IO" and every name starting with 'O', 0 is "Запрещён" and 1 is "Просмотр".
// Every other right has the three entries 0, 1 and 2.
QStringList TUsrRec::RightEntries(const QString &field)
{
    if (field == QLatin1String("ZZ"))
        return {View, Change};
    // "IO" does not start with 'O', so it needs its own test to get the two-entry report list.
    if (field.startsWith(u'O') || field == QLatin1String("IO"))
        return {Forbidden, View};
    return {Forbidden, View, Change};
}

TUsrRec::TUsrRec(QWidget *parent) : RecordEditor(parent)
{
    // Until NewUser or LoadUser runs, a save counts as an insert and therefore demands a password.
    INS = true;
    setWindowTitle(QStringLiteral("Пользователь"));
    fioEdit = ui::lineEdit(100, this);
    loginEdit = ui::lineEdit(15, this);
    passwordEdit = ui::lineEdit(15, this);
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setPlaceholderText(QStringLiteral("не меняется, если оставить пустым"));

    auto *texts = new QFormLayout;
    texts->addRow(ui::label(QStringLiteral("ФИО"), fioEdit, this), fioEdit);
    texts->addRow(ui::label(QStringLiteral("Логин"), loginEdit, this), loginEdit);
    texts->addRow(ui::label(QStringLiteral("Пароль"), passwordEdit, this), passwordEdit);

    QList<QWidget *> order = {fioEdit, loginEdit, passwordEdit};
    // For each table row it makes a list with that right's entries, labels it, registers it in
    // m_rights under the column name and appends it to the tab order. The tab order therefore runs
    // down the left column, then the right.
    auto column = [&](const auto &rows) {
        auto *form = new QFormLayout;
        for (const RightRow &r : rows) {
            const QString field = QString::fromLatin1(r.field);
            auto *combo = new QComboBox(this);
            combo->addItems(RightEntries(field));
            form->addRow(ui::label(QString::fromUtf8(r.label), combo, this), combo);
            m_rights.insert(field, combo);
            order << combo;
        }
        return form;
    };
    auto *rights = new QGroupBox(QStringLiteral("Права доступа"), this);
    auto *columns = new QHBoxLayout(rights);
    columns->addLayout(column(LeftRights));
    columns->addSpacing(16);
    columns->addLayout(column(RightRights));

    QHBoxLayout *bar = makeButtons();
    order << saveButton << cancelButton;

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(texts);
    lay->addWidget(rights);
    lay->addLayout(bar);
    // The dialog takes exactly the size its layout needs and cannot be resized.
    lay->setSizeConstraint(QLayout::SetFixedSize);

    connect(saveButton, &QPushButton::clicked, this, &TUsrRec::saveUser);
    dialogparts::tabChain(this, order);
}

void TUsrRec::NewUser()
{
    INS = true;
    m_kod = 0;
    fioEdit->clear();
    loginEdit->clear();
    passwordEdit->clear();
    // Index 0 is "Просмотр" for "ZZ" and "Запрещён" for every other right.
    for (QComboBox *c : std::as_const(m_rights))
        c->setCurrentIndex(0);
}

void TUsrRec::LoadUser()
{
    INS = false;
    const DataSet &u = DM->Usr;
    m_kod = u.field("KOD").toInt();
    fioEdit->setText(u.field("FIO").toString());
    loginEdit->setText(u.field("LG").toString());
    passwordEdit->clear(); // the stored hash is never shown
    for (auto it = m_rights.begin(); it != m_rights.end(); ++it) {
        // A value outside the list (never written by this editor) shows as the nearest entry.
        const int v = u.field(it.key()).toInt();
        // Example: a stored 5 in a report column with two entries shows index 1, "Просмотр", and a
        // negative value shows index 0.
        it.value()->setCurrentIndex(std::clamp(v, 0, it.value()->count() - 1));
    }
}

void TUsrRec::CheckLastAdministrator(int kod, int newSp)
{
    // An SP of 2 keeps the right, so there is nothing to check; a deletion passes -1 and an edit
    // passes the new SP index.
    if (newSp >= 2)
        return;
    // Every user who may change the users directory, locked for the rest of the unit.
    const auto admins = DM->select(QStringLiteral("select KOD from USR where SP>=2 order by KOD with lock"));
    bool wasAdmin = false;
    int others = 0;
    // Example: the locked rows are users 3 and 7. Taking the right from 7 gives wasAdmin true and
    // others 1, so it passes; had only 7 been listed, others would be 0 and it throws. A kod not
    // among them, such as a new user, never throws.
    for (const auto &r : admins) {
        if (r[0].toInt() == kod)
            wasAdmin = true;
        else
            ++others;
    }
    if (wasAdmin && others == 0)
        throw DbError(newSp < 0 ? QStringLiteral("Нельзя удалить последнего пользователя с правом изменения "
                                                 "справочника пользователей: больше никто не смог бы управлять "
                                                 "пользователями.")
                                : QStringLiteral("Нельзя отнять право изменения справочника пользователей у "
                                                 "последнего пользователя, у которого оно есть: больше никто не "
                                                 "смог бы управлять пользователями."));
}

void TUsrRec::CheckLoginFree(int kod, const QString &login)
{
    // Excluding kod lets an edit keep its own login; the first other holder's FIO goes into the
    // message.
    const QVariant other = DM->scalar(QStringLiteral("select first 1 FIO from USR where LG=:LG and KOD<>:KOD"),
                                      {{"LG", login}, {"KOD", kod}});
    if (!other.isNull())
        throw DbError(QStringLiteral("Логин «%1» уже занят пользователем «%2».").arg(login, other.toString()));
}

void TUsrRec::saveUser()
{
    // Without the users-change right nothing is written and the editor stays open.
    if (!Messages::CheckRight(Session::rights().UsersChange()))
        return;
    const QString bad = QStringLiteral("Введены неверные значения!");
    const QString login = loginEdit->text();
    // A login of spaces counts as empty, but a valid login is stored as typed, untrimmed.
    if (login.trimmed().isEmpty()) {
        Messages::Error(bad + QStringLiteral("\nЛогин не может быть пустым."));
        return;
    }
    const QString password = passwordEdit->text();
    // When editing, an empty password leaves PS out of v, so the stored hash is not touched.
    if (INS && password.isEmpty()) {
        Messages::Error(bad + QStringLiteral("\nЗадайте пароль нового пользователя."));
        return;
    }
    QVariantMap v{{"FIO", fioEdit->text()}, {"LG", login}};
    // Each right goes in under its column name as the list's current index; for example, SP set to
    // "Изменение" writes 2.
    for (auto it = m_rights.begin(); it != m_rights.end(); ++it)
        v.insert(it.key(), it.value()->currentIndex());
    // A hashing failure is shown as its text and nothing is written.
    try {
        if (!password.isEmpty())
            v.insert("PS", passwords::hash(password));
    } catch (const std::exception &e) {
        Messages::Error(QString::fromUtf8(e.what()));
        return;
    }

    recordeditor::Row row{DM->Usr, QStringLiteral("USR"),
                          QStringLiteral("Пользователь удалён на другом рабочем месте. Изменения не сохранены.")};
    // Both hooks capture v, login and this by reference; row is local, so they are used only
    // within this call to writeRow.
    row.checkStored = [&](const QVariantMap &) { CheckLastAdministrator(m_kod, v.value("SP").toInt()); };
    // The key writeRow passes is the one excluded from the login check, so the user's own row
    // never conflicts.
    row.beforeWrite = [&](int kod, QVariantMap &) { CheckLoginFree(kod, login); };
    if (!writeRow(row, v))
        return;
    // After a successful write the typed password does not stay in the field.
    passwordEdit->clear();
    comeBack(DM->Usr);
}
