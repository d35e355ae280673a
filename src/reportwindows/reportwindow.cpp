/*
 * Shared plumbing of the report windows. Process-wide hooks (letter, order locator, order shown)
 * are set once and read by every window, alongside helpers for LIKE filters, export text and
 * period text. TReportWindow lays out a filter bar, a grid with an optional chart, and an action
 * bar. run() resets the filters, shows the window and calls find(). read() puts a select on the
 * dataset through openSelect and hands the reading to BackgroundList, whose end (readEnded)
 * refreshes the grid and emits rowsRead. Export waits for the read and writes the rows in the
 * query's order, as a sheet or as PDF.
 */
#include "reportwindows/reportwindow.h"

#include "catalogues/klient.h"
#include "catalogues/tovrec.h"
#include "catalogues/usl.h"
#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "data/dm.h"
#include "orders/pdfdocs.h"
#include "reportwindows/popularitychart.h"
#include "ui/backgroundlist.h"
#include "ui/datagrid.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace reportwindows {

namespace {
// A function-local static is built on its first call, so a setter called while another file's
// globals are being initialised still finds it constructed.
LetterHook &letterHookRef()
{
    static LetterHook hook;
    return hook;
}
OrderLocator &orderLocatorRef()
{
    static OrderLocator locator;
    return locator;
}
OrderShownHook &orderShownRef()
{
    static OrderShownHook hook;
    return hook;
}
} // namespace

void setLetterHook(LetterHook hook)
{
    letterHookRef() = std::move(hook);
}

const LetterHook &letterHook()
{
    return letterHookRef();
}

void setOrderShownHook(OrderShownHook hook)
{
    orderShownRef() = std::move(hook);
}

void setOrderLocator(OrderLocator locator)
{
    orderLocatorRef() = std::move(locator);
}

// Returns whether the order was found. The locator is tried on the order list as it stands;
// failing that, the filter is widened to every order, archived included, and the search is
// repeated. *archived reports only that the widening was needed, not that the order is in the
// archive. Without a locator the answer is just whether ZAKAZ has the key.
bool LocateOrder(int kodZak, bool *archived)
{
    if (archived)
        *archived = false;
    const OrderLocator &locate = orderLocatorRef();
    if (locate && locate(kodZak))
        return true;
    // Filtered out or archived: the whole list, archived orders included, with no search text.
    TDM::ZakazFilter all;
    all.arch1 = 0;
    all.arch2 = 1;
    DM->SetZakazFilter(all);
    if (archived)
        *archived = true;
    if (locate)
        return locate(kodZak);
    return !DM->scalar(QStringLiteral("select KOD from ZAKAZ where KOD=:KOD"), {{QStringLiteral("KOD"), kodZak}})
                .isNull();
}

QDateTime Period::D1() const
{
    return Clock::dayStart(from);
}

// The day after `to`, so the half-open range [D1, D2) takes in the whole last day: a period ending
// on the 10th reads up to 00:00 of the 11th.
QDateTime Period::D2() const
{
    return Clock::nextDayStart(to);
}

// The first of the next month minus one day: any day of February in a leap year gives 1 to 29
// February.
Period currentMonth()
{
    const QDate today = Clock::today();
    const QDate first(today.year(), today.month(), 1);
    return {first, first.addMonths(1).addDays(-1)};
}

QString ReversedPeriodText()
{
    return QStringLiteral("Конец периода раньше его начала!");
}

// Empty text adds no condition and no parameter. Otherwise "пал" binds "%пал%" to `param`, and the
// clause starts with " and " so it can be appended to an existing where. Both sides are lowered,
// so case is ignored.
QString like(const QString &column, const QString &param, const QString &text, QVariantMap &params)
{
    if (text.isEmpty())
        return {};
    params.insert(param, QLatin1Char('%') + text + QLatin1Char('%'));
    return QStringLiteral(" and lower(%1) like lower(:%2)").arg(column, param);
}

// Aliases t, z and k are what goodsLike's and the reports' columns refer to, so any query using
// goodsLike needs this from-clause.
const QString GoodsLinesFrom = QStringLiteral("from ZAKTOV zt join ZAKAZ z on z.KOD=zt.KODZAK join KLIENT k on "
                                             "k.KOD=z.KLKOD join TOV t on t.KOD=zt.KODTOV ");

QString goodsLike(const QString &strihkod, const QString &nazv, QVariantMap &params)
{
    return like(QStringLiteral("t.STRIHKOD"), QStringLiteral("SK"), strihkod, params)
           + like(QStringLiteral("t.NAZV"), QStringLiteral("NAZV"), nazv, params);
}

// Null exports as an empty cell in every kind. Text differs from Plain only by the leading
// apostrophe, which is not put on an empty string. Money goes through numbers::moneyText, Date
// drops the time, and DateTime keeps hours and minutes. The last return covers a kind outside the
// switch.
QString exportText(const QVariant &value, Cell kind)
{
    if (value.isNull())
        return {};
    switch (kind) {
    case Cell::Text: {
        const QString s = value.toString();
        return s.isEmpty() ? s : QLatin1Char('\'') + s;
    }
    case Cell::Plain:
        return value.toString();
    case Cell::Integer:
        return QString::number(value.toLongLong());
    case Cell::Money:
        return numbers::moneyText(value);
    case Cell::Date:
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy"));
    case Cell::DateTime:
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    }
    return value.toString();
}

// Field indexes are looked up once; a column whose field the dataset lacks exports empty cells.
// The row counter lives in a shared_ptr so copies of the returned function share one position. The
// dataset is captured by reference and must outlive the row source. physValue reads by physical
// row, which is why the screen sort does not reach the export.
reports::RowSource datasetRows(const DataSet &ds, const QList<ExportColumn> &columns)
{
    QVector<int> fields;
    for (const ExportColumn &c : columns)
        fields << ds.fieldIndex(c.field);
    auto row = std::make_shared<int>(0);
    return [&ds, columns, fields, row](QStringList &out) {
        // The query's order, whatever column the grid is sorted by.
        if (*row >= ds.rowCount())
            return false;
        out.clear();
        for (int i = 0; i < columns.size(); ++i)
            out << (fields[i] < 0 ? QString() : exportText(ds.physValue(*row, fields[i]), columns[i].kind));
        ++*row;
        return true;
    };
}

namespace {
// The dataset whose report window reads it in the background: openSelect only sets its select.
const DataSet *readInBackground = nullptr;
} // namespace

// Old parameters are cleared first so a filter left empty this time binds nothing from the last
// read. The dataset that read() is preparing is only given its select; BackgroundList does the
// opening.
void openSelect(DataSet &ds, const QString &select, const QVariantMap &params)
{
    ds.clearParams();
    ds.SelectSQL = select;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        ds.setParam(it.key(), it.value());
    if (&ds != readInBackground)
        ds.open();
}

// Gives "(с dd.MM.yyyy по dd.MM.yyyy)", both ends included as entered.
QString periodText(const QDate &from, const QDate &to)
{
    return QStringLiteral("(с ") + from.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" по ")
           + to.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(')');
}

namespace {

// Text and Plain look alike on screen; the apostrophe exists only in the export.
DataSetModel::Format gridFormat(Cell kind)
{
    using F = DataSetModel::Format;
    switch (kind) {
    case Cell::Integer: return F::Integer;
    case Cell::Money: return F::Money;
    case Cell::Date: return F::Date;
    case Cell::DateTime: return F::DateTime;
    case Cell::Text:
    case Cell::Plain: return F::Text;
    }
    return F::Text;
}

// One grid column per report column, in the same order, so a grid column index matches m_columns.
QList<DataSetModel::Column> gridColumns(const QList<ReportColumn> &columns)
{
    QList<DataSetModel::Column> grid;
    for (const ReportColumn &c : columns)
        grid.append({c.heading, c.field, c.width, gridFormat(c.kind)});
    return grid;
}

} // namespace

} // namespace reportwindows

using namespace reportwindows;

// OpenOffThread is set before the grid and BackgroundList are built on the dataset. On a failed
// read the dataset is closed and readEnded(false) marks the failure, so the export refuses. The
// grid is refreshed before the error message box appears.
TReportWindow::TReportWindow(const QString &caption, const QString &datasetName,
                             const QList<ReportColumn> &columns, QWidget *parent)
    : QDialog(parent), m_columns(columns), m_data(std::make_unique<DataSet>(DM, datasetName))
{
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    // A report over years reads for seconds: its rows are read in the background (see read()); anything else that
    // opens the dataset reads on the background reader too, the window painting meanwhile.
    m_data->OpenOffThread = true;

    filterBar = new QHBoxLayout;
    findButton = ui::button(QStringLiteral("Сформировать"), this);
    findButton->setDefault(true); // Enter in a filter runs the report
    findButton->setAutoDefault(true);

    reportGrid = new DataGrid(*m_data, gridColumns(columns), caption, this);
    m_load = new BackgroundList(*m_data, reportGrid, this);
    connect(m_load, &BackgroundList::firstRowsShown, this, &TReportWindow::firstRowsShown);
    connect(m_load, &BackgroundList::loaded, this, [this] { readEnded(true); });
    connect(m_load, &BackgroundList::failed, this, [this](const QString &error) {
        m_data->close(); // the grid stays empty
        readEnded(false);
        Messages::Error(error);
    });
    middle = new QHBoxLayout;
    middle->addWidget(reportGrid, 3);

    actionBar = new QHBoxLayout;
    exportButton = ui::iconButton(QStringLiteral("Вывод отчёта"), QStringLiteral("x-office-spreadsheet"), this,
                                  QStringLiteral("Вывод отчёта"));
    pdfButton = ui::button(QStringLiteral("PDF"), this);
    pdfdocs::offer(pdfButton);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(filterBar);
    lay->addLayout(middle, 1);
    lay->addLayout(actionBar);
    resize(1200, 620);

    connect(findButton, &QPushButton::clicked, this, [this] { find(); });
    connect(exportButton, &QToolButton::clicked, this, [this] { exportReport(); });
    connect(pdfButton, &QPushButton::clicked, this, &TReportWindow::exportPdf);
    // A click on a heading sorts the rows on screen (again: the other way); the export keeps the query's order.
    connect(reportGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        const auto &cols = reportGrid->dataModel()->columns();
        // An out-of-range section or an empty report is ignored; sorting acts on the dataset's
        // rows, and showRows repaints them.
        if (column < 0 || column >= cols.size() || m_data->isEmpty())
            return;
        TDM::SortCustomClientDataSet(*m_data, cols[column].field);
        reportGrid->showRows();
    });
}

TReportWindow::~TReportWindow() = default;

// The stretch, the find button, the export button and the PDF button go in on the first show,
// after the filters and actions added by addTextFilter, addPeriodFilter and addAction. That keeps
// these buttons at the right end of their bars. The indexOf check stops a later show from adding
// them twice.
void TReportWindow::showEvent(QShowEvent *event)
{
    if (filterBar->indexOf(findButton) < 0) {
        filterBar->addStretch();
        filterBar->addWidget(findButton, 0, Qt::AlignBottom);
        actionBar->addStretch();
        actionBar->addWidget(exportButton);
        actionBar->addWidget(pdfButton);
    }
    QDialog::showEvent(event);
}

int TReportWindow::run()
{
    resetFilters();
    // The window is on the screen before the report is read: a long read shows a busy cursor over a painted
    // window instead of a menu that seems to hang.
    setWindowModality(Qt::ApplicationModal);
    show();
    // Input events are excluded, so the window paints but no click can act before the first
    // find().
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    find();
    return ModalRunner::exec(this);
}

// The button goes into actionBar before showEvent's stretch, so actions sit on the left.
QToolButton *TReportWindow::addAction(const QString &hint, const QString &themeIcon, std::function<void()> action)
{
    QToolButton *b = ui::iconButton(hint, themeIcon, this, hint);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    actionBar->addWidget(b);
    connect(b, &QToolButton::clicked, this, std::move(action));
    return b;
}

QToolButton *TReportWindow::addGoToOrder(const QString &keyField)
{
    return addAction(QStringLiteral("Перейти к заказу"), QStringLiteral("go-jump"),
                     [this, keyField] { goToOrder(keyField); });
}

QToolButton *TReportWindow::addClientInfo(const QString &keyField)
{
    return addAction(QStringLiteral("Показать информацию о клиенте"), QStringLiteral("user-identity"),
                     [this, keyField] { clientInfo(keyField); });
}

QToolButton *TReportWindow::addGoodsInfo(const QString &keyField)
{
    return addAction(QStringLiteral("Показать информацию о товаре"), QStringLiteral("document-properties"),
                     [this, keyField] { goodsInfo(keyField); });
}

QToolButton *TReportWindow::addServiceInfo(const QString &keyField)
{
    return addAction(QStringLiteral("Показать информацию об услуге"), QStringLiteral("document-properties"),
                     [this, keyField] { serviceInfo(keyField); });
}

QToolButton *TReportWindow::addLetter(std::function<void()> send)
{
    return addAction(QStringLiteral("Отправить письмо"), QStringLiteral("mail-message-new"), std::move(send));
}

// The pick button exists only when `pick` is given; otherwise *pickButton is left untouched and
// the caller's own value stands.
QLineEdit *TReportWindow::addTextFilter(const QString &title, std::function<void()> pick, QToolButton **pickButton)
{
    auto *box = new QGroupBox(title, this);
    auto *lay = new QHBoxLayout(box);
    QLineEdit *edit = ui::lineEdit(20, box);
    ui::setAccessible(edit, title);
    lay->addWidget(edit, 1);
    if (pick) {
        QToolButton *b = ui::iconButton(QStringLiteral("Выбрать: ") + title, QString(), box, QStringLiteral("..."));
        lay->addWidget(b);
        connect(b, &QToolButton::clicked, this, std::move(pick));
        if (pickButton)
            *pickButton = b;
    }
    box->setMaximumWidth(360);
    filterBar->addWidget(box, 1);
    return edit;
}

// `from` and `to` are set to new editors owned by the box; the caller's pointers are overwritten.
QGroupBox *TReportWindow::addPeriodFilter(const QString &title, QDateEdit *&from, QDateEdit *&to)
{
    auto *box = new QGroupBox(title, this);
    auto *lay = new QHBoxLayout(box);
    from = new QDateEdit(box);
    to = new QDateEdit(box);
    for (QDateEdit *d : {from, to}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    lay->addWidget(ui::label(QStringLiteral("с"), from, box));
    lay->addWidget(from);
    lay->addWidget(ui::label(QStringLiteral("по"), to, box));
    lay->addWidget(to);
    ui::setAccessible(from, title + QStringLiteral(" с"));
    ui::setAccessible(to, title + QStringLiteral(" по"));
    filterBar->addWidget(box);
    return box;
}

void TReportWindow::resetPeriod(QDateEdit *from, QDateEdit *to)
{
    const Period m = currentMonth();
    from->setDate(m.from);
    to->setDate(m.to);
}

bool TReportWindow::checkPeriod(const Period &period)
{
    if (period.valid())
        return true;
    Messages::Warning(ReversedPeriodText());
    return false;
}

void TReportWindow::pickInto(const CatalogueOpener &open, const QString &fromMod,
                             const QList<QPair<QString, QLineEdit *>> &fields)
{
    // Every field named in `fields` is copied from the picked row into its edit, and every row is
    // answered with true.
    open(this, fromMod, [fields](const pick::Row &r) {
        for (const auto &[field, edit] : fields)
            edit->setText(r.value(field).toString());
        return true;
    });
}

// The current row is taken before reopening so standOn has a position to fall back on.
// readInBackground is set only while open() runs, so openSelect leaves the opening to
// BackgroundList, and it is cleared on both paths. m_readFailed is reset before start() because a
// read that ends at once sets it through readEnded. The result is false only when the read already
// failed.
bool TReportWindow::read(const std::function<void()> &open, const QVariant &standOnKey)
{
    // The report's select and parameters go on the dataset; its rows are read in the background and stream onto the
    // grid while the window takes typing and clicks. A new read supersedes the one running.
    const int row = m_data->recNo();
    readInBackground = m_data.get();
    try {
        open();
        m_data->dm()->requireConnection(); // the background reader attaches with this connection's login
    } catch (const DbError &e) {
        readInBackground = nullptr;
        m_data->close();
        readEnded(false);
        Messages::Error(e.text());
        return false;
    }
    readInBackground = nullptr;
    m_readFailed = false;
    m_load->start(BackgroundList::Mode::Stream);
    if (standOnKey.isValid())
        m_load->standOn(standOnKey, row);
    return m_load->reading() || !m_readFailed;
}

// Ends both successful and failed reads; rowsRead is what the ranking chart waits for.
void TReportWindow::readEnded(bool ok)
{
    m_readFailed = !ok;
    reportGrid->showRows();
    emit rowsRead();
}

bool TReportWindow::reading() const
{
    return m_load->reading();
}

void TReportWindow::waitForRows()
{
    m_load->wait();
}

// The chart takes 2 of the 5 stretch parts beside the grid's 3 and is redrawn after every read
// from NAZV and CNT, so the report's select must return both fields.
PopularityChart *TReportWindow::addRankingChart(const QString &accessibleName)
{
    auto *chart = new PopularityChart(accessibleName, this);
    middle->addWidget(chart, 2);
    connect(this, &TReportWindow::rowsRead, chart,
            [this, chart] { chart->showRanking(data(), QStringLiteral("NAZV"), QStringLiteral("CNT")); });
    return chart;
}

// An empty report gives an invalid QVariant, which callers turn into key 0 with toInt().
QVariant TReportWindow::current(const QString &field) const
{
    return m_data->isEmpty() ? QVariant() : m_data->field(field);
}

// `layout` is a copy; its headings are rebuilt from m_columns, with exportHeading used when set
// and the grid heading otherwise. An empty sheet path from WriteExport means nothing is opened.
void TReportWindow::exportWith(reports::ExportLayout layout)
{
    // The whole report: a read still running is waited for.
    m_load->wait();
    // An empty grid after a failed read is no report of an empty period.
    if (m_readFailed) {
        Messages::Error(QStringLiteral("Отчёт не сформирован: его данные не прочитаны. Сформируйте отчёт ещё раз."));
        return;
    }
    QList<ExportColumn> columns;
    layout.headings.clear();
    for (const ReportColumn &c : m_columns) {
        layout.headings << (c.exportHeading.isEmpty() ? c.heading : c.exportHeading);
        columns.append({c.heading, c.field, c.kind});
    }
    if (!m_asPdf) {
        ui::ExportList(layout, datasetRows(*m_data, columns));
        return;
    }
    const QString sheet = ui::WriteExport(layout, datasetRows(*m_data, columns));
    if (!sheet.isEmpty())
        pdfdocs::open(this, {sheet});
}

// m_asPdf holds only for the duration of exportReport(), so exportWith reached from it writes a
// sheet and opens it as PDF; every other export stays a list.
void TReportWindow::exportPdf()
{
    m_asPdf = true;
    exportReport();
    m_asPdf = false;
}

// The busy cursor lasts only while the order is searched for, and LocateOrder's result is not
// checked. The orderShown hook learns whether the whole list, archived included, had to be shown.
// accept() then closes the report.
void TReportWindow::goToOrder(const QString &keyField)
{
    if (m_data->isEmpty())
        return;
    const int kod = current(keyField).toInt();
    bool archived = false;
    try {
        ui::BusyCursor busy;
        LocateOrder(kod, &archived);
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    if (orderShownRef())
        orderShownRef()(archived);
    accept();
}

void TReportWindow::clientInfo(const QString &keyField)
{
    // The right is checked before emptiness, so a user without it gets the refusal even on an
    // empty report.
    if (!Messages::CheckRight(Session::rights().ClientsView()))
        return;
    if (m_data->isEmpty())
        return;
    TKlient::EditClient(this, current(keyField).toInt());
}

void TReportWindow::goodsInfo(const QString &keyField)
{
    if (!Messages::CheckRight(Session::rights().GoodsView()))
        return;
    if (m_data->isEmpty())
        return;
    TTovRec::Execute(this, current(keyField).toInt());
}

void TReportWindow::serviceInfo(const QString &keyField)
{
    if (!Messages::CheckRight(Session::rights().ServicesView()))
        return;
    if (m_data->isEmpty())
        return;
    TUsl::EditService(this, current(keyField).toInt());
}

// RDB$DATABASE has one row and MDAT is left-joined, so a row comes back even without MDAT's record
// 1 or the client. Missing values become empty strings. The client's address lands in UserMail.
void TReportWindow::fillLetterCompany(LetterValues &v, int klientKod)
{
    const auto rows = DM->select(QStringLiteral("select (select EMAIL from KLIENT where KOD=:KL), m.NAIM, m.FAKADR, "
                                                "m.TEL, m.FAKS from RDB$DATABASE left join MDAT m on m.KOD=1"),
                                 {{QStringLiteral("KL"), klientKod}});
    if (rows.isEmpty())
        return;
    const QVariantList &r = rows.first();
    v.UserMail = r.value(0).toString();
    v.MainName = r.value(1).toString();
    v.MainAddress = r.value(2).toString();
    v.MainTel = r.value(3).toString();
    v.MainFax = r.value(4).toString();
}

// Nothing happens without a hook or on an empty report. values() is called inside the try, so a
// DbError while gathering the letter's values is shown too.
void TReportWindow::sendLetterWith(const std::function<LetterValues()> &values)
{
    if (!letterHookRef() || data().isEmpty())
        return;
    try {
        letterHookRef()(this, values());
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
}
