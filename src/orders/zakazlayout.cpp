// The order editor's controls and their layout; what they do is in zakaz.cpp.
#include "orders/zakaz.h"

#include "orders/sentletterview.h"

#include "ui/widgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// Makes a read-only table with one starting row and one column per title. Selection is single and
// by whole rows, and Tab leaves the grid instead of moving between cells. The eight titles of the
// goods grid give eight columns. The name is used as the grid's accessible name.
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

// Makes a radio button whose accessible name can differ from its visible text. For example, the
// deposit radios both show "Взят" but announce which deposit they belong to.
QRadioButton *radio(const QString &text, const QString &accessible, QWidget *parent)
{
    auto *r = new QRadioButton(text, parent);
    ui::setAccessible(r, accessible);
    return r;
}

} // namespace

// Fills one group box in three rows: number, date and time as label-editor pairs in columns 0 to
// 5, then the operation group and the period group, each spanning all six columns. The box is
// appended to top.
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
    // Labels sit in the even columns and their editors in the odd ones. The editor is passed to
    // ui::label as its buddy.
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
    // The four radios are in no QButtonGroup; being sibling radio buttons under the same group box
    // makes them mutually exclusive.
    for (QRadioButton *r : {reserveRadio, hireRadio, returnRadio, saleRadio})
        ops->addWidget(r);
    archiveCheck = new QCheckBox(QStringLiteral("Архив"), operation);
    ui::setAccessible(archiveCheck, archiveCheck->text());
    // Hidden but still added to the layout, so it takes its place when shown.
    archiveCheck->hide();
    ops->addWidget(archiveCheck);
    grid->addWidget(operation, 1, 0, 1, 6);

    auto *period = new QGroupBox(QStringLiteral("Общие сроки аренды"), box);
    auto *pl = new QHBoxLayout(period);
    periodFromDate = new QDateEdit(period);
    periodFromTime = new QTimeEdit(period);
    periodToDate = new QDateEdit(period);
    periodToTime = new QTimeEdit(period);
    // Unlike orderDate, these date edits get no calendar popup.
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
    // spinNames is indexed in step with the loop, so the spin order days, hours, minutes must
    // match it.
    const QStringList spinNames{QStringLiteral("Дней"), QStringLiteral("Часов"), QStringLiteral("Минут")};
    int i = 0;
    for (QSpinBox *s : {daysSpin, hoursSpin, minutesSpin}) {
        // The range is symmetric, so negative period parts can be shown.
        s->setRange(-999999, 999999);
        pl->addWidget(ui::label(spinNames[i++], s, period));
        pl->addWidget(s);
    }
    // The visible text breaks over two lines, while the accessible name below is one phrase
    // without the line break.
    applyToAllButton = ui::button(QStringLiteral("Изменить для\nвсех строк"), period);
    ui::setAccessible(applyToAllButton, QStringLiteral("Изменить для всех строк"));
    // Not auto-default, so Enter keeps going to saveButton, which buildFooter makes the default.
    applyToAllButton->setAutoDefault(false);
    applyToAllButton->hide();
    pl->addWidget(applyToAllButton);
    grid->addWidget(period, 2, 0, 1, 6);
    top->addWidget(box);
}

void TZakaz::buildClient(QVBoxLayout *top)
{
    // Row 0 holds the choose button, discount, blacklist warning and info button. Rows 1 and 2
    // hold the four client fields, two per row.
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
        // Read-only with click focus: Tab skips these fields, but a click still lets the text be
        // selected and copied.
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::ClickFocus);
        // Row is 1 + i/2 and columns are (i%2)*2 and the one after it. So card lands at row 1
        // columns 0–1, name at row 1 columns 2–3, address at row 2 columns 0–1 and phone at row 2
        // columns 2–3.
        grid->addWidget(ui::label(labels[i], e, box), 1 + i / 2, (i % 2) * 2);
        grid->addWidget(e, 1 + i / 2, (i % 2) * 2 + 1);
        ++i;
    }
    discountLabel = new ui::ValueLabel(QString(), box); // its text: showClient
    grid->addWidget(discountLabel, 0, 1);
    blacklistLabel = new QLabel(QStringLiteral("Клиент в Чёрном списке!"), box);
    blacklistLabel->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    // The warning starts hidden; it is shown only for a blacklisted client.
    blacklistLabel->hide();
    grid->addWidget(blacklistLabel, 0, 2);
    clientInfoButton = ui::button(QStringLiteral("Инфо о клиенте"), box);
    grid->addWidget(clientInfoButton, 0, 3);
    for (QPushButton *b : {chooseClientButton, clientInfoButton})
        b->setAutoDefault(false);
    top->addWidget(box);
}

// The grid with its buttons "Добавить", "Редактировать" and "Удалить", made here.
QWidget *TZakaz::gridBox(QTableWidget *grid, QPushButton *&add, QPushButton *&edit, QPushButton *&del)
{
    // The out-parameters receive the new buttons so the caller can keep them in its own members.
    // Zero margins line the grid up with its caption label.
    auto *w = new QWidget(this);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(grid);
    auto *buttons = new QHBoxLayout;
    add = ui::button(QStringLiteral("Добавить"), w);
    edit = ui::button(QStringLiteral("Редактировать"), w);
    del = ui::button(QStringLiteral("Удалить"), w);
    for (QPushButton *b : {add, edit, del}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    l->addLayout(buttons);
    // Events on the grid go first to this window's event filter.
    grid->installEventFilter(this);
    return w;
}

void TZakaz::buildTabs(QVBoxLayout *top)
{
    // The first tab holds the goods and services grids, the second the payments grid, the third
    // the sent letters. buildHistoryTab runs last, so whatever it adds to tabs comes after
    // "Письма".
    tabs = new QTabWidget(this);
    auto *rent = new QWidget(tabs);
    auto *rl = new QVBoxLayout(rent);
    // The same text serves as the grid's accessible name and its caption label.
    goodsGrid = makeGrid({"Название", "Штрих-Код", "Аренда с", "Аренда по", "Кол-во", "Скидка,%", "Сумма", "Статус"},
                         QStringLiteral("Оборудование в прокате"), rent);
    rl->addWidget(new QLabel(QStringLiteral("Оборудование в прокате"), rent));
    rl->addWidget(gridBox(goodsGrid, addGoodsButton, editGoodsButton, deleteGoodsButton));
    servicesGrid = makeGrid({"Дата", "Название", "Кол-во", "Скидка", "Сумма", "Примечание"},
                            QStringLiteral("Дополнительные услуги"), rent);
    rl->addWidget(new QLabel(QStringLiteral("Дополнительные услуги"), rent));
    rl->addWidget(gridBox(servicesGrid, addServiceButton, editServiceButton, deleteServiceButton));
    tabs->addTab(rent, QStringLiteral("Аренда"));

    auto *pays = new QWidget(tabs);
    auto *pl = new QVBoxLayout(pays);
    paymentsGrid = makeGrid({"Дата", "Назначение", "Статья", "Сумма", "Примечание"}, QStringLiteral("Платежи"), pays);
    pl->addWidget(gridBox(paymentsGrid, addPaymentButton, editPaymentButton, deletePaymentButton));
    tabs->addTab(pays, QStringLiteral("Платежи"));
    sentLetters = new TSentLetterView(tabs);
    tabs->addTab(sentLetters, QStringLiteral("Письма"));
    buildHistoryTab();
    // Stretch factor 1 makes the tabs take the extra height of the window.
    top->addWidget(tabs, 1);
}

void TZakaz::buildFooter(QVBoxLayout *top)
{
    // The footer has three parts from left to right: the sums, the deposit group with stretch 1,
    // and a column of action buttons.
    auto *footer = new QHBoxLayout;
    auto *sums = new QGroupBox(QStringLiteral("Итог оплата"), this);
    auto *sl = new QGridLayout(sums);
    totalEdit = ui::lineEdit(20, sums);
    // The total is read-only, while the amount to pay next to it stays editable.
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
    // All four deposit radios share depositGroup as their parent, so by default they would all be
    // exclusive with each other. A separate QButtonGroup for each pair keeps the money deposit and
    // the item deposit independent.
    for (auto pair : {std::pair{depositTakenRadio, depositReturnedRadio},
                      std::pair{itemDepositTakenRadio, itemDepositReturnedRadio}}) {
        auto *group = new QButtonGroup(depositGroup);
        group->addButton(pair.first);
        group->addButton(pair.second);
    }
    footer->addWidget(depositGroup, 1);

    auto *buttons = new QVBoxLayout;
    saveButton = ui::button(QStringLiteral("Принять"), this);
    // Enter anywhere in the window presses "Принять"; every other button here turns off
    // auto-default so focus on it does not take Enter.
    saveButton->setDefault(true);
    cancelButton = ui::button(QStringLiteral("Отмена"), this);
    cancelButton->setAutoDefault(false);
    handOutButton = ui::button(QStringLiteral("Выдача"), this);
    handOutButton->setAutoDefault(false);
    returnButton = ui::button(QStringLiteral("Возврат"), this);
    returnButton->setAutoDefault(false);
    buttons->addWidget(saveButton);
    buttons->addWidget(cancelButton);
    buttons->addWidget(handOutButton);
    buttons->addWidget(returnButton);
    buttons->addStretch();
    footer->addLayout(buttons);
    top->addLayout(footer);
}
