// The main window TMain. Its parts live in files of their own: this one builds the window and runs the
// start-up; mainmenus.cpp the menus and the rights on them; orderstab.cpp the orders tab (the list, its search and
// refresh); orderactions.cpp what the orders tab does to an order (add, edit, delete, archive, letter, export).
#include "app/main.h"

#include "admin/backups.h"
#include "app/logpas.h"
#include "core/clock.h"
#include "core/download.h"
#include "core/updatecheck.h"
#include "data/dm.h"
#include "data/schema.h"
#include "orders/kassatab.h"
#include "ui/backgroundlist.h"
#include "ui/datagrid.h"
#include "ui/desktop.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"
#include "ui/windowmemory.h"

#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QUrl>

TMain *Main = nullptr;

TMain::TMain(const QString &trueCurrentDir, QWidget *parent) : QMainWindow(parent)
{
    Main = this;
    TrueCurrentDir = trueCurrentDir;
    if (TrueCurrentDir.isEmpty())
        TrueCurrentDir = QCoreApplication::applicationDirPath();
    if (!TrueCurrentDir.endsWith('/'))
        TrueCurrentDir += '/';
    Session::setProgramDir(TrueCurrentDir);
    setWindowTitle(QStringLiteral("Вельмора"));
    tabs = new QTabWidget(this);
    tabs->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 250px; min-height: 35px; }"));
    setCentralWidget(tabs);
    buildOrdersTab();
    buildKassaTab();
    buildMenus();
}

TMain::~TMain()
{
    if (DM)
        DM->ZakazReload = nullptr;
    if (Main == this)
        Main = nullptr;
}

QString TMain::probel(const QString &text)
{
    return text.isEmpty() ? QStringLiteral(" ") : text;
}

void TMain::FormCreate()
{
    GOOD = false;
    addTemplateItems(QStringLiteral("Заказы"), orderTemplatesMenu, false);
    addTemplateItems(QStringLiteral("Касса"), cashTemplatesFolderMenu, true);
}

void TMain::showAtRememberedPlace()
{
    if (!WindowMemory::isRemembered(this))
        setGeometry(firstPlace(screen()->availableGeometry()));
    show();
}

QRect TMain::firstPlace(const QRect &available)
{
    // The orders grid with every column and some rows; the window's layout adds the rest around it.
    constexpr int firstRows = 15;
    ensurePolished();
    const QHeaderView *columns = ordersGrid->horizontalHeader();
    const int frame = 2 * ordersGrid->frameWidth();
    const QSize gridSize(ordersGrid->verticalHeader()->width() + columns->length() + frame
                             + ordersGrid->verticalScrollBar()->sizeHint().width(),
                         columns->sizeHint().height() + firstRows * ordersGrid->verticalHeader()->defaultSectionSize()
                             + frame);
    // The window's size hint with the grid held at that size; the layouts (and the size hints they keep) are told
    // of the grid's minimum both ways.
    const auto setGridMinimum = [this](const QSize &size) {
        ordersGrid->setMinimumSize(size);
        for (QWidget *w = ordersGrid; w; w = w->parentWidget()) {
            w->updateGeometry();
            if (w->layout())
                w->layout()->invalidate();
        }
    };
    const QSize gridMinimum = ordersGrid->minimumSize();
    setGridMinimum(gridSize);
    const QSize windowSize = sizeHint().boundedTo(available.size());
    setGridMinimum(gridMinimum);
    QRect place(QPoint(), windowSize);
    place.moveCenter(available.center());
    return place;
}

void TMain::buildKassaTab()
{
    kassaTab = new TKassaTab;
    cashTab = kassaTab;
    tabs->addTab(cashTab, QStringLiteral("КАССА"));
    cashPeriodFrom = kassaTab->periodFrom;
    cashPeriodTo = kassaTab->periodTo;
    cashTemplatesMenu = kassaTab->templatesMenu;
    // A cash operation changed an order's remainder: the orders list shows it.
    kassaTab->ordersChanged = [this] { showOrders(); };
}

// ---------------------------------------------------------------- start-up

bool TMain::FormShow()
{
    if (!connectDatabase())
        return false;

    // 7: the one-time update check.
    startUpdateCheck();

    // 9-10: default-administrator probe and login.
    TLogPas login(this);
    LogPas = &login;
    try {
        DM->Nastr.open();
        login.ProbeDefaultAdmin(Settings.adminLogin, Settings.adminPassword);
    } catch (const DbError &e) {
        Messages::Error(e.text());
        LogPas = nullptr;
        return false;
    }
    // 13: the orders list's first page is read while the password is checked (the window stays hidden until the
    // login has passed, and the list depends on nobody's rights); a refused password forgets it. The count and the
    // anchors wait for the check: they would share the cores with it and grow the engine's cache beside its 64 MB.
    bool firstPageRead = false;
    login.prefetch = [this, &firstPageRead] {
        DM->SetZakazFilter(TDM::ZakazFilter{});
        firstPageRead = readFirstOrders();
    };
    login.discard = [this, &firstPageRead] {
        ZakazModel->clear();
        firstPageRead = false;
    };
    ModalRunner::exec(&login);
    LogPas = nullptr;
    if (!GOOD)
        return false;

    // 11: rights.
    ApplyRights();

    // 13-14: the orders list and the cash period of the current month.
    if (firstPageRead) {
        startOrdersBackground(QVariant(), 0);
    } else {
        DM->SetZakazFilter(TDM::ZakazFilter{});
        readOrders(QVariant(), 0);
    }
    const QDate today = Clock::today();
    const QDate first(today.year(), today.month(), 1);
    cashPeriodFrom->setDateTime(QDateTime(first, QTime(0, 0)));
    cashPeriodTo->setDateTime(QDateTime(first.addMonths(1).addDays(-1), QTime(0, 0)));
    TDM::KassaFilter kf;
    kf.periodFrom = cashPeriodFrom->dateTime();
    kf.periodTo = cashPeriodTo->dateTime();
    DM->SetKassaFilter(kf); // the cash tab reads its list when it is first shown
    showArchiveAction();

    // 16-17: currency and number words.
    const config::CurrencyWords w = config::readVSet(TrueCurrentDir + QStringLiteral("VSet"));
    rr1 = w.rr1; rr2 = w.rr2; rr3 = w.rr3; rr4 = w.rr4;
    kk1 = w.kk1; kk2 = w.kk2; kk3 = w.kk3; kk4 = w.kk4;
    VSLang_Str = config::readVSetLang(TrueCurrentDir + QStringLiteral("VSetLang"));
    // The daily backup waits for the list's count and anchors: both read the whole database, and side by side
    // they would slow the first minutes at the counter and hold the engine's memory for both at once.
    whenOrdersSettled([this] { backups::startDailyBackup(this); });
    ordersGrid->setFocus();
    return true;
}

bool TMain::connectDatabase()
{
    // 1-4: configuration files.
    const QString connFile = TrueCurrentDir + QStringLiteral("Connection");
    if (!QFileInfo::exists(connFile)) {
        Messages::Error(QStringLiteral("Не найден файл Connection!"));
        return false;
    }
    config::Connection conn;
    switch (config::readConnection(connFile, &conn)) {
    case config::ConnectionRead::Missing:
        Messages::Error(QStringLiteral("Не удалось прочитать файл Connection: ") + connFile);
        return false;
    case config::ConnectionRead::TooShort:
        Messages::Error(QStringLiteral("Файл Connection повреждён: в нём должно быть шесть строк.\n") + connFile);
        return false;
    case config::ConnectionRead::Ok:
        break;
    }
    const QString dbPath = conn.databasePath(TrueCurrentDir);
    if (conn.isLocal() && !QFileInfo(dbPath).isFile()) {
        Messages::Error(QStringLiteral("Файл базы не найден: ") + dbPath);
        return false;
    }
    Settings = config::AppSettings::load(TrueCurrentDir);

    // 5-6: connect and bring the database up to date.
    try {
        ui::BusyCursor busy;
        DM->Connect(conn.databaseName(TrueCurrentDir), Settings.dbUser, Settings.dbPassword);
        schema::UpgradeSchema(*DM);
        schema::PruneChangeLog(*DM);
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return false;
    } catch (const std::exception &e) {
        Messages::Error(QString::fromLocal8Bit(e.what()));
        return false;
    }
    return true;
}

void TMain::startUpdateCheck()
{
    // No endpoint configured: no request at all, and no marker, so a later configured check still runs once.
    if (Settings.updateEndpoint.isEmpty())
        return;
    const QString marker = TrueCurrentDir + QStringLiteral("chkupd");
    if (QFileInfo::exists(marker))
        return;
    QFile f(marker);
    if (f.open(QIODevice::WriteOnly))
        f.close();
    const QString url = Settings.updateEndpoint + QStringLiteral("?pc_id=") + config::workstationId()
                        + QStringLiteral("&lang=ru");
    DownloadLimits limits;
    limits.caFile = Settings.caFile;
    // Off the window's thread: start-up and the login go on while the server answers (or does not).
    auto *check = new UpdateCheck(this);
    connect(check, &UpdateCheck::finished, this, [this, check](bool, const QString &answer) {
        check->deleteLater();
        if (answer == QLatin1String("update") && !Settings.updatePage.isEmpty())
            Desktop::openUrl(QUrl(Settings.updatePage));
        emit updateCheckFinished();
    });
    check->start(url, true, limits);
}
