/*
 * Runs the login dialog. While the operator types, checkAhead reads the candidate users for the
 * login and checks the typed password on a background task, passing m_checked to
 * usrlogin::firstMatch. logIn waits for that task, checks again beside the optional prefetch and,
 * on a match, records the user and rights in Session and updates Main. Only one check runs at a
 * time: typing during a check sets m_aheadAgain, and checkAheadEnded then starts another. The
 * destructor waits so no task outlives the dialog.
 */
#include "app/logpas.h"

#include "app/main.h"
#include "core/session.h"
#include "data/dm.h"
#include "data/usrlogin.h"
#include "ui/messages.h"
#include "ui/widgets.h"
#include "ui/windowmemory.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <future>

TLogPas *LogPas = nullptr;

TLogPas::TLogPas(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Вход в программу"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    loginEdit = ui::lineEdit(15, this);
    loginEdit->setAlignment(Qt::AlignCenter);
    passwordEdit = ui::lineEdit(15, this);
    passwordEdit->setAlignment(Qt::AlignCenter);
    passwordEdit->setEchoMode(QLineEdit::Password);
    // The filter is what empties and masks the field on a click; see eventFilter.
    passwordEdit->installEventFilter(this);

    loginButton = ui::button(QStringLiteral("Вход"), this);
    loginButton->setDefault(true);
    loginButton->setAutoDefault(true);
    cancelButton = ui::button(QStringLiteral("Отмена"), this);

    auto *grid = new QGridLayout;
    grid->addWidget(ui::label(QStringLiteral("Логин"), loginEdit, this), 0, 0);
    grid->addWidget(loginEdit, 0, 1);
    grid->addWidget(ui::label(QStringLiteral("Пароль"), passwordEdit, this), 1, 0);
    grid->addWidget(passwordEdit, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(loginButton);
    buttons->addWidget(cancelButton);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addLayout(buttons);
    lay->setSizeConstraint(QLayout::SetFixedSize);
    loginEdit->setMinimumWidth(200);

    // Any change of the password by the operator masks it.
    connect(passwordEdit, &QLineEdit::textEdited, this, [this] { passwordEdit->setEchoMode(QLineEdit::Password); });
    connect(loginEdit, &QLineEdit::textEdited, this, &TLogPas::checkAhead);
    connect(passwordEdit, &QLineEdit::textEdited, this, &TLogPas::checkAhead);
    connect(loginButton, &QPushButton::clicked, this, &TLogPas::logIn);
    connect(cancelButton, &QPushButton::clicked, this, &TLogPas::cancel);
    setTabOrder(loginEdit, passwordEdit);
    setTabOrder(passwordEdit, loginButton);
    setTabOrder(loginButton, cancelButton);
}

TLogPas::~TLogPas()
{
    // The background task captures this, so the dialog must not be gone while it runs.
    waitForCheckAhead();
}

void TLogPas::waitForCheckAhead()
{
    if (m_ahead.valid())
        m_ahead.wait();
}

void TLogPas::checkAhead()
{
    using namespace std::chrono_literals;
    // wait_for(0s) only polls. A running check is never interrupted; the flag asks for one more
    // check with the newest text once it ends.
    if (m_ahead.valid() && m_ahead.wait_for(0s) != std::future_status::ready) {
        m_aheadAgain = true;
        return;
    }
    m_aheadAgain = false;
    // With no password there is nothing to check.
    if (passwordEdit->text().isEmpty())
        return;
    // Candidates are read again only when the login changed or the last read found none, so typing
    // the password letter by letter reuses one read.
    if (loginEdit->text() != m_aheadLogin || m_aheadUsers.isEmpty()) {
        try {
            m_aheadUsers = usrlogin::candidates(*DM, loginEdit->text());
        } catch (const DbError &) {
            m_aheadUsers.clear(); // "Вход" reads the users again and shows the error
        }
        m_aheadLogin = loginEdit->text();
    }
    if (m_aheadUsers.isEmpty())
        return;
    // The users and the password are copied into the task, so later typing cannot change what it
    // checks. Its result is not kept here; the end is posted back to the dialog's thread as a
    // queued call.
    m_ahead = std::async(std::launch::async, [this, users = m_aheadUsers, password = passwordEdit->text()] {
        usrlogin::firstMatch(users, password, &m_checked);
        QMetaObject::invokeMethod(this, &TLogPas::checkAheadEnded, Qt::QueuedConnection);
    });
}

void TLogPas::checkAheadEnded()
{
    // Another check starts only if the text changed during the last one, and it reads the current
    // fields.
    if (m_aheadAgain)
        checkAhead();
}

void TLogPas::PrefillDefaultAdmin(const QString &login, const QString &password)
{
    // setText does not emit textEdited, so no check ahead starts, and the echo mode is set here
    // explicitly.
    loginEdit->setText(login);
    passwordEdit->setText(password);
    passwordEdit->setEchoMode(QLineEdit::Password);
    loginButton->setFocus();
}

void TLogPas::ProbeDefaultAdmin(const QString &login, const QString &password)
{
    // The fields are filled only when the given pair matches a stored user; a DbError from
    // candidates is not caught and reaches the caller.
    if (!usrlogin::firstMatch(usrlogin::candidates(*DM, login), password, &m_checked).isEmpty())
        PrefillDefaultAdmin(login, password);
}

bool TLogPas::eventFilter(QObject *watched, QEvent *event)
{
    // A click into the password field empties it, masked.
    if (watched == passwordEdit && event->type() == QEvent::MouseButtonPress) {
        passwordEdit->clear();
        passwordEdit->setEchoMode(QLineEdit::Password);
    }
    // The event is passed on, so the click still places the cursor after the field is emptied.
    return QDialog::eventFilter(watched, event);
}

void TLogPas::logIn()
{
    QVariantMap user;
    bool prefetched = false;
    // One check at a time (each holds 64 MB): the one of the password as typed ends first, and what it found is used.
    m_aheadAgain = false;
    waitForCheckAhead();
    try {
        const QVector<QVariantMap> users = usrlogin::candidates(*DM, loginEdit->text());
        if (!users.isEmpty()) {
            // The Argon2id check of the stored hashes costs a fifth of a second of CPU: it runs beside the prefetch.
            std::future<QVariantMap> check =
                std::async(std::launch::async, usrlogin::firstMatch, users, passwordEdit->text(), &m_checked);
            // prefetch runs on this thread while the hashes are checked; discard is called
            // whenever the login then fails, for an error or a wrong password.
            if (prefetch) {
                prefetched = true;
                prefetch();
            }
            // get rethrows any exception from the check, which the catch below shows.
            user = check.get();
        }
    } catch (const std::exception &e) {
        if (prefetched && discard)
            discard();
        // A DbError shows its own text; any other exception shows what() decoded in the local
        // encoding.
        const auto *db = dynamic_cast<const DbError *>(&e);
        Messages::Error(db ? db->text() : QString::fromLocal8Bit(e.what()));
        return;
    }
    // An empty map means no such login or no matching password, and both give the same message.
    if (user.isEmpty()) {
        if (prefetched && discard)
            discard();
        Main->GOOD = false;
        Messages::Warning(QStringLiteral("Неверный логин или пароль!"));
        return;
    }
    Main->GOOD = true;
    Main->setWindowTitle(Main->windowTitle() + QStringLiteral(" (") + user.value("FIO").toString()
                         + QStringLiteral(")"));
    TPRAVA rights;
    // Each right is copied from the user column of the same name; a column that is missing gives
    // 0.
    for (const QString &f : TPRAVA::fieldNames())
        *rights.field(f) = user.value(f).toInt();
    // The session is set before accept closes the dialog.
    Session::logIn({user.value("KOD").toInt(), user.value("FIO").toString(), user.value("LG").toString()}, rights);
    accept();
    // Hidden, the login window is remembered among the windows before login; from now on, this user's windows.
    WindowMemory::setUser(user.value("LG").toString());
}

void TLogPas::cancel()
{
    // GOOD tells Main that no user logged in.
    Main->GOOD = false;
    reject();
}
