#include "app/main.h"

#include "app/about.h"
#include "app/logpas.h"
#include "admin/osnsved.h"
#include "admin/pis.h"
#include "admin/sett.h"
#include "admin/usr.h"
#include "mail/sendmes.h"
#include "catalogues/kat.h"
#include "catalogues/katusl.h"
#include "catalogues/klient.h"
#include "catalogues/mesthran.h"
#include "catalogues/tov.h"
#include "catalogues/usl.h"
#include "core/clock.h"
#include "core/download.h"
#include "core/updatecheck.h"
#include "core/money.h"
#include "core/numbers.h"
#include "data/dm.h"
#include "data/ordersave.h"
#include "data/schema.h"
#include "data/skidka.h"
#include "orders/infotovusl.h"
#include "orders/kassatab.h"
#include "orders/printzakaz.h"
#include "orders/skid.h"
#include "orders/zakaz.h"
#include "reports/export.h"
#include "ui/listexport.h"
#include "reportwindows/otchdolg.h"
#include "reportwindows/otchdr.h"
#include "reportwindows/otchdvig.h"
#include "reportwindows/otchitog.h"
#include "reportwindows/otchozid.h"
#include "reportwindows/otchpt.h"
#include "reportwindows/otchpu.h"
#include "reportwindows/otchusl.h"
#include "reportwindows/otchzal.h"
#include "ui/backgroundlist.h"
#include "ui/datagrid.h"
#include "ui/datasetmodel.h"
#include "ui/desktop.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

TMain *Main = nullptr;

namespace {
enum OrderCol { cNum, cDat, cKlnt, cTel, cPerOt, cPerDo, cSum, cDolg, cZalDen, cZalSum, cZalDoc, cZalPodr };
}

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

// ---------------------------------------------------------------- menus

void TMain::buildMenus()
{
    auto item = [this](QMenu *menu, const QString &caption, std::function<void()> action = {}) {
        QAction *a = menu->addAction(caption);
        MenuItems.insert(caption, a);
        if (action)
            connect(a, &QAction::triggered, this, std::move(action));
        return a;
    };
    QMenu *file = menuBar()->addMenu(QStringLiteral("Файл"));
    item(file, QStringLiteral("Выход"), [this] { close(); })->setShortcut(QKeySequence::Quit);

    // Every item carries its right; the report windows open from their items below.
    QMenu *reports = menuBar()->addMenu(QStringLiteral("Отчёты"));
    for (const char *c : {"Итоговый отчёт", "Отчёт о задолженности", "Отчёт об ожидаемых возвратах",
                          "Отчёт о движении товаров", "Отчёт о выполненных услугах", "Отчёт о мат. залоге",
                          "Отчёт о днях рождения", "Отчёт о популярности товаров", "Отчёт о популярности услуг"})
        item(reports, QString::fromUtf8(c));
    const QList<QPair<const char *, std::function<int(QWidget *)>>> reportWindows = {
        {"Итоговый отчёт", TOtchItog::Execute},
        {"Отчёт о задолженности", TOtchDolg::Execute},
        {"Отчёт об ожидаемых возвратах", TOtchOzid::Execute},
        {"Отчёт о движении товаров", TOtchDvig::Execute},
        {"Отчёт о выполненных услугах", TOtchUsl::Execute},
        {"Отчёт о мат. залоге", TOtchZal::Execute},
        {"Отчёт о днях рождения", TOtchDr::Execute},
        {"Отчёт о популярности товаров", TOtchPt::Execute},
        {"Отчёт о популярности услуг", TOtchPu::Execute}};
    for (const auto &[caption, open] : reportWindows)
        connect(MenuItems.value(QString::fromUtf8(caption)), &QAction::triggered, this,
                [this, open = open] { open(this); });
    // "Перейти к заказу" of a report: the list stands on the order; when it had to be read with every order, the
    // search fields say so.
    reportwindows::setOrderShownHook([self = QPointer<TMain>(this)](bool archived) {
        if (!self)
            return;
        if (archived) {
            self->archivedCheck->setChecked(true);
            for (QLineEdit *e : {self->orderNumberEdit, self->barcodeEdit, self->goodsNameEdit, self->cardEdit,
                                 self->clientEdit})
                e->clear();
        }
        self->tabs->setCurrentWidget(self->ordersTab);
        self->showOrders();
    });
    // "Отправить письмо" of a report: the letter window with the row's values (the company's come from MDAT).
    reportwindows::setLetterHook([](QWidget *parent, const reportwindows::LetterValues &r) {
        letters::Values v;
        v.ClientName = r.ClientName;
        v.SpisTovar = r.SpisTovar;
        v.ZakazDeb = r.ZakazDeb;
        TSendMes::Execute(parent, v, r.UserMail);
    });
    QMenu *cat = menuBar()->addMenu(QStringLiteral("Справочники"));
    for (const char *c : {"Справочник основных сведений", "Справочник мест хранения", "Справочник категорий товаров",
                          "Справочник категорий услуг ", "Справочник накопительных скидок", "Справочник клиентов",
                          "Справочник товаров", "Справочник дополнительных услуг", "Справочник шаблонов писем",
                          "Справочник пользователей"})
        item(cat, QString::fromUtf8(c));
    connect(MenuItems.value(QStringLiteral("Справочник клиентов")), &QAction::triggered, this,
            [this] { TKlient::Execute(this, pick::Menu); });
    connect(MenuItems.value(QStringLiteral("Справочник мест хранения")), &QAction::triggered, this,
            [this] { TMestHran::Execute(this, pick::Menu); });
    connect(MenuItems.value(QStringLiteral("Справочник категорий товаров")), &QAction::triggered, this,
            [this] { TKat::Execute(this, pick::Menu); });
    connect(MenuItems.value(QStringLiteral("Справочник категорий услуг ")), &QAction::triggered, this,
            [this] { TKatUsl::Execute(this, pick::Menu); });
    connect(MenuItems.value(QStringLiteral("Справочник товаров")), &QAction::triggered, this, [this] {
        if (Messages::CheckRight(Session::rights().GoodsView()))
            TTov::Execute(this, pick::Menu);
    });
    connect(MenuItems.value(QStringLiteral("Справочник дополнительных услуг")), &QAction::triggered, this,
            [this] { TUsl::Execute(this, pick::Menu); });
    connect(MenuItems.value(QStringLiteral("Справочник накопительных скидок")), &QAction::triggered, this,
            [this] { TSkid::Execute(this); });
    connect(MenuItems.value(QStringLiteral("Справочник основных сведений")), &QAction::triggered, this,
            [this] { TOsnSved::Execute(this); });
    connect(MenuItems.value(QStringLiteral("Справочник шаблонов писем")), &QAction::triggered, this,
            [this] { TPis::Execute(this); });
    connect(MenuItems.value(QStringLiteral("Справочник пользователей")), &QAction::triggered, this,
            [this] { TUsr::Execute(this); });
    QMenu *service = menuBar()->addMenu(QStringLiteral("Сервис"));
    item(service, QStringLiteral("Настройки программы"), [this] {
        // The settings window writes the currency and number words the program uses; they apply at once.
        config::CurrencyWords words;
        QString *own[] = {&rr1, &rr2, &rr3, &rr4, &kk1, &kk2, &kk3, &kk4};
        QString *theirs[] = {&words.rr1, &words.rr2, &words.rr3, &words.rr4,
                             &words.kk1, &words.kk2, &words.kk3, &words.kk4};
        for (int i = 0; i < 8; ++i)
            *theirs[i] = *own[i];
        if (TSett::Execute(this, words, VSLang_Str, [this](bool network) { setNetworkMode(network); })
            == QDialog::Accepted)
            for (int i = 0; i < 8; ++i)
                *own[i] = *theirs[i];
    });
    QMenu *templates = service->addMenu(QStringLiteral("Шаблоны документов"));
    cashTemplatesFolderMenu = templates->addMenu(QStringLiteral("Касса"));
    orderTemplatesMenu = templates->addMenu(QStringLiteral("Заказы"));
    item(templates, QStringLiteral("Товарный чек"), [this] { openTemplate(TrueCurrentDir + "Resources/CheckPic.docx"); });
    QMenu *help = menuBar()->addMenu(QStringLiteral("Помощь"));
    item(help, QStringLiteral("О программе"), [this] {
        TfmAbout about(Settings.updatePage, this);
        ModalRunner::exec(&about);
    });
}

void TMain::addTemplateItems(const QString &folder, QMenu *menu, bool cash)
{
    const QDir dir(TrueCurrentDir + QStringLiteral("Resources/") + folder);
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.docx")}, QDir::Files | QDir::Hidden | QDir::System,
                                                  QDir::Name);
    bool cashOrderAdded = false;
    for (const QFileInfo &fi : files) {
        QString caption = fi.fileName();
        caption.remove(caption.indexOf(QStringLiteral(".docx")), 5); // the first occurrence of the extension
        if (caption.startsWith(QLatin1Char('~')))
            continue; // a word processor's lock file
        const QString path = fi.absoluteFilePath();
        QAction *a = menu->addAction(caption);
        connect(a, &QAction::triggered, this, [this, path] { openTemplate(path); });
        if (!cash)
            continue;
        if (caption == QStringLiteral("Приходный кассовый ордер") || caption == QStringLiteral("Расходный кассовый ордер")) {
            if (!cashOrderAdded) {
                cashOrderAdded = true;
                m_cashContextEntries << QStringLiteral("Кассовый ордер");
                cashTemplatesMenu->addAction(QStringLiteral("Кассовый ордер"));
            }
        } else {
            m_cashContextEntries << caption;
            cashTemplatesMenu->addAction(caption);
        }
    }
}

QStringList TMain::CashContextEntries() const
{
    return m_cashContextEntries;
}

void TMain::openTemplate(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        Messages::Error(QStringLiteral("Не найден файл шаблона\r\n") + path, QStringLiteral("Ошибка"));
        return;
    }
    if (!Desktop::openFile(path))
        Messages::Error(QStringLiteral("Не найдено приложение, которое может открыть документ .docx:\n") + path);
}

void TMain::FormCreate()
{
    GOOD = false;
    addTemplateItems(QStringLiteral("Заказы"), orderTemplatesMenu, false);
    addTemplateItems(QStringLiteral("Касса"), cashTemplatesFolderMenu, true);
}

// ---------------------------------------------------------------- tabs

void TMain::buildOrdersTab()
{
    ordersTab = new QWidget;
    tabs->addTab(ordersTab, QStringLiteral("ЗАКАЗЫ"));

    orderNumberEdit = ui::lineEdit(20);
    barcodeEdit = ui::lineEdit(20);
    goodsNameEdit = ui::lineEdit(20);
    cardEdit = ui::lineEdit(20);
    clientEdit = ui::lineEdit(20);
    pickGoodsButton = ui::iconButton(QStringLiteral("Выбрать товар"), QString(), nullptr, QStringLiteral("..."));
    pickClientButton = ui::iconButton(QStringLiteral("Выбрать клиента"), QString(), nullptr, QStringLiteral("..."));
    archivedCheck = new QCheckBox(QStringLiteral("Показать архивные"));
    ui::setAccessible(archivedCheck, archivedCheck->text());
    findButton = ui::iconButton(QStringLiteral("Найти"), QStringLiteral("edit-find"));

    auto *search = new QGridLayout;
    const QList<QPair<QString, QWidget *>> fields = {{QStringLiteral("№ заказа"), orderNumberEdit},
                                                      {QStringLiteral("Шрих-код товара"), barcodeEdit},
                                                      {QStringLiteral("Название товара"), goodsNameEdit},
                                                      {QStringLiteral("Карта клиента"), cardEdit},
                                                      {QStringLiteral("Клиент"), clientEdit}};
    int col = 0;
    for (const auto &[text, w] : fields) {
        search->addWidget(ui::label(text, w), 0, col);
        auto *row = new QHBoxLayout;
        row->setSpacing(2);
        row->addWidget(w);
        if (w == goodsNameEdit)
            row->addWidget(pickGoodsButton);
        if (w == clientEdit)
            row->addWidget(pickClientButton);
        search->addLayout(row, 1, col);
        ++col;
    }
    search->addWidget(archivedCheck, 1, col++);
    search->addWidget(findButton, 1, col++);
    search->setColumnStretch(col, 1);
    // Enter in any search field runs the search.
    for (QLineEdit *e : {orderNumberEdit, barcodeEdit, goodsNameEdit, cardEdit, clientEdit})
        connect(e, &QLineEdit::returnPressed, this, &TMain::findOrders);

    using F = DataSetModel::Format;
    ordersGrid = new DataGrid(DM->ZakazCDS,
                              {{"№", "NUM", 59, F::Integer},
                               {"Дата", "DAT", 88, F::Date},
                               {"Клиент", "KLNTNAME", 227, F::Text},
                               {"Телефон", "KLNTTEL", 123, F::Text},
                               {"Аренда с", "PEROT", 105, F::DateTime},
                               {"Аренда по", "PERDO", 103, F::DateTime},
                               {"Сумма", "SUMITOG", 79, F::Money},
                               {"Долг", "SUMOST", 71, F::Money},
                               {"Ден. залог", "ZALDEN", -1, F::Text},
                               {"Взято", "ZALSUM", 64, F::Money},
                               {"Вещ. залог", "ZALDOC", 64, F::Text},
                               {"Заложен", "ZALDOCPODR", 223, F::Text}},
                              QStringLiteral("Заказы"));
    ZakazModel = ordersGrid->dataModel();
    // Colouring from the values loaded with the list: deposits held, debt, due today, overdue.
    ZakazModel->setCellStyle([](const DataSet &ds, int row, int column, int role) -> QVariant {
        const bool periodCol = column == cPerOt || column == cPerDo;
        const bool overdue = periodCol && ds.value(row, "OVERDUE").toInt() > 0;
        const bool sumCol = column == cSum || column == cDolg;
        const bool debt = sumCol && !money::isZero(ds.value(row, "SUMOST").toDouble());
        if (role == Qt::ForegroundRole) {
            if (overdue || debt)
                return QColor(Qt::white);
            if ((column == cZalDen || column == cZalSum) && ds.value(row, "ZALDEN").toString() == QStringLiteral("Взят"))
                return QColor(Qt::red);
            if ((column == cZalDoc || column == cZalPodr) && ds.value(row, "ZALDOC").toString() == QStringLiteral("Взят"))
                return QColor(Qt::red);
        } else if (role == Qt::BackgroundRole) {
            if (overdue)
                return QColor(Qt::red);
            if (debt)
                return QColor(255, 140, 0);
        } else if (role == Qt::FontRole) {
            if (periodCol && ds.value(row, "DUETODAY").toInt() > 0) {
                QFont f;
                f.setUnderline(true);
                return f;
            }
        }
        return {};
    });
    ordersLoad = new BackgroundList(DM->Zakaz, ordersGrid, this);
    ordersLoad->statements = [] { return DM->ZakazLoadStatements(); };
    ordersLoad->beforeRead = [] { DM->SetZakazClock(); };
    ordersLoad->sideStarts = [](int statement) {
        if (statement == 1)
            DM->BeginOpenLines();
    };
    ordersLoad->sideRows = [this](int statement, const RowBatch &batch) {
        if (statement == 1) {
            DM->AddOpenLines(batch);
        } else if (batch.rowCount() > 0) {
            QVariant stamp[2];
            batch.values(0, stamp);
            m_readStamp = TDM::ListStampOf({stamp[0], stamp[1]});
        }
    };
    connect(ordersLoad, &BackgroundList::loaded, this, [this] {
        DM->KeepOpenLines();
        m_shownStamp = m_readStamp;
        showArchiveAction();
    });
    connect(ordersLoad, &BackgroundList::firstRowsShown, this, &TMain::showArchiveAction);
    // The list of the last read that succeeded stays, and so do the open lines that colour it.
    connect(ordersLoad, &BackgroundList::failed, this, [this](const QString &error) {
        DM->RestoreOpenLines();
        showArchiveAction();
        Messages::Error(error);
    });
    // A stored change of an order reads the list again in the background.
    DM->ZakazReload = [this] { ordersLoad->start(BackgroundList::Mode::Swap); };
    connect(ordersGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TMain::sortOrders);
    connect(ordersGrid->verticalHeader(), &QHeaderView::sectionClicked, this, &TMain::showOrderContents);
    connect(ordersGrid, &DataGrid::openRow, this, &TMain::editOrder);
    connect(ordersGrid, &DataGrid::rowChanged, this, [this] {
        DM->SyncZakazToCDS();
        showArchiveAction();
    });
    ordersGridMenu = new QMenu(ordersGrid);
    connect(ordersGridMenu->addAction(QStringLiteral("Печать")), &QAction::triggered, this, &TMain::printOrder);
    ordersGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ordersGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { ordersGridMenu->popup(ordersGrid->viewport()->mapToGlobal(p)); });

    infoLabel = new QLabel(QStringLiteral("Для просмотра товаров и услуг, нажмите кнопку индикатора слева в виде треугольника"));

    addOrderButton = ui::iconButton(QStringLiteral("Добавить"), QStringLiteral("document-new"));
    editOrderButton = ui::iconButton(QStringLiteral("Редактировать"), QStringLiteral("document-edit"));
    deleteOrderButton = ui::iconButton(QStringLiteral("Удалить"), QStringLiteral("edit-delete"));
    archiveOrderButton = ui::iconButton(QStringLiteral("Убрать в архив"), QStringLiteral("folder"));
    letterButton = ui::iconButton(QStringLiteral("Отправить письмо"), QStringLiteral("mail-send"));
    exportButton = ui::iconButton(QStringLiteral("Вывод отчёта"), QStringLiteral("x-office-spreadsheet"));
    refreshButton = ui::iconButton(QStringLiteral("Обновить данные"), QStringLiteral("view-refresh"));
    autoRefreshCheck = new QCheckBox(QStringLiteral("Автообновление"));
    ui::setAccessible(autoRefreshCheck, autoRefreshCheck->text());
    refreshButton->setVisible(false);
    autoRefreshCheck->setVisible(false);
    auto *bar = new QHBoxLayout;
    for (QToolButton *b :
         {addOrderButton, editOrderButton, deleteOrderButton, archiveOrderButton, letterButton, exportButton}) {
        b->setMinimumSize(40, 32);
        bar->addWidget(b);
    }
    bar->addStretch();
    bar->addWidget(autoRefreshCheck);
    bar->addWidget(refreshButton);

    connect(findButton, &QToolButton::clicked, this, &TMain::findOrders);
    connect(pickGoodsButton, &QToolButton::clicked, this, &TMain::pickGoods);
    connect(pickClientButton, &QToolButton::clicked, this, &TMain::pickClient);
    connect(addOrderButton, &QToolButton::clicked, this, &TMain::addOrder);
    connect(editOrderButton, &QToolButton::clicked, this, &TMain::editOrder);
    connect(deleteOrderButton, &QToolButton::clicked, this, &TMain::deleteOrder);
    connect(archiveOrderButton, &QToolButton::clicked, this, &TMain::toggleOrderArchived);
    connect(exportButton, &QToolButton::clicked, this, &TMain::exportOrders);
    connect(letterButton, &QToolButton::clicked, this, &TMain::sendLetter);
    connect(refreshButton, &QToolButton::clicked, this, &TMain::refreshOrders);
    connect(autoRefreshCheck, &QCheckBox::clicked, this, &TMain::toggleAutoRefresh);

    autoRefreshTimer = new QTimer(this);
    autoRefreshTimer->setInterval(60000);
    connect(autoRefreshTimer, &QTimer::timeout, this, &TMain::autoRefreshTick);

    auto *lay = new QVBoxLayout(ordersTab);
    lay->addLayout(search);
    lay->addWidget(ordersGrid, 1);
    lay->addWidget(infoLabel);
    lay->addLayout(bar);
    setTabOrder(orderNumberEdit, barcodeEdit);
    setTabOrder(barcodeEdit, goodsNameEdit);
    setTabOrder(goodsNameEdit, pickGoodsButton);
    setTabOrder(pickGoodsButton, cardEdit);
    setTabOrder(cardEdit, clientEdit);
    setTabOrder(clientEdit, pickClientButton);
    setTabOrder(pickClientButton, archivedCheck);
    setTabOrder(archivedCheck, findButton);
    setTabOrder(findButton, ordersGrid);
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

    // 7: the one-time update check.
    startUpdateCheck();

    // 9-10: default-administrator probe and login.
    TLogPas login(this);
    LogPas = &login;
    try {
        DM->Nastr.open();
        if (!DM->UsrLogIn(Settings.adminLogin, Settings.adminPassword).isEmpty())
            login.PrefillDefaultAdmin(Settings.adminLogin, Settings.adminPassword);
    } catch (const DbError &e) {
        Messages::Error(e.text());
        LogPas = nullptr;
        return false;
    }
    ModalRunner::exec(&login);
    LogPas = nullptr;
    if (!GOOD)
        return false;

    // 11: rights.
    ApplyRights();

    // 13-14: the orders list and the cash period of the current month.
    const QDate today = Clock::today();
    const QDate first(today.year(), today.month(), 1);
    cashPeriodFrom->setDateTime(QDateTime(first, QTime(0, 0)));
    cashPeriodTo->setDateTime(QDateTime(first.addMonths(1).addDays(-1), QTime(0, 0)));
    DM->SetZakazFilter(TDM::ZakazFilter{});
    ordersLoad->start(BackgroundList::Mode::Stream);
    TDM::KassaFilter kf;
    kf.periodFrom = cashPeriodFrom->dateTime();
    kf.periodTo = cashPeriodTo->dateTime();
    DM->SetKassaFilter(kf);
    kassaTab->readList();
    showArchiveAction();

    // 16-17: currency and number words.
    const config::CurrencyWords w = config::readVSet(TrueCurrentDir + QStringLiteral("VSet"));
    rr1 = w.rr1; rr2 = w.rr2; rr3 = w.rr3; rr4 = w.rr4;
    kk1 = w.kk1; kk2 = w.kk2; kk3 = w.kk3; kk4 = w.kk4;
    VSLang_Str = config::readVSetLang(TrueCurrentDir + QStringLiteral("VSetLang"));
    ordersGrid->setFocus();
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

void TMain::ApplyRights()
{
    const QList<QPair<const char *, int>> items = {
        {"Итоговый отчёт", Session::rights().IO},
        {"Отчёт о задолженности", Session::rights().OZ},
        {"Отчёт об ожидаемых возвратах", Session::rights().OOV},
        {"Отчёт о движении товаров", Session::rights().ODT},
        {"Отчёт о выполненных услугах", Session::rights().OVU},
        {"Отчёт о мат. залоге", Session::rights().OMZ},
        {"Отчёт о днях рождения", Session::rights().ODR},
        {"Отчёт о популярности товаров", Session::rights().OPT},
        {"Отчёт о популярности услуг", Session::rights().OPU},
        {"Справочник основных сведений", Session::rights().SOS},
        {"Справочник мест хранения", Session::rights().SMH},
        {"Справочник категорий товаров", Session::rights().SKT},
        {"Справочник категорий услуг ", Session::rights().SKU},
        {"Справочник накопительных скидок", Session::rights().SNS},
        {"Справочник клиентов", Session::rights().SK},
        {"Справочник товаров", Session::rights().ST},
        {"Справочник дополнительных услуг", Session::rights().SDU},
        {"Справочник шаблонов писем", Session::rights().SSP},
        {"Справочник пользователей", Session::rights().SP},
        {"Настройки программы", Session::rights().NN},
    };
    for (const auto &[caption, right] : items)
        if (QAction *a = MenuItems.value(QString::fromUtf8(caption)))
            a->setEnabled(TPRAVA::MenuEnabled(right));
    tabs->setTabVisible(tabs->indexOf(cashTab), Session::rights().CashTabVisible());
}

// ---------------------------------------------------------------- orders list

void TMain::showOrders()
{
    ordersGrid->showRows();
    showArchiveAction();
}

void TMain::showArchiveAction()
{
    const QVariant arch = DM->ZakazCDS.field(QStringLiteral("ARCH"));
    const bool restore =
        arch.isValid() ? arch.toInt() == 1 : DM->Zakaz.param(QStringLiteral("ARCH2")).toInt() == 1;
    const QString hint = restore ? QStringLiteral("Достать из архива") : QStringLiteral("Убрать в архив");
    archiveOrderButton->setToolTip(hint);
    ui::setAccessible(archiveOrderButton, hint);
    archiveOrderButton->setText(hint);
}

void TMain::findOrders()
{
    TDM::ZakazFilter f;
    const QString num = orderNumberEdit->text().trimmed();
    if (!num.isEmpty()) {
        bool ok = false;
        const int n = num.toInt(&ok);
        if (!ok)
            return; // not an order number: nothing happens
        f.num1 = f.num2 = n;
    }
    f.strihkod = '%' + barcodeEdit->text() + '%';
    f.nazv = '%' + goodsNameEdit->text() + '%';
    f.karta = '%' + cardEdit->text() + '%';
    f.name = '%' + clientEdit->text() + '%';
    if (archivedCheck->isChecked()) {
        f.arch1 = 0;
        f.arch2 = 1;
    }
    DM->SetZakazFilter(f);
    ordersLoad->start(BackgroundList::Mode::Stream);
    showArchiveAction();
}

void TMain::refreshOrders()
{
    ordersLoad->start(BackgroundList::Mode::Swap);
    refreshCash();
}

void TMain::waitForOrders()
{
    ordersLoad->wait();
}

void TMain::toggleAutoRefresh()
{
    if (autoRefreshCheck->isChecked())
        autoRefreshTimer->start();
    else
        autoRefreshTimer->stop();
}

void TMain::autoRefreshTick()
{
    // Only while the operator is on the main window (no editor or dialog over it).
    if (QApplication::activeModalWidget() || QApplication::activeWindow() != this)
        return;
    refreshIfChanged();
}

bool TMain::refreshIfChanged()
{
    if (ordersLoad->reading())
        return false; // the list is being read already
    TDM::ListStamp stamp;
    try {
        stamp = DM->ReadListStamp();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return false;
    }
    if (!stamp.valid() || !(stamp == m_shownStamp)) {
        refreshOrders();
        return true;
    }
    // Nothing written since the list was read: only the colours that depend on the clock may have changed.
    DM->RecomputeZakazFlags();
    ordersGrid->viewport()->update();
    return false;
}

void TMain::setNetworkMode(bool network)
{
    refreshButton->setVisible(network);
    autoRefreshCheck->setVisible(network);
    if (!network) {
        autoRefreshCheck->setChecked(false);
        autoRefreshTimer->stop();
    }
}

void TMain::sortOrders(int column)
{
    if (column < 0 || column >= ZakazModel->columns().size() || DM->ZakazCDS.rowCount() == 0)
        return;
    TDM::SortCustomClientDataSet(DM->ZakazCDS, ZakazModel->columns()[column].field);
    showOrders();
}

void TMain::showOrderContents(int row)
{
    if (row < 0 || DM->ZakazCDS.rowCount() == 0)
        return;
    DM->ZakazCDS.setRecNo(row);
    DM->SyncZakazToCDS();
    try {
        DM->OpenOrderLines(DM->Zakaz.field("KOD").toInt());
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    TfmInfoTovUsl::Execute(this);
}

// "Печать": the print window for the order under the list cursor.
void TMain::printOrder()
{
    if (DM->ZakazCDS.rowCount() == 0 || DM->ZakazCDS.recNo() < 0)
        return;
    TfmPrintZakaz::Execute(this, DM->ZakazCDS.field("KOD").toInt());
}

void TMain::pickGoods()
{
    // The chosen item's name goes into the filter; the search itself is the operator's next step.
    TTov::Execute(this, QStringLiteral("MainFind"), [this](const pick::Row &row) {
        // The whole name, also one longer than the field takes by typing (see pickClient).
        const QString name = row.value(QStringLiteral("NAZV")).toString();
        goodsNameEdit->setMaxLength(std::max(goodsNameEdit->maxLength(), static_cast<int>(name.size())));
        goodsNameEdit->setText(name);
        return true;
    });
}

void TMain::pickClient()
{
    // The chosen client's name goes into the filter; the search itself is the operator's next step.
    TKlient::Execute(this, QStringLiteral("MainFind"), [this](const pick::Row &row) {
        // The whole name, also one longer than the field takes by typing: a cut name would search for
        // other clients as well.
        const QString name = row.value(QStringLiteral("NAME")).toString();
        clientEdit->setMaxLength(std::max(clientEdit->maxLength(), static_cast<int>(name.size())));
        clientEdit->setText(name);
        return true;
    });
}

// ---------------------------------------------------------------- order operations

// The letter window arrives with the letter work.
void TMain::sendLetter()
{
    // The letter is about the order under the cursor: its own goods lines are read first.
    if (DM->ZakazCDS.isEmpty() || DM->ZakazCDS.recNo() < 0)
        return;
    letters::Values v;
    QString email;
    try {
        const int kod = DM->ZakazCDS.field("KOD").toInt();
        DM->OpenOrderLines(kod);
        const auto order = DM->select(QStringLiteral("select k.NAME, z.SUMOST, k.EMAIL from ZAKAZ z "
                                                     "left join KLIENT k on k.KOD=z.KLKOD where z.KOD=:KOD"),
                                      {{QStringLiteral("KOD"), kod}});
        if (order.isEmpty())
            return;
        v.ClientName = order[0][0].toString();
        v.ZakazDeb = numbers::moneyText(order[0][1]) + QLatin1Char(' ') + rr2;
        email = order[0][2].toString();
        const DataSet &lines = DM->ZakTov;
        const QString moment = QStringLiteral("dd.MM.yy hh:mm");
        for (int r = 0; r < lines.rowCount(); ++r)
            v.SpisTovar += lines.value(r, "TOVNAME").toString() + QStringLiteral(" (с ")
                           + lines.value(r, "PEROT").toDateTime().toString(moment) + QStringLiteral(" по ")
                           + lines.value(r, "PERDO").toDateTime().toString(moment) + QStringLiteral(")\n");
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    TSendMes::Execute(this, v, email);
}

void TMain::addOrder()
{
    if (!Messages::CheckRight(Session::rights().OrdersChange()))
        return;
    const int kod = TZakaz::NewOrder(this);
    if (kod == 0)
        return;
    standOnOrder(kod, DM->ZakazCDS.recNo(), true);
    refreshCash();
}

void TMain::editOrder()
{
    if (DM->ZakazCDS.isEmpty())
        return;
    DM->SyncZakazToCDS();
    const int kod = DM->ZakazCDS.field(QStringLiteral("KOD")).toInt();
    const int row = DM->ZakazCDS.recNo();
    // Opening needs no right (saving does); the editor takes the open-order lock and asks when the order is open
    // elsewhere.
    if (!TZakaz::EditOrder(this, kod))
        return;
    standOnOrder(kod, row, true);
    refreshCash();
}

void TMain::deleteOrder()
{
    if (!Messages::CheckRight(Session::rights().OrdersChange()))
        return;
    if (DM->ZakazCDS.isEmpty())
        return;
    DM->SyncZakazToCDS();
    const int kod = DM->ZakazCDS.field(QStringLiteral("KOD")).toInt();
    const int row = DM->ZakazCDS.recNo();
    const QString caption = QStringLiteral("Внимание");
    // Every answer comes before the unit: an order open in another editor, the delete itself, the goods status.
    try {
        if (ordersave::heldElsewhere(kod) && !Messages::Question(ordersave::LockWarningText, caption))
            return;
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    if (!Messages::Question(QStringLiteral("Вы действительно хотите удалить заказ?"), caption))
        return;
    const bool resetGoodsStatus = Messages::Question(
        QStringLiteral("Изменить статус товаров заказа на 'В НАЛИЧИИ'?\r\n\r\nЗарезервированные ранее товары снова "
                       "получат статус 'В РЕЗЕРВЕ'."),
        caption);
    bool deleted = false;
    try {
        ui::BusyCursor busy;
        DM->runUnit([&] {
            const QVariant klKod =
                DM->scalar(QStringLiteral("select KLKOD from ZAKAZ where KOD=:KOD"), {{QStringLiteral("KOD"), kod}});
            ordersave::deleteOrder(kod, resetGoodsStatus);
            // The order's payments no longer count in the client's paid total.
            if (!klKod.isNull())
                skidka::SkidRefresh(klKod.toInt());
        });
        deleted = true;
    } catch (const DbError &e) {
        Messages::Error(e.text());
        if (!e.elsewhere())
            return;
        // Deleted or changed on another workstation: the list shows how things are now.
    }
    standOnOrder(kod, row, !deleted || !DM->ZakazCDS.active());
    refreshCash();
}

void TMain::toggleOrderArchived()
{
    if (!Messages::CheckRight(Session::rights().OrdersChange()))
        return;
    if (DM->ZakazCDS.isEmpty())
        return; // no order to act on
    DM->SyncZakazToCDS();
    const int kod = DM->ZakazCDS.field(QStringLiteral("KOD")).toInt();
    const int row = DM->ZakazCDS.recNo();
    const bool archived = DM->ZakazCDS.field(QStringLiteral("ARCH")).toInt() == 1;
    const QString question = archived ? QStringLiteral("Вы действительно хотите достать заказ из архива?")
                                      : QStringLiteral("Вы действительно хотите убрать заказ в архив?");
    if (!Messages::Question(question, QStringLiteral("Внимание")))
        return;
    bool stored = false;
    try {
        ui::BusyCursor busy;
        ordersave::setArchived(kod, !archived);
        stored = true;
    } catch (const DbError &e) {
        Messages::Error(e.text());
        if (!e.elsewhere())
            return;
    }
    standOnOrder(kod, row, !stored || !DM->ZakazCDS.active());
}

void TMain::refreshCash()
{
    kassaTab->refreshList();
}

void TMain::standOnOrder(int kodZak, int row, bool read)
{
    // A stored change has already started reading the list again (DM->Zakaz's AfterPost and AfterDelete).
    ordersLoad->standOn(kodZak, row);
    if (read && !ordersLoad->reading())
        ordersLoad->start(BackgroundList::Mode::Swap);
}

void TMain::exportOrders()
{
    // The orders as DM->Zakaz holds them, in its query order (newest order date first), whatever column the
    // list on screen is sorted by. The walk reads the rows without moving DM->Zakaz's current row, which the
    // order operations act on. A list whose last read failed is not exported.
    if (!ordersLoad->waitForWholeList(QStringLiteral("Список заказов")))
        return;
    reports::ExportLayout layout;
    layout.title = QStringLiteral("Заказы (с ") + cashPeriodFrom->date().toString(QStringLiteral("dd.MM.yyyy"))
                 + QStringLiteral(" по ") + cashPeriodTo->date().toString(QStringLiteral("dd.MM.yyyy"))
                 + QStringLiteral(")");
    layout.headings = QStringList{"№",     "Дата", "Клиент",     "Телефон", "Аренда с",   "Аренда по",
                                "Сумма", "Долг", "Ден. залог", "Взято",   "Вещ. залог", "Заложен"};
    const DataSet &z = DM->Zakaz;
    const int rows = z.active() ? z.rowCount() : 0;
    int r = 0;
    const auto text = [&](const char *f) { return z.physValue(r, QLatin1String(f)).toString(); };
    // Texts typed by the operator (a name, a phone, a deposit note) stay as typed, even when they look like a
    // number or a date.
    const auto typed = [&](const char *f) { return QLatin1Char('\'') + text(f); };
    const auto moment = [&](const char *f) {
        const QVariant v = z.physValue(r, QLatin1String(f));
        return v.isNull() ? QString() : v.toDateTime().toString(QStringLiteral("dd.MM.yy hh:mm"));
    };
    const auto money = [&](const char *f) { return numbers::moneyText(z.physValue(r, QLatin1String(f))); };
    ui::ExportList(layout, [&](QStringList &out) {
        if (r >= rows)
            return false;
        const QVariant dat = z.physValue(r, QStringLiteral("DAT"));
        out = QStringList{text("NUM"),
                          dat.isNull() ? QString() : dat.toDateTime().toString(QStringLiteral("dd.MM.yyyy")),
                          typed("KLNTNAME"),
                          typed("KLNTTEL"),
                          moment("PEROT"),
                          moment("PERDO"),
                          money("SUMITOG"),
                          money("SUMOST"),
                          text("ZALDEN"),
                          money("ZALSUM"),
                          text("ZALDOC"),
                          typed("ZALDOCPODR")};
        ++r;
        return true;
    });
}
