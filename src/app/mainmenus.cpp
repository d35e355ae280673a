// The main window's menus: their items, the windows they open, the document templates and the rights.
#include "app/main.h"

#include "app/about.h"
#include "admin/backups.h"
#include "admin/osnsved.h"
#include "admin/pis.h"
#include "admin/sett.h"
#include "admin/usr.h"
#include "catalogues/feerules.h"
#include "catalogues/kat.h"
#include "catalogues/katusl.h"
#include "catalogues/klient.h"
#include "catalogues/mesthran.h"
#include "catalogues/tov.h"
#include "catalogues/usl.h"
#include "mail/sendmes.h"
#include "orders/skid.h"
#include "reportwindows/otchdolg.h"
#include "reportwindows/otchdr.h"
#include "reportwindows/otchdvig.h"
#include "reportwindows/otchitog.h"
#include "reportwindows/otchozid.h"
#include "reportwindows/otchpt.h"
#include "reportwindows/otchpu.h"
#include "reportwindows/otchusl.h"
#include "reportwindows/otchzal.h"
#include "ui/desktop.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>

// Builds the menu bar. Each item is registered in MenuItems under its caption, and the report and
// catalogue items are wired up afterwards by looking that caption up. The connects below and
// ApplyRights must therefore use exactly the same strings, including the trailing space in
// "Справочник категорий услуг ". Must run before FormCreate, which fills the two template submenus
// created here.
void TMain::buildMenus()
{
    // Adds the action and records it under its caption. A repeated caption would replace the
    // earlier entry in MenuItems. Connects only when an action is given, and returns the QAction
    // so a caller can add to it, such as a shortcut.
    auto item = [this](QMenu *menu, const QString &caption, std::function<void()> action = {}) {
        QAction *a = menu->addAction(caption);
        MenuItems.insert(caption, a);
        if (action)
            connect(a, &QAction::triggered, this, std::move(action));
        return a;
    };
    QMenu *file = menuBar()->addMenu(QStringLiteral("Файл"));
    item(file, QStringLiteral("Резервная копия"), [this] { backups::makeBackupNow(this); });
    item(file, QStringLiteral("Восстановить из копии"), [this] { backups::restoreFromBackup(this); });
    file->addSeparator();
    // close() closes the main window, which ends the program's main loop.
    item(file, QStringLiteral("Выход"), [this] { close(); })->setShortcut(QKeySequence::Quit);

    // Every item carries its right; the report windows open from their items below.
    QMenu *reports = menuBar()->addMenu(QStringLiteral("Отчёты"));
    // These items get no action here. The loop over reportWindows connects each one by its
    // caption, so every caption there must match one here.
    for (const char *c : {"Итоговый отчёт", "Отчёт о задолженности", "Отчёт об ожидаемых возвратах",
                          "Отчёт о движении товаров", "Отчёт о выполненных услугах", "Отчёт о мат. залоге",
                          "Отчёт о днях рождения", "Отчёт о популярности товаров", "Отчёт о популярности услуг"})
        item(reports, QString::fromUtf8(c));
    // Each report caption is paired with its window's Execute. The int it returns is not used.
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
    // The init-capture copies the function object into the lambda, so the lambda keeps it after
    // reportWindows goes out of scope.
    for (const auto &[caption, open] : reportWindows)
        connect(MenuItems.value(QString::fromUtf8(caption)), &QAction::triggered, this,
                [this, open = open] { open(this); });
    // "Перейти к заказу" of a report: the list stands on the order; when it had to be read with every order, the
    // search fields say so.
    reportwindows::setOrderLocator([self = QPointer<TMain>(this)](int kodZak) {
        return self && self->locateOrder(kodZak);
    });
    reportwindows::setOrderShownHook([self = QPointer<TMain>(this)](bool archived) {
        if (!self)
            return;
        // For an archived order, the box is checked and the search fields are emptied. The search
        // fields then match the list that was read to show it.
        if (archived) {
            self->archivedCheck->setChecked(true);
            for (QLineEdit *e : {self->orderNumberEdit, self->barcodeEdit, self->goodsNameEdit, self->cardEdit,
                                 self->clientEdit})
                e->clear();
        }
        // The orders tab is made current first, so showOrders brings the order into view on the
        // tab the user sees.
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
    // Same scheme as the reports: the items are created here and connected one by one below.
    for (const char *c : {"Справочник основных сведений", "Справочник мест хранения", "Справочник категорий товаров",
                          "Справочник категорий услуг ", "Справочник накопительных скидок", "Правила просрочки",
                          "Справочник клиентов",
                          "Справочник товаров", "Справочник дополнительных услуг", "Справочник шаблонов писем",
                          "Справочник пользователей"})
        item(cat, QString::fromUtf8(c));
    // MenuItems.value yields nullptr for a caption not added above, and the connect then makes no
    // connection.
    connect(MenuItems.value(QStringLiteral("Справочник клиентов")), &QAction::triggered, this,
            [this] { TKlient::Execute(this, pick::Menu); });
    connect(MenuItems.value(QStringLiteral("Справочник мест хранения")), &QAction::triggered, this,
            [this] { TMestHran::Execute(this, pick::Menu); });
    connect(MenuItems.value(QStringLiteral("Справочник категорий товаров")), &QAction::triggered, this,
            [this] { TKat::Execute(this, pick::Menu); });
    connect(MenuItems.value(QStringLiteral("Справочник категорий услуг ")), &QAction::triggered, this,
            [this] { TKatUsl::Execute(this, pick::Menu); });
    // Beyond the enabled state set by ApplyRights, the goods catalogue opens only when
    // Messages::CheckRight accepts the GoodsView right at the moment of the click.
    connect(MenuItems.value(QStringLiteral("Справочник товаров")), &QAction::triggered, this, [this] {
        if (Messages::CheckRight(Session::rights().GoodsView()))
            TTov::Execute(this, pick::Menu);
    });
    connect(MenuItems.value(QStringLiteral("Справочник дополнительных услуг")), &QAction::triggered, this,
            [this] { TUsl::Execute(this, pick::Menu); });
    connect(MenuItems.value(QStringLiteral("Справочник накопительных скидок")), &QAction::triggered, this,
            [this] { TSkid::Execute(this); });
    connect(MenuItems.value(QStringLiteral("Правила просрочки")), &QAction::triggered, this,
            [this] { TFeeRules::Execute(this); });
    connect(MenuItems.value(QStringLiteral("Справочник основных сведений")), &QAction::triggered, this,
            [this] { TOsnSved::Execute(this); });
    connect(MenuItems.value(QStringLiteral("Справочник шаблонов писем")), &QAction::triggered, this,
            [this] { TPis::Execute(this); });
    connect(MenuItems.value(QStringLiteral("Справочник пользователей")), &QAction::triggered, this,
            [this] { TUsr::Execute(this); });
    QMenu *service = menuBar()->addMenu(QStringLiteral("Сервис"));
    // The settings window edits a copy of the eight currency and number words. The index i pairs
    // the same field in own and theirs: rr1 with words.rr1, and so on up to kk4. The callback lets
    // the window switch the network mode while it is open.
    item(service, QStringLiteral("Настройки программы"), [this] {
        // The settings window writes the currency and number words the program uses; they apply at once.
        config::CurrencyWords words;
        QString *own[] = {&rr1, &rr2, &rr3, &rr4, &kk1, &kk2, &kk3, &kk4};
        QString *theirs[] = {&words.rr1, &words.rr2, &words.rr3, &words.rr4,
                             &words.kk1, &words.kk2, &words.kk3, &words.kk4};
        for (int i = 0; i < 8; ++i)
            *theirs[i] = *own[i];
        // The words are copied back only on Accepted, so a cancelled window leaves the program's
        // words unchanged.
        if (TSett::Execute(this, words, VSLang_Str, [this](bool network) { setNetworkMode(network); })
            == QDialog::Accepted)
            for (int i = 0; i < 8; ++i)
                *own[i] = *theirs[i];
    });
    // The two submenus are kept in fields. addTemplateItems fills them later from FormCreate, once
    // the program folder's templates can be listed.
    QMenu *templates = service->addMenu(QStringLiteral("Шаблоны документов"));
    cashTemplatesFolderMenu = templates->addMenu(QStringLiteral("Касса"));
    orderTemplatesMenu = templates->addMenu(QStringLiteral("Заказы"));
    // A fixed template path. openTemplate reports the error if the file is not there.
    item(templates, QStringLiteral("Товарный чек"), [this] { openTemplate(TrueCurrentDir + "Resources/CheckPic.docx"); });
    QMenu *help = menuBar()->addMenu(QStringLiteral("Помощь"));
    // A modal dialog on the stack, destroyed when the lambda returns.
    item(help, QStringLiteral("О программе"), [this] {
        TfmAbout about(Settings.updatePage, this);
        ModalRunner::exec(&about);
    });
}

// Lists the .docx files of Resources/<folder>, sorted by name and including hidden and system
// files, as items that open the file. For the cash folder, each template is also offered in the
// cash list's menu and recorded in m_cashContextEntries. This relies on buildKassaTab having set
// cashTemplatesMenu.
void TMain::addTemplateItems(const QString &folder, QMenu *menu, bool cash)
{
    const QDir dir(TrueCurrentDir + QStringLiteral("Resources/") + folder);
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.docx")}, QDir::Files | QDir::Hidden | QDir::System,
                                                  QDir::Name);
    bool cashOrderAdded = false;
    for (const QFileInfo &fi : files) {
        QString caption = fi.fileName();
        // Only the first ".docx" is removed: "Акт.docx" gives "Акт", and "a.docx.docx" gives
        // "a.docx".
        caption.remove(caption.indexOf(QStringLiteral(".docx")), 5); // the first occurrence of the extension
        // Lock files such as "~$Акт.docx" get no item.
        if (caption.startsWith(QLatin1Char('~')))
            continue; // a word processor's lock file
        const QString path = fi.absoluteFilePath();
        QAction *a = menu->addAction(caption);
        connect(a, &QAction::triggered, this, [this, path] { openTemplate(path); });
        if (!cash)
            continue;
        // Both cash order templates share one "Кассовый ордер" entry. It is added for whichever of
        // the two comes first in name order, while each still has its own item in the folder menu.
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

// Returns a copy, in the order the cash templates were read.
QStringList TMain::CashContextEntries() const
{
    return m_cashContextEntries;
}

// Tells apart a template file that is gone from one with no application to open it. Each case gets
// its own message.
void TMain::openTemplate(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        Messages::Error(QStringLiteral("Не найден файл шаблона\r\n") + path, QStringLiteral("Ошибка"));
        return;
    }
    if (!Desktop::openFile(path))
        Messages::Error(QStringLiteral("Не найдено приложение, которое может открыть документ .docx:\n") + path);
}

// Each caption is paired with the right that governs it. "Правила просрочки" follows SNS. The
// backup, restore and settings items all follow NN. TPRAVA::MenuEnabled turns the right's value
// into the enabled state.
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
        {"Правила просрочки", Session::rights().SNS},
        {"Справочник клиентов", Session::rights().SK},
        {"Справочник товаров", Session::rights().ST},
        {"Справочник дополнительных услуг", Session::rights().SDU},
        {"Справочник шаблонов писем", Session::rights().SSP},
        {"Справочник пользователей", Session::rights().SP},
        {"Настройки программы", Session::rights().NN},
        {"Резервная копия", Session::rights().NN},
        {"Восстановить из копии", Session::rights().NN},
    };
    // A caption with no item in MenuItems is skipped instead of dereferencing nullptr.
    for (const auto &[caption, right] : items)
        if (QAction *a = MenuItems.value(QString::fromUtf8(caption)))
            a->setEnabled(TPRAVA::MenuEnabled(right));
    // The cash tab is hidden rather than removed, so its widget and its filter stay in place for a
    // user allowed to see it.
    tabs->setTabVisible(tabs->indexOf(cashTab), Session::rights().CashTabVisible());
}
