#include "orders/zakaz.h"

#include "catalogues/klient.h"
#include "catalogues/tov.h"
#include "catalogues/tovrec.h"
#include "catalogues/usl.h"
#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "data/dberror.h"
#include "data/orderstock.h"
#include "data/skidka.h"
#include "orders/oplata.h"
#include "orders/printzakaz.h"
#include "orders/zaktov.h"
#include "orders/zakusl.h"
#include "ui/listwindow.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <optional>

using rental::TKASSA;
using rental::TTovar;
using rental::TUslug;

namespace {

const QString Attention = QStringLiteral("Внимание");
const QString DateTimeFormat = QStringLiteral("dd.MM.yyyy hh:mm");
const QString NoRoom = QStringLiteral("Превышено максимально допустимое количество позиций");

// The payments grid's sort column is kept as long as the program runs.
int g_sortColumn = 0;

QString stateName(int tip)
{
    static const QStringList names{QStringLiteral("Резерв"), QStringLiteral("Прокат"), QStringLiteral("Возврат"),
                                   QStringLiteral("Продажа")};
    return tip >= 1 && tip <= 4 ? names[tip - 1] : QString();
}

QString kindName(int tip)
{
    static const QStringList names{QStringLiteral("Возврат денежного залога"), QStringLiteral("Оплата заказа"),
                                   QStringLiteral("Приём денежного залога")};
    return tip >= 0 && tip <= 2 ? names[tip] : QString();
}

QString money(double v) { return numbers::formatMoney(v); }

QString discountText(double skidval)
{
    return QStringLiteral("Индивидуальная скидка клиента: ") + QString::number(skidval) + QStringLiteral(" %");
}

QTableWidget *makeGrid(const QStringList &titles, const QString &name, QWidget *parent)
{
    auto *g = new QTableWidget(1, int(titles.size()), parent);
    g->setHorizontalHeaderLabels(titles);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setTabKeyNavigation(false);
    g->horizontalHeader()->setStretchLastSection(true);
    ui::setAccessible(g, name);
    return g;
}

// Rows 0..n-1 of the grid from the entries; an empty grid keeps one empty row.
template <typename Entries, typename Cells>
void fillGrid(QTableWidget *grid, const Entries &entries, Cells cells)
{
    const int keep = grid->currentRow();
    grid->clearContents();
    grid->setRowCount(std::max<int>(1, int(entries.size())));
    for (int r = 0; r < entries.size(); ++r) {
        const QStringList texts = cells(entries[r]);
        for (int c = 0; c < texts.size(); ++c)
            grid->setItem(r, c, new QTableWidgetItem(texts[c]));
    }
    grid->setCurrentCell(std::clamp(keep, 0, grid->rowCount() - 1), 0);
}

QRadioButton *radio(const QString &text, const QString &accessible, QWidget *parent)
{
    auto *r = new QRadioButton(text, parent);
    ui::setAccessible(r, accessible);
    return r;
}

// A stored moment is kept as it was when the field shows the same minute (seconds are not shown).
QDateTime keepStored(const QDateTime &shown, const QDateTime &stored)
{
    if (stored.isValid() && shown.isValid()
        && rental::compose(stored.date(), stored.time()) == shown)
        return stored;
    return shown;
}

int compareCash(const TKASSA &a, const TKASSA &b, int column)
{
    switch (column) {
    case 0: return a.DAT.date() < b.DAT.date() ? -1 : (a.DAT.date() > b.DAT.date() ? 1 : 0);
    case 1: return a.NAZN.compare(b.NAZN);
    case 2: return kindName(a.TIP).compare(kindName(b.TIP));
    case 3: return a.SUMMA < b.SUMMA ? -1 : (a.SUMMA > b.SUMMA ? 1 : 0);
    default: return a.PRIM.compare(b.PRIM);
    }
}

} // namespace

struct TZakaz::Typed {
    int num = 0;
    std::optional<double> total, toPay, deposit;
};

TZakaz::TZakaz(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Заказ"));
    setObjectName(QStringLiteral("Zakaz"));
    auto *top = new QVBoxLayout(this);
    buildHeader(top);
    buildClient(top);
    buildTabs(top);
    buildFooter(top);
    connectSignals();
}

// ---- layout ----

void TZakaz::buildHeader(QVBoxLayout *top)
{
    auto *box = new QGroupBox(this);
    auto *grid = new QGridLayout(box);
    numberEdit = ui::lineEdit(11, box);
    orderDate = new QDateEdit(box);
    orderDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    orderDate->setCalendarPopup(true);
    orderTime = new QTimeEdit(box);
    orderTime->setDisplayFormat(QStringLiteral("hh:mm"));
    grid->addWidget(ui::label(QStringLiteral("№ заказа"), numberEdit, box), 0, 0);
    grid->addWidget(numberEdit, 0, 1);
    grid->addWidget(ui::label(QStringLiteral("Дата"), orderDate, box), 0, 2);
    grid->addWidget(orderDate, 0, 3);
    grid->addWidget(ui::label(QStringLiteral("Время"), orderTime, box), 0, 4);
    grid->addWidget(orderTime, 0, 5);

    auto *operation = new QGroupBox(QStringLiteral("Общая операция"), box);
    auto *ops = new QHBoxLayout(operation);
    reserveRadio = radio(QStringLiteral("Резервирование"), QStringLiteral("Резервирование"), operation);
    hireRadio = radio(QStringLiteral("Прокат"), QStringLiteral("Прокат"), operation);
    returnRadio = radio(QStringLiteral("Возврат из проката"), QStringLiteral("Возврат из проката"), operation);
    saleRadio = radio(QStringLiteral("Продажа"), QStringLiteral("Продажа"), operation);
    for (QRadioButton *r : {reserveRadio, hireRadio, returnRadio, saleRadio})
        ops->addWidget(r);
    archiveCheck = new QCheckBox(QStringLiteral("Архив"), operation);
    ui::setAccessible(archiveCheck, archiveCheck->text());
    archiveCheck->hide();
    ops->addWidget(archiveCheck);
    grid->addWidget(operation, 1, 0, 1, 6);

    auto *period = new QGroupBox(QStringLiteral("Общие сроки аренды"), box);
    auto *pl = new QHBoxLayout(period);
    periodFromDate = new QDateEdit(period);
    periodFromTime = new QTimeEdit(period);
    periodToDate = new QDateEdit(period);
    periodToTime = new QTimeEdit(period);
    for (QDateEdit *d : {periodFromDate, periodToDate})
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    for (QTimeEdit *t : {periodFromTime, periodToTime})
        t->setDisplayFormat(QStringLiteral("hh:mm"));
    ui::setAccessible(periodFromDate, QStringLiteral("Аренда с, дата"));
    ui::setAccessible(periodFromTime, QStringLiteral("Аренда с, время"));
    ui::setAccessible(periodToDate, QStringLiteral("Аренда по, дата"));
    ui::setAccessible(periodToTime, QStringLiteral("Аренда по, время"));
    pl->addWidget(periodFromDate);
    pl->addWidget(periodFromTime);
    pl->addWidget(new QLabel(QStringLiteral("по"), period));
    pl->addWidget(periodToDate);
    pl->addWidget(periodToTime);
    daysSpin = new QSpinBox(period);
    hoursSpin = new QSpinBox(period);
    minutesSpin = new QSpinBox(period);
    const QStringList spinNames{QStringLiteral("Дней"), QStringLiteral("Часов"), QStringLiteral("Минут")};
    int i = 0;
    for (QSpinBox *s : {daysSpin, hoursSpin, minutesSpin}) {
        s->setRange(-999999, 999999);
        pl->addWidget(ui::label(spinNames[i++], s, period));
        pl->addWidget(s);
    }
    applyToAllButton = ui::button(QStringLiteral("Изменить для\nвсех строк"), period);
    ui::setAccessible(applyToAllButton, QStringLiteral("Изменить для всех строк"));
    applyToAllButton->setAutoDefault(false);
    applyToAllButton->hide();
    pl->addWidget(applyToAllButton);
    grid->addWidget(period, 2, 0, 1, 6);
    top->addWidget(box);
}

void TZakaz::buildClient(QVBoxLayout *top)
{
    auto *box = new QGroupBox(QStringLiteral("Информация о клиенте"), this);
    auto *grid = new QGridLayout(box);
    chooseClientButton = ui::button(QStringLiteral("Выбрать клиента"), box);
    grid->addWidget(chooseClientButton, 0, 0);
    cardEdit = ui::lineEdit(100, box);
    nameEdit = ui::lineEdit(100, box);
    addressEdit = ui::lineEdit(100, box);
    phoneEdit = ui::lineEdit(100, box);
    const QStringList labels{QStringLiteral("Код карты"), QStringLiteral("ФИО"), QStringLiteral("Адрес"),
                             QStringLiteral("Телефон")};
    int i = 0;
    for (QLineEdit *e : {cardEdit, nameEdit, addressEdit, phoneEdit}) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::ClickFocus);
        grid->addWidget(ui::label(labels[i], e, box), 1 + i / 2, (i % 2) * 2);
        grid->addWidget(e, 1 + i / 2, (i % 2) * 2 + 1);
        ++i;
    }
    discountLabel = new ui::ValueLabel(QString(), box);
    discountLabel->setText(discountText(0));
    grid->addWidget(discountLabel, 0, 1);
    blacklistLabel = new QLabel(QStringLiteral("Клиент в Чёрном списке!"), box);
    blacklistLabel->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    blacklistLabel->hide();
    grid->addWidget(blacklistLabel, 0, 2);
    clientInfoButton = ui::button(QStringLiteral("Инфо о клиенте"), box);
    grid->addWidget(clientInfoButton, 0, 3);
    for (QPushButton *b : {chooseClientButton, clientInfoButton})
        b->setAutoDefault(false);
    top->addWidget(box);
}

QWidget *TZakaz::gridBox(QTableWidget *grid, QPushButton *add, QPushButton *edit, QPushButton *del)
{
    auto *w = new QWidget(this);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(grid);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {add, edit, del}) {
        b->setParent(w);
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    l->addLayout(buttons);
    grid->installEventFilter(this);
    return w;
}

void TZakaz::buildTabs(QVBoxLayout *top)
{
    tabs = new QTabWidget(this);
    auto *rent = new QWidget(tabs);
    auto *rl = new QVBoxLayout(rent);
    goodsGrid = makeGrid({"Название", "Штрих-Код", "Аренда с", "Аренда по", "Кол-во", "Скидка,%", "Сумма", "Статус"},
                         QStringLiteral("Оборудование в прокате"), rent);
    addGoodsButton = ui::button(QStringLiteral("Добавить"));
    editGoodsButton = ui::button(QStringLiteral("Редактировать"));
    deleteGoodsButton = ui::button(QStringLiteral("Удалить"));
    rl->addWidget(new QLabel(QStringLiteral("Оборудование в прокате"), rent));
    rl->addWidget(gridBox(goodsGrid, addGoodsButton, editGoodsButton, deleteGoodsButton));
    servicesGrid = makeGrid({"Дата", "Название", "Кол-во", "Скидка", "Сумма", "Примечание"},
                            QStringLiteral("Дополнительные услуги"), rent);
    addServiceButton = ui::button(QStringLiteral("Добавить"));
    editServiceButton = ui::button(QStringLiteral("Редактировать"));
    deleteServiceButton = ui::button(QStringLiteral("Удалить"));
    rl->addWidget(new QLabel(QStringLiteral("Дополнительные услуги"), rent));
    rl->addWidget(gridBox(servicesGrid, addServiceButton, editServiceButton, deleteServiceButton));
    tabs->addTab(rent, QStringLiteral("Аренда"));

    auto *pays = new QWidget(tabs);
    auto *pl = new QVBoxLayout(pays);
    paymentsGrid = makeGrid({"Дата", "Назначение", "Статья", "Сумма", "Примечание"}, QStringLiteral("Платежи"), pays);
    addPaymentButton = ui::button(QStringLiteral("Добавить"));
    editPaymentButton = ui::button(QStringLiteral("Редактировать"));
    deletePaymentButton = ui::button(QStringLiteral("Удалить"));
    pl->addWidget(gridBox(paymentsGrid, addPaymentButton, editPaymentButton, deletePaymentButton));
    tabs->addTab(pays, QStringLiteral("Платежи"));
    top->addWidget(tabs, 1);
}

void TZakaz::buildFooter(QVBoxLayout *top)
{
    auto *footer = new QHBoxLayout;
    auto *sums = new QGroupBox(QStringLiteral("Итог оплата"), this);
    auto *sl = new QGridLayout(sums);
    totalEdit = ui::lineEdit(20, sums);
    totalEdit->setReadOnly(true);
    totalEdit->setFocusPolicy(Qt::ClickFocus);
    toPayEdit = ui::lineEdit(10, sums);
    payButton = ui::button(QStringLiteral("Оплата"), sums);
    payButton->setAutoDefault(false);
    sl->addWidget(ui::label(QStringLiteral("Общая сумма:"), totalEdit, sums), 0, 0);
    sl->addWidget(totalEdit, 0, 1);
    sl->addWidget(ui::label(QStringLiteral("Нужно оплатить:"), toPayEdit, sums), 1, 0);
    sl->addWidget(toPayEdit, 1, 1);
    sl->addWidget(payButton, 1, 2);
    footer->addWidget(sums);

    depositGroup = new QGroupBox(QStringLiteral("Залог (рекомендуется: документ + оплата: 1000)"), this);
    auto *dl = new QGridLayout(depositGroup);
    depositSumEdit = ui::lineEdit(10, depositGroup);
    depositTakenRadio = radio(QStringLiteral("Взят"), QStringLiteral("Денежный залог взят"), depositGroup);
    depositReturnedRadio = radio(QStringLiteral("Отдан"), QStringLiteral("Денежный залог отдан"), depositGroup);
    dl->addWidget(ui::label(QStringLiteral("Сумма залога"), depositSumEdit, depositGroup), 0, 0);
    dl->addWidget(depositSumEdit, 0, 1);
    dl->addWidget(depositTakenRadio, 0, 2);
    dl->addWidget(depositReturnedRadio, 0, 3);
    itemDepositEdit = ui::lineEdit(50, depositGroup);
    itemDepositNoteEdit = ui::lineEdit(200, depositGroup);
    ui::setAccessible(itemDepositNoteEdit, QStringLiteral("Вещевой залог, примечание"));
    itemDepositTakenRadio = radio(QStringLiteral("Взят"), QStringLiteral("Вещевой залог взят"), depositGroup);
    itemDepositReturnedRadio = radio(QStringLiteral("Отдан"), QStringLiteral("Вещевой залог отдан"), depositGroup);
    dl->addWidget(ui::label(QStringLiteral("Вещевой залог"), itemDepositEdit, depositGroup), 1, 0);
    dl->addWidget(itemDepositEdit, 1, 1);
    dl->addWidget(itemDepositTakenRadio, 1, 2);
    dl->addWidget(itemDepositReturnedRadio, 1, 3);
    dl->addWidget(itemDepositNoteEdit, 2, 1, 1, 3);
    for (auto pair : {std::pair{depositTakenRadio, depositReturnedRadio},
                      std::pair{itemDepositTakenRadio, itemDepositReturnedRadio}}) {
        auto *group = new QButtonGroup(depositGroup);
        group->addButton(pair.first);
        group->addButton(pair.second);
    }
    footer->addWidget(depositGroup, 1);

    auto *buttons = new QVBoxLayout;
    saveButton = ui::button(QStringLiteral("Принять"), this);
    saveButton->setDefault(true);
    cancelButton = ui::button(QStringLiteral("Отмена"), this);
    cancelButton->setAutoDefault(false);
    buttons->addWidget(saveButton);
    buttons->addWidget(cancelButton);
    buttons->addStretch();
    footer->addLayout(buttons);
    top->addLayout(footer);
}

void TZakaz::connectSignals()
{
    const int tips[] = {1, 2, 3, 4};
    int i = 0;
    for (QRadioButton *r : {reserveRadio, hireRadio, returnRadio, saleRadio}) {
        const int tip = tips[i++];
        connect(r, &QRadioButton::clicked, this, [this, tip] { changeAllStatus(tip); });
    }
    for (QDateEdit *d : {periodFromDate, periodToDate})
        connect(d, &QDateEdit::dateChanged, this, &TZakaz::periodDatesChanged);
    for (QTimeEdit *t : {periodFromTime, periodToTime})
        connect(t, &QTimeEdit::timeChanged, this, &TZakaz::periodDatesChanged);
    for (QSpinBox *s : {daysSpin, hoursSpin, minutesSpin})
        connect(s, &QSpinBox::valueChanged, this, &TZakaz::periodPartsChanged);
    connect(applyToAllButton, &QPushButton::clicked, this, &TZakaz::applyPeriodToAll);
    connect(chooseClientButton, &QPushButton::clicked, this, &TZakaz::chooseClient);
    connect(clientInfoButton, &QPushButton::clicked, this, &TZakaz::showClientInfo);
    connect(addGoodsButton, &QPushButton::clicked, this, &TZakaz::addGoods);
    connect(editGoodsButton, &QPushButton::clicked, this, &TZakaz::editGoods);
    connect(deleteGoodsButton, &QPushButton::clicked, this, &TZakaz::deleteGoods);
    connect(goodsGrid, &QTableWidget::cellDoubleClicked, this, &TZakaz::editGoods);
    goodsGridMenu = new QMenu(goodsGrid);
    connect(goodsGridMenu->addAction(QStringLiteral("Товарный чек")), &QAction::triggered, this,
            &TZakaz::printGoodsReceipt);
    goodsGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(goodsGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { goodsGridMenu->popup(goodsGrid->viewport()->mapToGlobal(p)); });
    connect(addServiceButton, &QPushButton::clicked, this, &TZakaz::addService);
    connect(editServiceButton, &QPushButton::clicked, this, &TZakaz::editService);
    connect(deleteServiceButton, &QPushButton::clicked, this, &TZakaz::deleteService);
    connect(servicesGrid, &QTableWidget::cellDoubleClicked, this, &TZakaz::editService);
    connect(addPaymentButton, &QPushButton::clicked, this, &TZakaz::addPayment);
    connect(editPaymentButton, &QPushButton::clicked, this, &TZakaz::editPayment);
    connect(deletePaymentButton, &QPushButton::clicked, this, &TZakaz::deletePayment);
    connect(paymentsGrid, &QTableWidget::cellDoubleClicked, this, &TZakaz::editPayment);
    connect(paymentsGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TZakaz::sortPayments);
    connect(payButton, &QPushButton::clicked, this, &TZakaz::pay);
    connect(saveButton, &QPushButton::clicked, this, &TZakaz::saveOrder);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Insert and Delete on a grid add and delete; Enter edits the selected entry.
bool TZakaz::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    struct Actions {
        QTableWidget *grid;
        void (TZakaz::*add)();
        void (TZakaz::*edit)();
        void (TZakaz::*del)();
    };
    const Actions all[] = {{goodsGrid, &TZakaz::addGoods, &TZakaz::editGoods, &TZakaz::deleteGoods},
                           {servicesGrid, &TZakaz::addService, &TZakaz::editService, &TZakaz::deleteService},
                           {paymentsGrid, &TZakaz::addPayment, &TZakaz::editPayment, &TZakaz::deletePayment}};
    for (const Actions &a : all) {
        if (watched != a.grid)
            continue;
        if (key == Qt::Key_Insert)
            (this->*a.add)();
        else if (key == Qt::Key_Delete)
            (this->*a.del)();
        else if (key == Qt::Key_Return || key == Qt::Key_Enter)
            (this->*a.edit)();
        else
            break;
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---- opening ----

int TZakaz::NewOrder(QWidget *parent)
{
    TZakaz w(parent);
    try {
        w.OpenNew();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return 0;
    }
    w.run();
    return w.saved() ? w.savedKey() : 0;
}

namespace {
const QString ClearLocksQuestion = QStringLiteral(
    "Программа не может проверить, открыт ли заказ на других рабочих местах на самом деле: у пользователя базы "
    "данных нет прав видеть чужие подключения.\r\nСнять блокировки заказа, оставленные другими рабочими местами? "
    "Отвечайте «Да», только если на них заказ точно закрыт.");

// Takes the open-order lock, asking when another editor holds the order. 0 when the editor must not open.
int takeOpenLock(int kodZak)
{
    try {
        ordersave::OpenLock lock = ordersave::takeLock(kodZak, false);
        if (lock.state == ordersave::OpenLock::State::HeldElsewhere) {
            if (!Messages::Question(ordersave::LockWarningText, Attention))
                return 0;
            // Where the program cannot tell a live workstation's lock from one left behind, an administrator may
            // clear them, so the order stops warning once its workstations are really gone.
            if (lock.unverifiable && Session::rights().UsersChange()
                && Messages::Question(ClearLocksQuestion, Attention, Messages::Buttons::YesNo))
                ordersave::clearLocks(kodZak, 0, *DM);
            lock = ordersave::takeLock(kodZak, true);
        }
        if (lock.state == ordersave::OpenLock::State::OrderGone) {
            Messages::Warning(QStringLiteral("Заказ удалён на другом рабочем месте."));
            return 0;
        }
        return lock.kod;
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return 0;
    }
}

void releaseOpenLock(int lockKod)
{
    try {
        ordersave::releaseLock(lockKod);
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
}
} // namespace

bool TZakaz::EditOrder(QWidget *parent, int kodZak)
{
    const int lockKod = takeOpenLock(kodZak);
    if (lockKod == 0)
        return false;
    bool saved = false;
    {
        TZakaz w(parent);
        try {
            w.OpenOrder(ordersave::load(kodZak));
            w.run();
            saved = w.saved();
        } catch (const DbError &e) {
            Messages::Error(e.text());
        }
    }
    releaseOpenLock(lockKod);
    return saved;
}

void TZakaz::OpenNew()
{
    order = ordersave::newOrder();
    INS = true;
    KZ = 0;
    CalcNow = false;
    Loaded = false;
    returnRadio->setEnabled(false);
    showHeader();
    showGoods();
    showServices();
    showPayments();
}

void TZakaz::OpenOrder(const ordersave::EditedOrder &loaded)
{
    order = loaded;
    INS = false;
    KZ = order.header.KOD;
    m_storedDeposit = order.header.ZALDENSOST;
    CalcNow = true;
    returnRadio->setEnabled(true);
    archiveCheck->setVisible(order.header.ARCH == 1);
    showHeader();
    showClient();
    totalEdit->setText(money(order.header.SUMITOG));
    toPayEdit->setText(money(order.header.SUMOST));
    showDeposits();
    showGoods();
    showServices();
    showPayments();
    CalcNow = false;
}

int TZakaz::run()
{
    Loaded = true;
    const int reset[5] = {1, 0, 0, 0, 0};
    std::copy(std::begin(reset), std::end(reset), m_sortFlags);
    SortRefresh();
    return ModalRunner::exec(this);
}

void TZakaz::showHeader()
{
    const ordersave::Header &h = order.header;
    numberEdit->setText(QString::number(h.NUM));
    orderDate->setDate(h.DAT.date());
    orderTime->setTime(h.DAT.time());
    QRadioButton *ops[] = {reserveRadio, hireRadio, returnRadio, saleRadio};
    if (h.TIP >= 1 && h.TIP <= 4)
        ops[h.TIP - 1]->setChecked(true);
    archiveCheck->setChecked(h.ARCH == 1);
    setPeriodQuietly(h.PEROT, h.PERDO);
}

void TZakaz::showClient()
{
    const ordersave::Client &c = order.client;
    cardEdit->setText(c.KARTA);
    nameEdit->setText(c.NAME);
    addressEdit->setText(c.ADR);
    phoneEdit->setText(c.MOBTEL);
    discountLabel->setText(discountText(c.SKIDVAL));
    blacklistLabel->setVisible(c.BLACKLIST != 0);
}

void TZakaz::showDeposits()
{
    const ordersave::Header &h = order.header;
    depositTakenRadio->setChecked(h.ZALDENSOST == 1);
    depositReturnedRadio->setChecked(h.ZALDENSOST == 2);
    depositSumEdit->setText(numbers::moneyText(h.ZALSUM));
    itemDepositTakenRadio->setChecked(h.ZALDOCSOST == 1);
    itemDepositReturnedRadio->setChecked(h.ZALDOCSOST == 2);
    itemDepositEdit->setText(h.ZAL);
    itemDepositNoteEdit->setText(h.ZALPRIM);
}

void TZakaz::showGoods()
{
    fillGrid(goodsGrid, order.order.goods, [this](const TTovar &l) {
        const ordersave::GoodsText t = order.goods.value(l.KODTOV);
        return QStringList{t.NAZV, t.STRIHKOD, l.PEROT.toString(DateTimeFormat), l.PERDO.toString(DateTimeFormat),
                           QString::number(l.ZAKCOUNT), QString::number(l.SKID), money(l.SUMITOG),
                           stateName(l.TIP)};
    });
}

void TZakaz::showServices()
{
    fillGrid(servicesGrid, order.order.services, [this](const TUslug &u) {
        return QStringList{u.DAT.toString(DateTimeFormat), order.services.value(u.KODUSL), QString::number(u.KOL),
                           QString::number(u.SKID), money(u.SUMITOG), u.PRIM};
    });
}

void TZakaz::showPayments()
{
    fillGrid(paymentsGrid, order.order.cash, [](const TKASSA &k) {
        return QStringList{k.DAT.toString(QStringLiteral("dd.MM.yyyy")), k.NAZN, kindName(k.TIP), money(k.SUMMA),
                           k.PRIM};
    });
}

void TZakaz::printGoodsReceipt()
{
    const int row = goodsGrid->currentRow();
    if (row < 0 || row >= int(order.order.goods.size()))
        return;
    const TTovar &l = order.order.goods[row];
    const ordersave::GoodsText t = order.goods.value(l.KODTOV);
    TfmPrintZakaz::PrintGoodsReceipt({orderDate->date(), nameEdit->text(), t.NAZV, t.STRIHKOD, l.ZAKCOUNT, l.SUMITOG},
                                     l.TIP);
}

// ---- header period ----

QDateTime TZakaz::periodStart() const { return rental::compose(periodFromDate->date(), periodFromTime->time()); }
QDateTime TZakaz::periodEnd() const { return rental::compose(periodToDate->date(), periodToTime->time()); }

void TZakaz::setPeriodQuietly(const QDateTime &from, const QDateTime &to)
{
    m_quiet = true;
    periodFromDate->setDate(from.date());
    periodFromTime->setTime(QTime(from.time().hour(), from.time().minute()));
    periodToDate->setDate(to.date());
    periodToTime->setTime(QTime(to.time().hour(), to.time().minute()));
    const rental::Period p = rental::PeriodParts(periodStart(), periodEnd());
    daysSpin->setValue(p.days);
    hoursSpin->setValue(p.hours);
    minutesSpin->setValue(p.minutes);
    m_quiet = false;
}

void TZakaz::periodDatesChanged()
{
    if (m_quiet)
        return;
    setPeriodQuietly(periodStart(), periodEnd());
    if (!CalcNow)
        applyToAllButton->show();
}

void TZakaz::periodPartsChanged()
{
    if (m_quiet)
        return;
    const QDateTime start = periodStart();
    m_quiet = true;
    if (start.isValid()) {
        const QDateTime end = rental::periodEnd(start, daysSpin->value(), hoursSpin->value(), minutesSpin->value());
        periodToDate->setDate(end.date());
        periodToTime->setTime(QTime(end.time().hour(), end.time().minute()));
    } else {
        periodToDate->setDate(periodFromDate->date());
        periodToTime->setTime(periodFromTime->time());
    }
    m_quiet = false;
    if (!CalcNow)
        applyToAllButton->show();
}

// ---- totals and sorting ----

void TZakaz::CalcSum()
{
    const rental::Totals t = rental::CalcSum(order.order, order.items, Clock::now());
    CalcNow = true;
    setPeriodQuietly(t.periodStart, t.periodEnd);
    CalcNow = false;
    depositGroup->setTitle(t.depositCaption);
    totalEdit->setText(t.SUMITOG <= 0 ? QStringLiteral("0") : money(t.SUMITOG));
    toPayEdit->setText(money(t.SUMOST));
    refreshClientDiscount();
}

void TZakaz::refreshClientDiscount()
{
    // The client's accumulated discount follows what they have paid: written now, shown when the client is read
    // again.
    if (order.KLNT.Kod <= 0)
        return;
    try {
        skidka::SkidRefresh(order.KLNT.Kod);
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
}

void TZakaz::sortPayments(int column)
{
    if (column < 0 || column > 4)
        return;
    g_sortColumn = column;
    m_sortFlags[column] = 1 - m_sortFlags[column];
    SortRefresh();
}

void TZakaz::SortRefresh()
{
    QVector<TKASSA> &c = order.order.cash;
    const int column = g_sortColumn;
    const bool descending = m_sortFlags[column] == 1;
    auto outOfOrder = [&](const TKASSA &a, const TKASSA &b) {
        const int cmp = compareCash(a, b, column);
        return descending ? cmp < 0 : cmp > 0;
    };
    if (column == 0 || column == 3) {
        for (int i = 0; i < c.size(); ++i)
            for (int j = i + 1; j < c.size(); ++j)
                if (outOfOrder(c[i], c[j]))
                    std::swap(c[i], c[j]);
    } else {
        for (bool swapped = true; swapped;) {
            swapped = false;
            for (int i = 0; i + 1 < c.size(); ++i)
                if (outOfOrder(c[i], c[i + 1])) {
                    std::swap(c[i], c[i + 1]);
                    swapped = true;
                }
        }
    }
    showPayments();
}

// ---- client ----

void TZakaz::chooseClient()
{
    TKlient::Execute(this, QStringLiteral("Zakaz"), [this](const pick::Row &row) { return takeClient(row); });
}

bool TZakaz::takeClient(const pick::Row &row)
{
    order.KLNT.Kod = row.value(QStringLiteral("KOD")).toInt();
    order.KLNT.Skidka = row.value(QStringLiteral("SKIDVAL")).toDouble();
    order.client = {row.value(QStringLiteral("KARTA")).toString(), row.value(QStringLiteral("NAME")).toString(),
                    row.value(QStringLiteral("ADR")).toString(), row.value(QStringLiteral("MOBTEL")).toString(),
                    order.KLNT.Skidka, row.value(QStringLiteral("BLACKLIST")).toInt()};
    showClient();
    return true;
}

void TZakaz::showClientInfo()
{
    if (!Messages::CheckRight(Session::rights().SK != 0))
        return;
    if (order.KLNT.Kod > 0)
        TKlient::EditClient(this, order.KLNT.Kod);
}

// ---- lines ----

bool TZakaz::needClient(const QString &message) const
{
    if (!nameEdit->text().isEmpty())
        return true;
    Messages::Warning(message);
    return false;
}

bool TZakaz::roomFor(int count) const
{
    if (count < rental::MaxEntries)
        return true;
    Messages::Warning(NoRoom);
    return false;
}

int TZakaz::currentRow(QTableWidget *grid, int count) const
{
    if (count == 0)
        return -1;
    return std::clamp(grid->currentRow(), 0, count - 1);
}

int TZakaz::generalOperation() const
{
    if (reserveRadio->isChecked())
        return 1;
    if (returnRadio->isChecked())
        return 3;
    if (saleRadio->isChecked())
        return 4;
    return 2;
}

// The prices and deposit advice of an item not read yet. False (with the message) when it cannot be read.
bool TZakaz::knowItem(int kodTov)
{
    if (order.items.contains(kodTov))
        return true;
    try {
        order.items.insert(orderstock::readItems({kodTov}));
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    return order.items.contains(kodTov);
}

bool TZakaz::editGoodsLine(TTovar &line, bool newLine, int index)
{
    TZakTov::Context ctx;
    ctx.orderKey = order.header.KOD;
    ctx.otherLines = order.order.goods;
    if (index >= 0)
        ctx.otherLines.removeAt(index);
    ctx.generalOperation = generalOperation();
    ctx.periodFrom = periodStart();
    ctx.periodTo = periodEnd();
    ctx.clientDiscount = order.KLNT.Skidka;
    ctx.newLine = newLine;
    ctx.pickGoods = [](QWidget *p, pick::Receiver r) { return TTov::Execute(p, "Zakaz", TTov::AskReserved(r)); };
    ctx.showGoods = [](QWidget *p, int kod) { TTovRec::Execute(p, kod); };
    TZakTov::ItemTexts texts;
    if (!TZakTov::Edit(this, line, ctx, &texts))
        return false;
    order.goods.insert(line.KODTOV, {texts.NAZV, texts.STRIHKOD, order.goods.value(line.KODTOV).CENP});
    knowItem(line.KODTOV);
    return true;
}

void TZakaz::addGoods()
{
    if (!needClient(QStringLiteral("Сначала выберите клиента")) || !roomFor(int(order.order.goods.size())))
        return;
    TTovar line;
    if (!editGoodsLine(line, true, -1))
        return;
    order.order.goods.append(line);
    showGoods();
    goodsGrid->setCurrentCell(int(order.order.goods.size()) - 1, 0);
    CalcSum();
}

void TZakaz::editGoods()
{
    const int row = currentRow(goodsGrid, int(order.order.goods.size()));
    if (row < 0)
        return;
    TTovar line = order.order.goods[row];
    if (!editGoodsLine(line, false, row))
        return;
    order.order.goods[row] = line;
    showGoods();
    CalcSum();
}

void TZakaz::deleteGoods()
{
    const int row = currentRow(goodsGrid, int(order.order.goods.size()));
    if (row < 0)
        return;
    order.order.goods.removeAt(row);
    showGoods();
    CalcSum();
}

TZakUsl::Context TZakaz::serviceContext(bool newLine) const
{
    TZakUsl::Context ctx;
    ctx.clientDiscount = order.KLNT.Skidka;
    ctx.newLine = newLine;
    ctx.pickService = [](QWidget *p, pick::Receiver r) { return TUsl::Execute(p, "Main", r); };
    ctx.showService = [](QWidget *p, int kod) { TUsl::EditService(p, kod); };
    return ctx;
}

void TZakaz::addService()
{
    if (!needClient(QStringLiteral("Сначала выберите клиента")) || !roomFor(int(order.order.services.size())))
        return;
    TUslug line;
    QString name;
    if (!TZakUsl::Edit(this, line, serviceContext(true), &name))
        return;
    order.services.insert(line.KODUSL, name);
    order.order.services.append(line);
    showServices();
    servicesGrid->setCurrentCell(int(order.order.services.size()) - 1, 0);
    CalcSum();
}

void TZakaz::editService()
{
    const int row = currentRow(servicesGrid, int(order.order.services.size()));
    if (row < 0)
        return;
    TUslug line = order.order.services[row];
    QString name;
    if (!TZakUsl::Edit(this, line, serviceContext(false), &name))
        return;
    order.services.insert(line.KODUSL, name);
    order.order.services[row] = line;
    showServices();
    CalcSum();
}

void TZakaz::deleteService()
{
    const int row = currentRow(servicesGrid, int(order.order.services.size()));
    if (row < 0)
        return;
    order.order.services.removeAt(row);
    showServices();
    CalcSum();
}

// ---- payments ----

int TZakaz::runCash(int preset, int entry)
{
    TOplata::OrderContext ctx;
    ctx.kodZak = order.header.KOD;
    ctx.num = numberEdit->text();
    ctx.date = orderDate->date();
    ctx.klntKod = order.KLNT.Kod;
    ctx.klntName = nameEdit->text();
    ctx.toPay = toPayEdit->text();
    ctx.depositSum = depositSumEdit->text();
    const int result =
        TOplata::ExecuteOrder(this, static_cast<TOplata::Preset>(preset), order.order.cash, ctx, entry);
    if (result == QDialog::Accepted) {
        CalcSum();
        SortRefresh();
    }
    return result;
}

void TZakaz::addPayment()
{
    if (needClient(QStringLiteral("Выберите клиента")))
        runCash(int(TOplata::Preset::Add));
}

void TZakaz::pay()
{
    if (needClient(QStringLiteral("Выберите клиента")))
        runCash(int(TOplata::Preset::Pay));
}

void TZakaz::editPayment()
{
    const int row = currentRow(paymentsGrid, int(order.order.cash.size()));
    if (row >= 0)
        runCash(int(TOplata::Preset::Edit), row);
}

void TZakaz::deletePayment()
{
    const int row = currentRow(paymentsGrid, int(order.order.cash.size()));
    if (row < 0)
        return;
    order.order.cash.removeAt(row);
    showPayments();
    CalcSum();
}

// ---- order-wide operations ----

TTovar &TZakaz::repriced(TTovar &line)
{
    if (knowItem(line.KODTOV))
        rental::reprice(line, order.items.value(line.KODTOV).prices);
    return line;
}

void TZakaz::changeAllStatus(int tip)
{
    if (order.order.goods.isEmpty() || !Loaded)
        return;
    if (Messages::Question(QStringLiteral("Изменить статус для всех позиций заказа?"), Attention)) {
        for (TTovar &line : order.order.goods) {
            line.TIP = tip;
            repriced(line);
        }
        showGoods();
    }
    CalcSum();
}

void TZakaz::applyPeriodToAll()
{
    if (order.order.goods.isEmpty() || !Loaded)
        return;
    const QDateTime from = periodStart(), to = periodEnd();
    if (!rental::PeriodParts(from, to).valid) {
        Messages::Warning(QStringLiteral("Окончание срока аренды не может быть раньше его начала."));
        return;
    }
    for (TTovar &line : order.order.goods) {
        line.PEROT = from;
        line.PERDO = to;
        repriced(line);
    }
    showGoods();
    CalcSum();
    applyToAllButton->hide();
}

// ---- saving ----

// Every number the save takes, read before any prompt: nothing is booked for an order that cannot be saved.
bool TZakaz::readTyped(Typed &t) const
{
    bool ok = false;
    t.num = numberEdit->text().trimmed().toInt(&ok);
    if (!ok || !orderDate->date().isValid())
        return false;
    struct Field {
        QLineEdit *edit;
        std::optional<double> *value;
    };
    for (const Field &f : {Field{totalEdit, &t.total}, Field{toPayEdit, &t.toPay},
                           Field{depositSumEdit, &t.deposit}}) {
        *f.value = std::nullopt;
        if (f.edit->text().trimmed().isEmpty())
            continue;
        *f.value = numbers::parseNumber(f.edit->text());
        if (!*f.value)
            return false;
    }
    return true;
}

void TZakaz::askPrompts(const Typed &)
{
    const QString toPay = toPayEdit->text().trimmed();
    if (!toPay.isEmpty() && toPay != QStringLiteral("0")
        && Messages::Question(QStringLiteral("Совершить операцию оплаты заказа?"), Attention))
        runCash(int(TOplata::Preset::PayAtSave));
    if (m_depositBooked)
        return;
    if (INS && depositTakenRadio->isChecked()
        && Messages::Question(QStringLiteral("Совершить операцию приёма залога?"), Attention))
        m_depositBooked = runCash(int(TOplata::Preset::DepositReceived)) == QDialog::Accepted;
    else if (!INS && depositReturnedRadio->isChecked() && m_storedDeposit == 1
             && Messages::Question(QStringLiteral("Совершить операцию возврата залога?"), Attention))
        m_depositBooked = runCash(int(TOplata::Preset::DepositReturned)) == QDialog::Accepted;
}

void TZakaz::fillHeader(const Typed &t)
{
    ordersave::Header &h = order.header;
    const ordersave::Header &stored = order.loaded.header;
    h.NUM = t.num;
    h.TIP = generalOperation();
    h.ARCH = archiveCheck->isChecked() ? 1 : 0;
    h.DAT = keepStored(rental::compose(orderDate->date(), orderTime->time()), stored.DAT);
    h.PEROT = keepStored(periodStart(), stored.PEROT);
    h.PERDO = keepStored(periodEnd(), stored.PERDO);
    const rental::Period p = rental::PeriodParts(h.PEROT, h.PERDO);
    h.PERDN = p.days;
    h.PERCH = p.hours;
    h.ZALDENSOST = depositTakenRadio->isChecked() ? 1 : (depositReturnedRadio->isChecked() ? 2 : 0);
    if (h.ZALDENSOST == 1 && t.deposit)
        h.ZALSUM = *t.deposit;
    h.ZALDOCSOST = itemDepositTakenRadio->isChecked() ? 1 : (itemDepositReturnedRadio->isChecked() ? 2 : 0);
    h.ZAL = itemDepositEdit->text();
    h.ZALPRIM = itemDepositNoteEdit->text();
    if (t.total)
        h.SUMITOG = *t.total;
    if (t.toPay)
        h.SUMOST = *t.toPay;
}

bool TZakaz::storeOrder()
{
    try {
        const ordersave::SaveResult r = ordersave::save(order);
        m_savedKey = r.KOD;
        if (!r.notice().isEmpty())
            Messages::Information(r.notice());
        return true;
    } catch (const DbError &e) {
        Messages::Error(listwindow::saveFailedText(e));
        return false;
    }
}

void TZakaz::saveOrder()
{
    if (!Messages::CheckRight(Session::rights().OrdersChange()))
        return;
    if (order.KLNT.Kod == 0) {
        Messages::Warning(QStringLiteral("Не выбран клиент!"));
        return;
    }
    if (order.order.goods.isEmpty()) {
        Messages::Warning(QStringLiteral("Ничего не выбрано для проката!"));
        return;
    }
    const QString invalid = QStringLiteral("Введены неверные данные! Заказ не сохранён!");
    Typed typed;
    if (!readTyped(typed)) {
        Messages::Warning(invalid);
        return;
    }
    askPrompts(typed);
    if (!readTyped(typed)) { // the payment prompt may have changed the totals
        Messages::Warning(invalid);
        return;
    }
    fillHeader(typed);
    if (!storeOrder())
        return;
    m_saved = true;
    accept();
}
