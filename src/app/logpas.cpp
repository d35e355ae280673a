#include "app/logpas.h"

#include "app/main.h"
#include "data/dm.h"
#include "ui/messages.h"
#include "ui/widgets.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TLogPas *LogPas = nullptr;

TLogPas::TLogPas(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Вход в программу"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    e1 = ui::lineEdit(15, this);
    e1->setAlignment(Qt::AlignCenter);
    e2 = ui::lineEdit(15, this);
    e2->setAlignment(Qt::AlignCenter);
    e2->setEchoMode(QLineEdit::Password);
    e2->installEventFilter(this);

    BitBtn3 = ui::button(QStringLiteral("Вход"), this);
    BitBtn3->setDefault(true);
    BitBtn3->setAutoDefault(true);
    BitBtn4 = ui::button(QStringLiteral("Отмена"), this);

    auto *grid = new QGridLayout;
    grid->addWidget(ui::label(QStringLiteral("Логин"), e1, this), 0, 0);
    grid->addWidget(e1, 0, 1);
    grid->addWidget(ui::label(QStringLiteral("Пароль"), e2, this), 1, 0);
    grid->addWidget(e2, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn3);
    buttons->addWidget(BitBtn4);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addLayout(buttons);
    lay->setSizeConstraint(QLayout::SetFixedSize);
    e1->setMinimumWidth(200);

    // Any change of the password by the operator masks it.
    connect(e2, &QLineEdit::textEdited, this, [this] { e2->setEchoMode(QLineEdit::Password); });
    connect(BitBtn3, &QPushButton::clicked, this, &TLogPas::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TLogPas::BitBtn4Click);
    setTabOrder(e1, e2);
    setTabOrder(e2, BitBtn3);
    setTabOrder(BitBtn3, BitBtn4);
}

void TLogPas::PrefillDefaultAdmin(const QString &login, const QString &password)
{
    e1->setText(login);
    e2->setText(password);
    e2->setEchoMode(QLineEdit::Password);
    BitBtn3->setFocus();
}

bool TLogPas::eventFilter(QObject *watched, QEvent *event)
{
    // A click into the password field empties it, masked.
    if (watched == e2 && event->type() == QEvent::MouseButtonPress) {
        e2->clear();
        e2->setEchoMode(QLineEdit::Password);
    }
    return QDialog::eventFilter(watched, event);
}

void TLogPas::BitBtn3Click()
{
    QVariantMap user;
    try {
        user = DM->UsrLogIn(e1->text(), e2->text());
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    } catch (const std::exception &e) {
        Messages::Error(QString::fromLocal8Bit(e.what()));
        return;
    }
    if (user.isEmpty()) {
        Main->GOOD = false;
        Messages::Warning(QStringLiteral("Неверный логин или пароль!"));
        return;
    }
    Main->GOOD = true;
    Main->setWindowTitle(Main->windowTitle() + QStringLiteral(" (") + user.value("FIO").toString()
                         + QStringLiteral(")"));
    for (const QString &f : TPRAVA::fieldNames())
        *Main->Prv.field(f) = user.value(f).toInt();
    accept();
}

void TLogPas::BitBtn4Click()
{
    Main->GOOD = false;
    reject();
}
