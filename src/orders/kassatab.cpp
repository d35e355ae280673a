/*
 * Builds the cash operations tab: filter controls, a paged list over DM->Kassa, seven read-only
 * total fields, a button bar and a context menu for cash documents. A search checks the controls
 * through filterFromControls, stores the filter in DM with SetKassaFilter, and then readList reads
 * the list window and starts a background aggregate read. The results of that read are matched
 * against m_totalsLoad, so rows from a superseded load are ignored. Add, edit and delete all end
 * in afterChange, which reads the list again on the saved row and then calls ordersChanged.
 * m_listRead stays false until the first read, and until then refreshList and exportList do
 * nothing.
 */
#include "orders/kassatab.h"

#include "orders/pdfdocs.h"

#include "catalogues/klient.h"
#include "core/clock.h"
#include "core/codes.h"
#include "core/money.h"
#include "core/numbers.h"
#include "core/session.h"
#include "data/history.h"
#include "data/kassalist.h"
#include "data/keysetwalk.h"
#include "data/orderchanges.h"
#include "data/skidka.h"
#include "documents/cashdoc.h"
#include "documents/wordreport.h"
#include "orders/oplata.h"
#include "orders/orderhistory.h"
#include "reports/export.h"
#include "ui/dialogparts.h"
#include "ui/listexport.h"
#include "ui/backgroundlist.h"
#include "ui/desktop.h"
#include "ui/listwindow.h"
#include "ui/messages.h"
#include "ui/pagedlist.h"
#include "ui/widgets.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString DeleteQuestion = QStringLiteral("Вы действительно хотите удалить запись о кассовой операции?");

QLineEdit *totalField(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    e->setMinimumWidth(90);
    // The visible label beside each field is only "Нал.", "Безнал." or "Итого", so the full
    // caption is given as the accessible name to tell apart the fields of the two groups.
    ui::setAccessible(e, name);
    return e;
}

} // namespace

TKassaTab::TKassaTab(QWidget *parent) : QWidget(parent)
{
    periodFrom = new QDateTimeEdit(this);
    periodTo = new QDateTimeEdit(this);
    for (QDateTimeEdit *d : {periodFrom, periodTo}) {
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setCalendarPopup(true);
    }
    kindCombo = new QComboBox(this);
    // Index 0 is the empty item, meaning any kind. Index i stands for kind i-1, so index 2 filters
    // on kind 1, as filterFromControls computes.
    kindCombo->addItem(QString());
    for (int tip = 0; tip <= 2; ++tip)
        kindCombo->addItem(codes::kassaTip(tip));
    orderNumberEdit = ui::lineEdit(20, this);
    clientEdit = ui::lineEdit(20, this);
    pickClientButton = ui::iconButton(QStringLiteral("Выбрать клиента"), QString(), this, QStringLiteral("..."));
    cashCheck = new QCheckBox(QStringLiteral("Наличный расчёт"), this);
    nonCashCheck = new QCheckBox(QStringLiteral("Безналичный расчёт"), this);
    for (QCheckBox *c : {cashCheck, nonCashCheck})
        ui::setAccessible(c, c->text());
    findButton = ui::iconButton(QStringLiteral("Найти"), QStringLiteral("edit-find"), this);

    auto *filter = new QGridLayout;
    auto *period = new QHBoxLayout;
    period->addWidget(ui::label(QStringLiteral("с"), periodFrom, this));
    period->addWidget(periodFrom);
    period->addWidget(ui::label(QStringLiteral("по"), periodTo, this));
    period->addWidget(periodTo);
    filter->addWidget(new QLabel(QStringLiteral("Период"), this), 0, 0);
    filter->addLayout(period, 1, 0);
    filter->addWidget(ui::label(QStringLiteral("Статья"), kindCombo, this), 0, 1);
    filter->addWidget(kindCombo, 1, 1);
    filter->addWidget(ui::label(QStringLiteral("№ заказа"), orderNumberEdit, this), 0, 2);
    filter->addWidget(orderNumberEdit, 1, 2);
    filter->addWidget(ui::label(QStringLiteral("Клиент"), clientEdit, this), 0, 3);
    auto *client = new QHBoxLayout;
    client->setSpacing(2);
    client->addWidget(clientEdit);
    client->addWidget(pickClientButton);
    filter->addLayout(client, 1, 3);
    filter->addWidget(cashCheck, 0, 4);
    filter->addWidget(nonCashCheck, 1, 4);
    filter->addWidget(findButton, 1, 5);
    filter->setColumnStretch(6, 1);

    using F = DataSetModel::Format;
    cashList = new PagedList(DM->Kassa,
                             {{"Дата", "DAT", 88, F::Date},
                              {"Статья", "STATIA", 170, F::Text},
                              {"Назначение", "ZAKAZ", 190, F::Text},
                              {"Клиент", "KLNTNAME", 220, F::Text},
                              {"Сумма", "SUMMA", 90, F::Money},
                              {"Примечание", "PRIM", 260, F::Text}},
                             QStringLiteral("Кассовые операции"), this);
    // Sorting of the paged list goes through kassalist::sort.
    cashList->sorter = &kassalist::sort;
    cashGrid = cashList->grid();
    KassaModel = cashList->model();
    sortStatus = new ui::ValueLabel(QStringLiteral("Состояние списка"), this);
    // The hint of a column the list cannot sort on stays until the list is read again.
    connect(cashList, &PagedList::unsortable, sortStatus, &ui::ValueLabel::setText);
    // Once the count of the new read is known, any earlier hint is cleared.
    connect(cashList, &PagedList::countKnown, sortStatus, &ui::ValueLabel::clear);
    // The totals come through a loader of their own, separate from the list's read, and arrive
    // through the two slots connected below.
    totalsLoad = new ListLoader(this);
    connect(totalsLoad, &ListLoader::rowsArrived, this, &TKassaTab::totalsRowArrived);
    connect(totalsLoad, &ListLoader::finished, this, &TKassaTab::totalsFinished);
    // Money going out (a refund of kind "Оплата заказа" too) is drawn in red.
    KassaModel->setCellStyle([](const DataSet &ds, int row, int, int role) -> QVariant {
        if (role == Qt::ForegroundRole && money::compare(ds.value(row, "SUMMA").toDouble(), 0) < 0)
            return QColor(Qt::red);
        return {};
    });
    templatesMenu = new QMenu(cashGrid);
    // "PDF": the same documents made PDF, listed when the grid's menu opens (the entries come from the templates).
    pdfMenu = new QMenu(QStringLiteral("PDF"), cashGrid);
    pdfMenu->setToolTipsVisible(true);
    deletedHistoryAction = new QAction(QStringLiteral("История удалённых заказов"), this);
    cashGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The grid's menu: the cash order templates, the same as PDF, then the deleted orders' history.
    cashGridMenu = new QMenu(cashGrid);
    connect(cashGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // The menu is rebuilt on each request. clear() removes the template actions without
        // deleting them, because templatesMenu owns them. The PDF actions are created by pdfMenu,
        // so its clear() deletes the previous set.
        cashGridMenu->clear();
        cashGridMenu->addActions(templatesMenu->actions());
        pdfMenu->clear();
        for (QAction *a : templatesMenu->actions())
            pdfMenu->addAction(a->text());
        if (!pdfMenu->isEmpty()) {
            cashGridMenu->addMenu(pdfMenu);
            pdfdocs::offer(pdfMenu->menuAction());
        }
        cashGridMenu->addSeparator();
        cashGridMenu->addAction(deletedHistoryAction);
        // The request point is mapped from the grid's viewport to global coordinates to place the
        // popup.
        cashGridMenu->popup(cashGrid->viewport()->mapToGlobal(p));
    });
    // Both menus pass the clicked entry's text; only the asPdf flag differs.
    connect(templatesMenu, &QMenu::triggered, this, [this](QAction *a) { printDocument(a->text(), false); });
    connect(pdfMenu, &QMenu::triggered, this, [this](QAction *a) { printDocument(a->text(), true); });
    connect(deletedHistoryAction, &QAction::triggered, this, [this] { TDeletedOrderHistory::Execute(this); });

    addButton = ui::iconButton(QStringLiteral("Добавить"), QStringLiteral("document-new"), this);
    editButton = ui::iconButton(QStringLiteral("Редактировать"), QStringLiteral("document-edit"), this);
    deleteButton = ui::iconButton(QStringLiteral("Удалить"), QStringLiteral("edit-delete"), this);
    exportButton = ui::iconButton(QStringLiteral("Вывод отчёта"), QStringLiteral("x-office-spreadsheet"), this);
    auto *bar = new QHBoxLayout;
    for (QToolButton *b : {addButton, editButton, deleteButton, exportButton}) {
        b->setMinimumSize(40, 32);
        bar->addWidget(b);
    }
    bar->addStretch();

    cashInEdit = totalField(QStringLiteral("Итого поступление: Нал."), this);
    nonCashInEdit = totalField(QStringLiteral("Итого поступление: Безнал."), this);
    inTotalEdit = totalField(QStringLiteral("Итого поступление: Итого"), this);
    cashOutEdit = totalField(QStringLiteral("Итого расход: Нал."), this);
    nonCashOutEdit = totalField(QStringLiteral("Итого расход: Безнал."), this);
    outTotalEdit = totalField(QStringLiteral("Итого расход: Итого"), this);
    balanceEdit = totalField(QStringLiteral("Баланс"), this);
    // Labels are taken from the captions by position, so the fields must be given in cash,
    // non-cash, total order.
    const auto group = [this](const QString &title, QList<QLineEdit *> fields) {
        auto *g = new QGroupBox(title, this);
        auto *l = new QHBoxLayout(g);
        const QStringList captions{QStringLiteral("Нал."), QStringLiteral("Безнал."), QStringLiteral("Итого")};
        for (int i = 0; i < fields.size(); ++i) {
            auto *label = new QLabel(captions.value(i), g);
            label->setBuddy(fields[i]);
            l->addWidget(label);
            l->addWidget(fields[i]);
        }
        return g;
    };
    auto *totals = new QHBoxLayout;
    totals->addWidget(group(QStringLiteral("Итого поступление"), {cashInEdit, nonCashInEdit, inTotalEdit}));
    totals->addWidget(group(QStringLiteral("Итого расход"), {cashOutEdit, nonCashOutEdit, outTotalEdit}));
    auto *balance = new QGroupBox(QStringLiteral("Баланс"), this);
    (new QHBoxLayout(balance))->addWidget(balanceEdit);
    totals->addWidget(balance);
    totals->addStretch();

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(filter);
    lay->addWidget(cashGrid, 1);
    lay->addWidget(sortStatus);
    lay->addLayout(totals);
    lay->addLayout(bar);

    const QList<QWidget *> order = {periodFrom, periodTo,   kindCombo, orderNumberEdit, clientEdit,
                                    pickClientButton, cashCheck, nonCashCheck, findButton, cashGrid,
                                    addButton, editButton, deleteButton, exportButton};
    // The tab order follows the screen: the filter from left to right, then the grid, then the
    // buttons.
    dialogparts::tabChain(this, order);

    connect(findButton, &QToolButton::clicked, this, &TKassaTab::findOperations);
    // Enter in the order number or the client field runs the same search as the find button.
    for (QLineEdit *e : {orderNumberEdit, clientEdit})
        connect(e, &QLineEdit::returnPressed, this, &TKassaTab::findOperations);
    connect(pickClientButton, &QToolButton::clicked, this, &TKassaTab::pickClient);
    connect(addButton, &QToolButton::clicked, this, &TKassaTab::addOperation);
    connect(editButton, &QToolButton::clicked, this, &TKassaTab::editOperation);
    connect(deleteButton, &QToolButton::clicked, this, &TKassaTab::deleteOperation);
    connect(exportButton, &QToolButton::clicked, this, &TKassaTab::exportList);
    connect(cashGrid, &PagedGrid::openRow, this, &TKassaTab::editOperation);

    // The tab starts on the current month with empty totals. Nothing is read here; the first read
    // waits for showEvent.
    setMonth(Clock::today());
    showTotals(std::nullopt);
}

void TKassaTab::setMonth(const QDate &day)
{
    const QDate first(day.year(), day.month(), 1);
    periodFrom->setDateTime(QDateTime(first, QTime(0, 0)));
    // The last day is the first day of the next month minus one day, so a 30-day month gives days
    // 1 to 30. Both pickers are set to midnight.
    periodTo->setDateTime(QDateTime(first.addMonths(1).addDays(-1), QTime(0, 0)));
}

std::optional<TDM::KassaFilter> TKassaTab::filterFromControls(QString *why) const
{
    TDM::KassaFilter f;
    const QDate from = periodFrom->date();
    const QDate to = periodTo->date();
    if (to < from) {
        if (why)
            *why = QStringLiteral("Конец периода раньше его начала.");
        return std::nullopt;
    }
    f.periodFrom = Clock::dayStart(from);
    // periodTo is stored as the midnight of the last day chosen; how the later hours of that day
    // are treated is left to the list's query.
    f.periodTo = QDateTime(to, QTime(0, 0));
    if (kindCombo->currentIndex() > 0)
        f.tip1 = f.tip2 = kindCombo->currentIndex() - 1;
    const QString num = orderNumberEdit->text().trimmed();
    if (!num.isEmpty()) {
        bool ok = false;
        const int n = num.toInt(&ok);
        // The text is trimmed first, so " 7 " gives 7, while "7a" and "-3" are refused with the
        // reason in *why.
        if (!ok || n < 0) {
            if (why)
                *why = QStringLiteral("Номер заказа должен быть целым числом.");
            return std::nullopt;
        }
        f.num1 = f.num2 = n;
    }
    // The name is wrapped in % wildcards, so any client name containing the typed text matches; an
    // empty field gives "%%", which matches any name.
    f.name = QLatin1Char('%') + clientEdit->text() + QLatin1Char('%');
    const bool cash = cashCheck->isChecked();
    const bool nonCash = nonCashCheck->isChecked();
    // When both boxes are checked, or neither, payment form is not filtered. When only one is
    // checked, cash gives 1 and non-cash gives 0.
    if (cash != nonCash)
        f.nal1 = f.nal2 = cash ? 1 : 0;
    return f;
}

void TKassaTab::findOperations()
{
    QString why;
    const auto f = filterFromControls(&why);
    if (!f) {
        Messages::Warning(why);
        return;
    }
    // A filter the database cannot take (a client name with characters it cannot hold) is refused before the list is
    // read: it would break every later refresh and total. The name is compared once with a client name, as the list
    // compares it.
    try {
        // The result is unused; only a failure matters. The query runs on the database's one-row
        // system table, so it costs the same whatever the data.
        DM->scalar(QStringLiteral("select count(*) from RDB$DATABASE "
                                  "where lower(cast('' as type of column KLIENT.NAME)) "
                                  "like lower(cast(:NAME as varchar(120)))"),
                   {{QStringLiteral("NAME"), f->name}});
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    // The filter goes into DM first because readList and later refreshes read it back from there.
    DM->SetKassaFilter(*f);
    // The current key is kept so the list stays on the same operation if the new filter still
    // includes it.
    readList(cashList->currentKey(), 0);
}

void TKassaTab::readList(const QVariant &key, int row)
{
    const TDM::KassaFilter f = DM->kassaFilter();
    // The flag is set before reading, so refreshList and exportList work from now on even if this
    // read fails.
    m_listRead = true;
    ui::BusyCursor busy;
    cashList->read(kassalist::query(f), key, row);
    readTotals(f);
}

void TKassaTab::readTotals(const TDM::KassaFilter &f)
{
    m_totalsRow.clear();
    // start returns the identifier of the new load; keeping it means rows and the end signal of
    // any older load are ignored by the two slots below.
    m_totalsLoad = totalsLoad->start(DM->loaderTarget(), {kassalist::totals(f)});
    if (BackgroundList::waitsForEachRead())
        waitForList();
}

void TKassaTab::totalsRowArrived(int load, const RowBatch &batch)
{
    // Only the first row of a non-empty batch is kept, since the aggregate select yields one row.
    if (load != m_totalsLoad || batch.rowCount() == 0)
        return;
    m_totalsRow = QVariantList(batch.columnCount());
    batch.values(0, m_totalsRow.data());
}

void TKassaTab::totalsFinished(int load, const QString &error)
{
    if (load != m_totalsLoad)
        return;
    // Zero marks that no totals load is pending, which is what waitForList checks.
    m_totalsLoad = 0;
    // A failed read leaves the fields empty: the list's own read tells the operator why.
    if (error.isEmpty())
        showTotals(kassalist::totalsOf(m_totalsRow));
    else
        showTotals(std::nullopt);
    emit totalsArrived();
}

void TKassaTab::waitForList()
{
    // The list's count is awaited first, then the totals load if one is still running.
    cashList->waitForCount();
    if (m_totalsLoad == 0)
        return;
    try {
        totalsLoad->wait(m_totalsLoad);
    } catch (const DbError &) {
        // Shown by totalsFinished, or superseded by a newer read.
    }
}

void TKassaTab::pickClient()
{
    TKlient::Execute(this, QStringLiteral("MainFind2"), [this](const pick::Row &row) {
        // The whole name, also one longer than the field takes by typing.
        const QString name = row.value(QStringLiteral("NAME")).toString();
        // The maximum length only grows, so a long picked name is not cut and earlier limits are
        // never lowered.
        clientEdit->setMaxLength(std::max(clientEdit->maxLength(), static_cast<int>(name.size())));
        clientEdit->setText(name);
        return true;
    });
}

void TKassaTab::showTotals(const std::optional<TDM::KassaTotals> &t)
{
    m_totalsShown = t.has_value();
    // Zeros fill the missing totals only so the list can be built; in that case every field is set
    // to empty text.
    const TDM::KassaTotals v = t.value_or(TDM::KassaTotals{});
    const QList<QPair<QLineEdit *, double>> values = {
        {cashInEdit, v.nalIn},   {nonCashInEdit, v.beznalIn}, {inTotalEdit, v.inSum()},
        {cashOutEdit, v.nalOut}, {nonCashOutEdit, v.beznalOut}, {outTotalEdit, v.outSum()},
        {balanceEdit, v.balance()}};
    for (const auto &[edit, value] : values)
        edit->setText(t ? numbers::formatMoney(value) : QString());
}

void TKassaTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show reads the list; later shows keep what was read.
    if (!m_listRead)
        readList();
}

void TKassaTab::refreshList()
{
    if (m_listRead)
        readList(cashList->currentKey(), cashGrid->currentIndex().row());
}

void TKassaTab::afterChange(const QVariant &savedKod)
{
    // One read of the list, standing on the saved row (a row the filter leaves out: the same place).
    if (savedKod.isValid())
        readList(savedKod, cashGrid->currentIndex().row());
    else
        refreshList();
    // Called after every change, since an order's remainder may have changed.
    if (ordersChanged)
        ordersChanged();
}

void TKassaTab::addOperation()
{
    // CheckRight is consulted before any change, and the action stops when it returns false.
    if (!Messages::CheckRight(Session::rights().CashChange()))
        return;
    int saved = 0;
    if (TOplata::ExecuteCash(this, 0, &saved) == QDialog::Accepted)
        afterChange(saved);
}

void TKassaTab::editOperation()
{
    if (!Messages::CheckRight(Session::rights().CashChange()))
        return;
    const QVariant key = cashList->currentKey();
    if (!key.isValid())
        return;
    int saved = 0;
    if (TOplata::ExecuteCash(this, key.toInt(), &saved) == QDialog::Accepted)
        afterChange(saved);
}

void TKassaTab::deleteOperation()
{
    if (!Messages::CheckRight(Session::rights().CashChange()))
        return;
    const QVariant key = cashList->currentKey();
    if (!key.isValid())
        return;
    if (!Messages::Question(DeleteQuestion, QStringLiteral("Внимание")))
        return;
    const int kod = key.toInt();
    try {
        ui::BusyCursor busy;
        // The row, its order's remainder and its client's discount go together or not at all.
        DM->runUnit([&] {
            const auto rows = DM->select(QStringLiteral("select KODZAK, KODKL, TIP, NAL, SUMMA from KASSA where KOD=:KOD"),
                                         {{QStringLiteral("KOD"), kod}});
            if (rows.isEmpty())
                throw DbError(QStringLiteral("Кассовая операция удалена на другом рабочем месте."),
                              DbError::Kind::Changed);
            const QVariant kodZak = rows.first().value(0);
            const QVariant klKod = rows.first().value(1);
            if (!kodZak.isNull())
                DM->lockRow(QStringLiteral("ZAKAZ"), kodZak, QStringLiteral("KOD"));
            if (!klKod.isNull())
                DM->lockRow(QStringLiteral("KLIENT"), klKod, QStringLiteral("KOD"));
            // An empty lock result means the row disappeared between the select and the lock.
            if (DM->lockRow(QStringLiteral("KASSA"), kod, QStringLiteral("KOD")).isEmpty())
                throw DbError(QStringLiteral("Кассовая операция удалена на другом рабочем месте."),
                              DbError::Kind::Changed);
            DM->Kassa.deleteRecord(kod);
            if (!kodZak.isNull()) {
                // The remainder is recomputed after the row is deleted. The history entry uses
                // TIP, NAL and SUMMA, the third to fifth columns of the select above.
                payments::SumRefresh(kodZak.toInt());
                const QVariantList &r = rows.first();
                history::recordOrderEvent(*DM, kodZak.toInt(),
                                          static_cast<history::Kind>(orderchanges::cashKind(r[2].toInt(), false)),
                                          orderchanges::cashText(r[2].toInt(), r[3].toInt(), r[4].toDouble()));
            }
            if (!klKod.isNull())
                skidka::SkidRefresh(klKod.toInt());
        });
    } catch (const DbError &e) {
        Messages::Error(e.text());
        // An error that reports elsewhere() still falls through to afterChange after the message,
        // so the list shows the rows as they are now; any other error leaves the list unchanged.
        if (!e.elsewhere())
            return;
    }
    afterChange();
}

void TKassaTab::exportList()
{
    // The list as filtered and sorted on screen, read a page at a time as the sheet is written: the export never
    // holds the list. The title gives the period of the filter that chose the rows; nothing before the first read.
    if (!m_listRead)
        return;
    const TDM::KassaFilter applied = DM->kassaFilter();
    // When the applied filter has no valid bound, the title takes that bound from the pickers.
    const QDate from = applied.periodFrom.isValid() ? applied.periodFrom.date() : periodFrom->date();
    const QDate to = applied.periodTo.isValid() ? applied.periodTo.date() : periodTo->date();
    reports::ExportLayout layout;
    layout.title = QStringLiteral("Кассовые операции (с ") + from.toString(QStringLiteral("dd.MM.yyyy"))
                 + QStringLiteral(" по ") + to.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(")");
    layout.headings = QStringList{QStringLiteral("Дата"),   QStringLiteral("Статья"), QStringLiteral("Назначение"),
                                  QStringLiteral("Клиент"), QStringLiteral("Сумма"),  QStringLiteral("Примечание")};
    // The walk runs the list's own query, so the sheet has the rows and the order shown on screen.
    KeysetWalk walk(DM->Kassa, cashList->query());
    // Texts typed by the operator stay as typed, even when they look like a number or a date.
    const auto typed = [&](const char *f) { return QLatin1Char('\'') + walk.value(QLatin1String(f)).toString(); };
    ui::BusyCursor busy;
    try {
        ui::ExportList(layout, [&](QStringList &out) {
            // Returning false ends the sheet when the walk has no next row.
            if (!walk.next())
                return false;
            const QVariant dat = walk.value(QStringLiteral("DAT"));
            // A null date is written as an empty cell rather than a converted null.
            out = QStringList{dat.isNull() ? QString() : dat.toDateTime().toString(QStringLiteral("dd.MM.yyyy")),
                              walk.value(QStringLiteral("STATIA")).toString(),
                              walk.value(QStringLiteral("ZAKAZ")).toString(),
                              typed("KLNTNAME"),
                              numbers::moneyText(walk.value(QStringLiteral("SUMMA"))),
                              typed("PRIM")};
            return true;
        });
    } catch (const DbError &e) {
        Messages::Error(QStringLiteral("Список кассовых операций: ") + e.text());
    }
}

void TKassaTab::printDocument(const QString &entry, bool asPdf)
{
    const QVariant key = cashList->currentKey();
    if (!key.isValid())
        return;
    const int kod = key.toInt();
    QString path;
    try {
        ui::BusyCursor busy;
        // The currency words are read from VSet in the program directory each time a document is
        // filled.
        const config::CurrencyWords words = config::readVSet(Session::programDir() + QStringLiteral("VSet"));
        path = cashdoc::Fill(*DM, Session::programDir(), entry, kod, words);
    } catch (const DocError &e) {
        Messages::Error(e.text());
        return;
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    // With asPdf the filled file goes to pdfdocs::open. Otherwise it is opened through the
    // desktop, and a failure shows a message followed by the file's path.
    if (asPdf)
        pdfdocs::open(this, {path});
    else if (!Desktop::openFile(path))
        Messages::Error(NoDocxApplicationText() + QStringLiteral(":\n") + path);
}
