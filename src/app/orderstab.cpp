// The main window's orders tab: the list with its colours, the search, the refresh and the auto-refresh.
#include "app/main.h"

#include "catalogues/klient.h"
#include "catalogues/tov.h"
#include "core/money.h"
#include "data/dm.h"
#include "orders/infotovusl.h"
#include "orders/orderhistory.h"
#include "orders/printzakaz.h"
#include "orders/pdfdocs.h"
#include "ui/backgroundlist.h"
#include "ui/pagedgrid.h"
#include "ui/messages.h"
#include "ui/widgets.h"
#include "core/clock.h"

#include <QStatusBar>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Column indexes in the order the columns are handed to PagedList below (cNum is 0, cZalPodr is
// 11); the cell style tests columns against these, so the two lists have to change together.
enum OrderCol { cNum, cDat, cKlnt, cTel, cPerOt, cPerDo, cSum, cDolg, cZalDen, cZalSum, cZalDoc, cZalPodr };
}

// A reference bound to PagedList's own hint, so TMain exposes the same string object rather than a
// second text.
const QString &TMain::UnsortableHint = PagedList::UnsortableHint;

// Builds the orders tab: the search row, the paged list with its colouring and hooks, the context
// menu, the button bar and the auto-refresh timer. The other methods here use the widgets and
// members set up in it, so it has to run before any of them.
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
    // Row 0 of the grid takes the labels and row 1 the fields, one column per field. After the
    // five fields col is 5, so the archive box lands in column 5, the find button in column 6, and
    // column 7 gets the stretch that keeps them packed to the left.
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
    // Each entry is heading, field, width and display format. Their positions are the OrderCol
    // values used by the cell style and by exportOrders' headings.
    ordersList = new PagedList(DM->Zakaz,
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
                               QStringLiteral("Заказы"), ordersTab);
    // Kept as members so the rest of TMain can reach the grid, model and loaders without going
    // through ordersList.
    ordersGrid = ordersList->grid();
    ZakazModel = ordersList->model();
    ordersCount = ordersList->countLoader();
    ordersAnchors = ordersList->anchorsLoader();
    // The header sort on the columns an index serves; a sort (and the list's own refresh) reads the list as a search
    // does, with the filter of the search fields applied last.
    ordersList->sorter = &TDM::SortZakazKeyset;
    // The list's own re-reads (sorting, refresh) go through readOrders, so they also refresh the
    // shown filter, the list day and the stale flag.
    ordersList->reader = [this](const QVariant &key, int row) { return readOrders(key, row); };
    // The change stamp is read with the count, in its snapshot: the auto-refresh compares it.
    ordersList->countCompanions = {{TDM::ListStampSQL(), {}}};
    // Row 0 of the companion batch holds the two stamp values read with the count, combined into
    // one stamp here.
    connect(ordersList, &PagedList::companionRows, this, [this](const RowBatch &batch) {
        QVariant v[2];
        batch.values(0, v);
        m_readStamp = TDM::ListStampOf({v[0], v[1]});
    });
    // The stamp becomes the shown one only once the count is known. refreshIfChanged compares the
    // database's current stamp against m_shownStamp.
    connect(ordersList, &PagedList::countKnown, this, [this] { m_shownStamp = m_readStamp; });
    connect(ordersList, &PagedList::rowPlaced, this, &TMain::showArchiveAction);
    // Work waiting in m_whenSettled runs as soon as the list reports it has settled.
    connect(ordersList, &PagedList::settled, this, &TMain::runIfOrdersSettled);
    connect(ordersList, &PagedList::unsortable, this, [this](const QString &hint) { statusBar()->showMessage(hint); });
    // Colouring from the values read with each page: deposits held, debt; due today and overdue from the open
    // lines' returns against the workstation's clock of the last refresh.
    ZakazModel->setCellStyle([](const DataSet &ds, int row, int column, int role) -> QVariant {
        // Period and sum columns never overlap, so a cell is either overdue or in debt, never
        // both. ZakazFlags is only called for the two period columns; bit 2 means overdue and bit
        // 1 underlines.
        const bool periodCol = column == cPerOt || column == cPerDo;
        const int flags = periodCol ? DM->ZakazFlags(ds.value(row, "OPENPERDO"), ds.value(row, "DUEPERDO")) : 0;
        const bool overdue = flags & 2;
        const bool sumCol = column == cSum || column == cDolg;
        // For example, SUMOST 150 in the Сумма column gives white text on orange (255,140,0),
        // while SUMOST 0 leaves that cell uncoloured.
        const bool debt = sumCol && !money::isZero(ds.value(row, "SUMOST").toDouble());
        if (role == Qt::ForegroundRole) {
            if (overdue || debt)
                return QColor(Qt::white);
            // Deposit columns go red only when their own status text is "Взят": ZALDEN drives the
            // money pair, ZALDOC the document pair.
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
            if (flags & 1) {
                QFont f;
                f.setUnderline(true);
                return f;
            }
        }
        // An empty QVariant leaves the model's default look for that role.
        return {};
    });
    // A stored change of an order reads the list again, once, when the change's work is over.
    DM->ZakazReload = [this] { readOrdersLater(); };
    // A click on the row indicator opens the order's goods and services, as infoLabel tells the
    // operator.
    connect(ordersGrid->verticalHeader(), &QHeaderView::sectionClicked, this, &TMain::showOrderContents);
    connect(ordersGrid, &PagedGrid::openRow, this, &TMain::editOrder);
    connect(ordersGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TMain::showArchiveAction);
    ordersGridMenu = new QMenu(ordersGrid);
    connect(ordersGridMenu->addAction(QStringLiteral("Печать")), &QAction::triggered, this, &TMain::printOrder);
    QAction *sendDocuments = ordersGridMenu->addAction(QStringLiteral("Отправить клиенту"));
    connect(sendDocuments, &QAction::triggered, this, &TMain::sendOrderDocuments);
    pdfdocs::offer(sendDocuments);
    ordersGridMenu->setToolTipsVisible(true);
    connect(ordersGridMenu->addAction(QStringLiteral("Выдача")), &QAction::triggered, this, &TMain::handOutOrder);
    connect(ordersGridMenu->addAction(QStringLiteral("Возврат")), &QAction::triggered, this, &TMain::returnOrder);
    connect(ordersGridMenu->addAction(QStringLiteral("История удалённых заказов")), &QAction::triggered, this,
            [this] { TDeletedOrderHistory::Execute(this); });
    // customContextMenuRequested gives a position in viewport coordinates for a scroll area, so it
    // is mapped from the viewport, not from the grid.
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
    handOutButton = ui::iconButton(QStringLiteral("Выдача"), QStringLiteral("go-next"), nullptr,
                                   QStringLiteral("Выдача"));
    returnButton = ui::iconButton(QStringLiteral("Возврат"), QStringLiteral("go-previous"), nullptr,
                                  QStringLiteral("Возврат"));
    counterScanEdit = ui::lineEdit(50);
    // Hidden until setNetworkMode(true); in single-workstation mode there is nothing else writing
    // to refresh for.
    refreshButton->setVisible(false);
    autoRefreshCheck->setVisible(false);
    auto *bar = new QHBoxLayout;
    for (QToolButton *b : {addOrderButton, editOrderButton, deleteOrderButton, archiveOrderButton, letterButton,
                           exportButton, handOutButton, returnButton}) {
        b->setMinimumSize(40, 32);
        bar->addWidget(b);
    }
    bar->addWidget(ui::label(QStringLiteral("Скан"), counterScanEdit));
    bar->addWidget(counterScanEdit);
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
    connect(handOutButton, &QToolButton::clicked, this, &TMain::handOutOrder);
    connect(returnButton, &QToolButton::clicked, this, &TMain::returnOrder);
    connect(counterScanEdit, &QLineEdit::returnPressed, this, &TMain::openCounterByScan);
    connect(refreshButton, &QToolButton::clicked, this, &TMain::refreshOrders);
    connect(autoRefreshCheck, &QCheckBox::clicked, this, &TMain::toggleAutoRefresh);

    autoRefreshTimer = new QTimer(this);
    // One check a minute. Each tick only reads the change stamp unless something changed.
    autoRefreshTimer->setInterval(60000);
    connect(autoRefreshTimer, &QTimer::timeout, this, &TMain::autoRefreshTick);

    auto *lay = new QVBoxLayout(ordersTab);
    lay->addLayout(search);
    lay->addWidget(ordersGrid, 1);
    lay->addWidget(infoLabel);
    lay->addLayout(bar);
    // The tab order follows the search row from left to right, with each pick button right after
    // its field, and ends in the grid.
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

void TMain::showOrders()
{
    ordersGrid->scrollTo(ordersGrid->currentIndex());
    showArchiveAction();
}

// The current row's ARCH decides the button text. With no current row, for instance an empty list,
// the shown filter decides: arch2 == 1 (archived orders shown) offers restoring.
void TMain::showArchiveAction()
{
    const QVariant arch = ordersGrid->currentValue(QStringLiteral("ARCH"));
    const bool restore = arch.isValid() ? arch.toInt() == 1 : m_shownFilter.arch2 == 1;
    const QString hint = restore ? QStringLiteral("Достать из архива") : QStringLiteral("Убрать в архив");
    archiveOrderButton->setToolTip(hint);
    ui::setAccessible(archiveOrderButton, hint);
    archiveOrderButton->setText(hint);
}

// A number field that does not parse, for example "12a", leaves the filter and the list untouched.
// A valid 57 sets num1 = num2 = 57, a range of one order.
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
    // Each text is wrapped in % on both sides, so an empty field gives "%%" and the match is by
    // substring.
    f.strihkod = '%' + barcodeEdit->text() + '%';
    f.nazv = '%' + goodsNameEdit->text() + '%';
    f.karta = '%' + cardEdit->text() + '%';
    f.name = '%' + clientEdit->text() + '%';
    // Checked sets the archive bounds to 0 and 1; unchecked keeps TDM::ZakazFilter's own values.
    if (archivedCheck->isChecked()) {
        f.arch1 = 0;
        f.arch2 = 1;
    }
    DM->SetZakazFilter(f);
    // A new search tries to keep the current order and otherwise stands on the top row.
    readOrders(ordersGrid->currentKey(), 0);
}

// When the first page cannot be read, false is returned and no background read starts, so the
// previous list stays.
bool TMain::readOrders(const QVariant &key, int row)
{
    if (!readFirstOrders())
        return false;
    startOrdersBackground(key, row);
    return true;
}

bool TMain::readFirstOrders()
{
    // Cleared first so a read queued by readOrdersLater finds nothing to do. It is also cleared
    // when this read fails.
    m_ordersStale = false;
    const TDM::ZakazFilter filter = DM->zakazFilter();
    // The clock for the due and overdue flags is fixed before the page is read, so every page of
    // this read is coloured against the same moment.
    DM->SetZakazClock();
    // A list that cannot be read leaves the one shown as it was (the error shown).
    if (!ordersList->readFirst(TDM::ZakazKeyset(filter)))
        return false;
    // Only a successful read records the filter and the day. locateOrder and refreshIfChanged
    // compare against these, so they describe the list actually shown.
    m_shownFilter = filter;
    m_listDay = Clock::today();
    return true;
}

void TMain::startOrdersBackground(const QVariant &key, int row)
{
    // Reset so that countKnown cannot copy the previous read's stamp when this read's companion
    // rows have not come in yet.
    m_readStamp = {};
    ordersList->startBackground(key, row);
}

void TMain::standOn(const QVariant &key, int row)
{
    ordersList->place(key, row);
}

// When a stored change fires several hooks in one pass (for example AfterPost then AfterDelete),
// the first sets the flag and queues one read and the others return here. The queued call checks
// the flag again because standOnOrder or readOrders may already have done the read.
void TMain::readOrdersLater()
{
    if (m_ordersStale)
        return;
    m_ordersStale = true;
    QMetaObject::invokeMethod(this, [this] {
        if (m_ordersStale)
            readOrders(ordersGrid->currentKey(), ordersGrid->currentIndex().row());
    }, Qt::QueuedConnection);
}

// Holds a single pending job: a second call before the list settles replaces the first. It runs at
// once when the list is not settling.
void TMain::whenOrdersSettled(std::function<void()> work)
{
    m_whenSettled = std::move(work);
    runIfOrdersSettled();
}

void TMain::runIfOrdersSettled()
{
    if (!m_whenSettled || ordersList->settling())
        return;
    // Moved out and cleared before running, so work that registers new work through
    // whenOrdersSettled is not wiped afterwards.
    const std::function<void()> work = std::move(m_whenSettled);
    m_whenSettled = nullptr;
    work();
}

void TMain::refreshOrders()
{
    readOrders(ordersGrid->currentKey(), ordersGrid->currentIndex().row());
    refreshCash();
}

// A pending stale read is started first, so the wait is for the current list and not the outdated
// one.
void TMain::waitForOrders()
{
    if (m_ordersStale)
        readOrders(ordersGrid->currentKey(), ordersGrid->currentIndex().row());
    ordersList->waitForPlacing();
}

void TMain::waitForJumpAnchors()
{
    ordersList->waitForAnchors();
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

// Returns true only when it re-read the list. Skips while a count is running, since that read will
// bring a fresh stamp. A failed stamp read shows the error and changes nothing.
bool TMain::refreshIfChanged()
{
    if (ordersList->counting())
        return false; // the list is being read already
    TDM::ListStamp stamp;
    try {
        stamp = DM->ReadListStamp();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return false;
    }
    // A new day: the due-today flags were read for the day before.
    if (!stamp.valid() || !(stamp == m_shownStamp) || Clock::today() != m_listDay) {
        refreshOrders();
        return true;
    }
    // Nothing written since the list was read: only the colours that depend on the clock may have changed.
    DM->SetZakazClock();
    ordersGrid->viewport()->update();
    return false;
}

void TMain::setNetworkMode(bool network)
{
    refreshButton->setVisible(network);
    autoRefreshCheck->setVisible(network);
    // QCheckBox::setChecked does not emit clicked, so toggleAutoRefresh would not run here; the
    // timer is stopped directly.
    if (!network) {
        autoRefreshCheck->setChecked(false);
        autoRefreshTimer->stop();
    }
}

void TMain::sortOrders(int column)
{
    ordersList->sortBy(column);
}

void TMain::showOrderContents(int row)
{
    // Rejects header clicks outside the loaded rows before making the row current.
    if (row < 0 || row >= ZakazModel->rowCount())
        return;
    ordersGrid->setCurrentRow(row);
    const QVariant kod = ordersGrid->currentKey();
    if (!kod.isValid())
        return;
    try {
        // The order's lines are loaded into DM before TfmInfoTovUsl opens; on a database error the
        // window is not shown.
        DM->OpenOrderLines(kod.toInt());
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    TfmInfoTovUsl::Execute(this);
}

// "Печать": the print window for the order under the list cursor.
void TMain::printOrder()
{
    if (const QVariant kod = ordersGrid->currentKey(); kod.isValid())
        TfmPrintZakaz::Execute(this, kod.toInt());
}

// "Отправить клиенту": the print window for choosing the documents the client gets as PDF.
void TMain::sendOrderDocuments()
{
    if (const QVariant kod = ordersGrid->currentKey(); kod.isValid())
        TfmPrintZakaz::Execute(this, kod.toInt(), true);
}

bool TMain::locateOrder(int kodZak)
{
    const int row = ordersGrid->currentIndex().row();
    // The list is re-read, standing on kodZak, when the search fields have changed since the shown
    // read or a stored change is pending. A failed read returns false without trying to stand on
    // the order.
    if (!(m_shownFilter == DM->zakazFilter()) || m_ordersStale) {
        if (!readOrders(kodZak, row))
            return false;
    }
    // Asked for by name, the order is stood on at once: when the anchors' read has not reached it yet, its place is
    // counted.
    return ordersList->standOn(kodZak, row);
}

void TMain::pickGoods()
{
    // The chosen item's name goes into the filter; the search itself is the operator's next step.
    TTov::Execute(this, QStringLiteral("MainFind"), [this](const pick::Row &row) {
        // The whole name, also one longer than the field takes by typing (see pickClient).
        const QString name = row.value(QStringLiteral("NAZV")).toString();
        // std::max only ever raises the limit: a limit of 20 and a 35-character name give 35, and
        // it does not shrink back for a shorter name later.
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
        // Same widening as for the goods name, so the whole client name is kept and the substring
        // search does not match more clients.
        clientEdit->setMaxLength(std::max(clientEdit->maxLength(), static_cast<int>(name.size())));
        clientEdit->setText(name);
        return true;
    });
}
