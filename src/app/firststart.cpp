/*
 * Finds the data folder the program runs on and makes it ready. openDataFolder resolves it from
 * the command-line folder, the program's folder, the remembered folder and the default. When the
 * folder holds no shop, it makes one without asking, fails when asking is forbidden, or repeats
 * the TFirstStart dialog until a shop is found or made or the operator leaves. The folder is then
 * prepared with the shipped templates. TFirstStart only collects a folder and a choice, checking
 * the path and the server fields before it accepts.
 */
#include "app/firststart.h"

#include "core/datafolder.h"
#include "ui/dialogparts.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFirstStart::TFirstStart(const QString &dataDir, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Вельмора: первый запуск"));
    auto *intro = new QLabel(QStringLiteral("В папке данных ещё нет магазина. Выберите, с чего начать."), this);
    // The path is shown with native separators; dataDir converts it back.
    dataDirEdit = new QLineEdit(QDir::toNativeSeparators(dataDir), this);
    dataDirEdit->setMinimumWidth(420);
    emptyShopButton = new QRadioButton(QStringLiteral("Новый пустой магазин"), this);
    demoShopButton = new QRadioButton(QStringLiteral("Демонстрационный магазин"), this);
    serverButton = new QRadioButton(QStringLiteral("База на сервере"), this);
    auto *kinds = new QButtonGroup(this);
    // The group makes the three buttons exclusive, and its toggle signal drives showServerFields.
    for (QRadioButton *b : {emptyShopButton, demoShopButton, serverButton})
        kinds->addButton(b);
    emptyShopButton->setChecked(true);
    serverHostEdit = new QLineEdit(this);
    serverHostEdit->setPlaceholderText(QStringLiteral("сервер или сервер/порт"));
    serverPathEdit = new QLineEdit(this);
    serverPathEdit->setPlaceholderText(QStringLiteral("путь к базе на сервере"));

    auto *grid = new QGridLayout;
    dialogparts::addField(grid, this, 0, 0, QStringLiteral("Папка данных"), dataDirEdit);
    grid->addWidget(emptyShopButton, 1, 1);
    grid->addWidget(demoShopButton, 2, 1);
    grid->addWidget(serverButton, 3, 1);
    dialogparts::addField(grid, this, 4, 0, QStringLiteral("Сервер"), serverHostEdit);
    dialogparts::addField(grid, this, 5, 0, QStringLiteral("Путь к базе"), serverPathEdit);
    const dialogparts::AcceptRow row = dialogparts::acceptRow(this, QStringLiteral("Начать"));
    startButton = row.save;
    quitButton = row.cancel;
    quitButton->setText(QStringLiteral("Выход"));
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(intro);
    lay->addLayout(grid);
    lay->addLayout(row.row);
    dialogparts::tabChain(this, {dataDirEdit, emptyShopButton, demoShopButton, serverButton, serverHostEdit,
                                 serverPathEdit, startButton, quitButton});

    // buttonToggled fires for both the unchecked and the newly checked button; showServerFields
    // reads the current state, so either call gives the same result.
    connect(kinds, &QButtonGroup::buttonToggled, this, [this] { showServerFields(); });
    connect(startButton, &QPushButton::clicked, this, &TFirstStart::start);
    // Called once here so the server fields start disabled, matching the empty-shop default.
    showServerFields();
    emptyShopButton->setFocus();
}

QString TFirstStart::dataDir() const
{
    // Trimmed and in '/' form; for example, "C:\Shop " becomes "C:/Shop".
    return QDir::fromNativeSeparators(dataDirEdit->text().trimmed());
}

newshop::Choice TFirstStart::choice() const
{
    newshop::Choice c;
    // Host and path are copied whatever the kind; only a server choice needs them.
    c.kind = serverButton->isChecked()     ? newshop::Choice::Kind::Server
             : demoShopButton->isChecked() ? newshop::Choice::Kind::Demo
                                           : newshop::Choice::Kind::Empty;
    c.host = serverHostEdit->text().trimmed();
    c.path = serverPathEdit->text().trimmed();
    return c;
}

void TFirstStart::showServerFields()
{
    serverHostEdit->setEnabled(serverButton->isChecked());
    serverPathEdit->setEnabled(serverButton->isChecked());
}

void TFirstStart::start()
{
    // A relative path such as "shop" is refused, because it would depend on the working directory.
    if (dataDir().isEmpty() || QDir::isRelativePath(dataDir())) {
        Messages::Warning(QStringLiteral("Укажите полный путь к папке данных."));
        dataDirEdit->setFocus();
        return;
    }
    if (serverButton->isChecked() && (serverHostEdit->text().trimmed().isEmpty()
                                      || serverPathEdit->text().trimmed().isEmpty())) {
        Messages::Warning(QStringLiteral("Укажите сервер и путь к базе на сервере."));
        (serverHostEdit->text().trimmed().isEmpty() ? serverHostEdit : serverPathEdit)->setFocus();
        return;
    }
    accept();
}

namespace firststart {
namespace {

// Prepares the folder without templates and then makes the shop under a busy cursor; each failure
// shows its message and returns false.
bool makeShopIn(const QString &dir, const newshop::Choice &choice)
{
    QString error;
    if (!datafolder::prepare(dir, QString(), &error)) {
        Messages::Error(error);
        return false;
    }
    ui::BusyCursor busy;
    if (!newshop::makeShop(dir, choice, &error)) {
        Messages::Error(error);
        return false;
    }
    return true;
}

// Asks until a shop is made or found in the chosen folder; empty when the operator leaves.
QString askForShop(const QString &proposedDir, bool remembersChoice)
{
    QString dir = proposedDir;
    for (;;) {
        // Each round builds a new dialog that proposes the last folder, so a failed creation comes
        // back with the operator's folder kept.
        TFirstStart dialog(dir);
        if (ModalRunner::exec(&dialog) != QDialog::Accepted)
            return {};
        dir = datafolder::normalized(dialog.dataDir());
        // A folder that already holds a shop is taken as it is, and the kind chosen in the window
        // is ignored.
        if (datafolder::holdsShop(dir) || makeShopIn(dir, dialog.choice())) {
            if (remembersChoice)
                datafolder::remember(dir);
            return dir;
        }
    }
}

} // namespace

QString openDataFolder(const Request &request)
{
    const QString programDir = QCoreApplication::applicationDirPath();
    const datafolder::Location location = datafolder::resolve(request.commandLineDir, programDir,
                                                              datafolder::rememberedDir(), datafolder::defaultDir());
    QString dir = location.dir;
    // The user's own folder holds the clients' data: only this user may read it.
    if (location.source == datafolder::Source::Default && !QFileInfo::exists(dir) && QDir().mkpath(dir))
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!datafolder::holdsShop(dir)) {
        // --create-shop comes before mayAsk, so --check with --create-shop makes the shop without
        // a window.
        if (request.shopWithoutAsking) {
            newshop::Choice choice;
            // Only the kind is set; host and path stay empty, since --create-shop accepts only
            // empty or demo.
            choice.kind = *request.shopWithoutAsking;
            if (!makeShopIn(dir, choice))
                return {};
        } else if (!request.mayAsk) {
            Messages::Error(QStringLiteral("В папке данных нет магазина: %1").arg(dir));
            return {};
        } else {
            // A folder named on the command line is used for this start only; one chosen in the window is
            // remembered for this user.
            dir = askForShop(dir, location.source != datafolder::Source::CommandLine);
            if (dir.isEmpty())
                return {};
        }
    }
    QString error;
    // Runs for every folder, including one that already held a shop, this time with the shipped
    // templates.
    if (!datafolder::prepare(dir, datafolder::shippedTemplates(programDir), &error)) {
        Messages::Error(error);
        return {};
    }
    return dir;
}

} // namespace firststart
