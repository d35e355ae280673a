#pragma once
#include "data/dataset.h"
#include "reports/export.h"
#include "ui/datasetmodel.h"
#include "ui/listexport.h"
#include "ui/pickbar.h"

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QVariantMap>
#include <functional>
#include <memory>

class QDateEdit;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QToolButton;
class BackgroundList;
class DataGrid;
class PopularityChart;

// The report windows of the "Отчёты" menu and what they share: a filter bar with "Сформировать" (the default
// button), a read-only grid over the report's dataset, an action bar with the common actions (go to order, client /
// goods / service information, letter) and "Вывод отчёта" at its right end.
namespace reportwindows {

// Values a letter about a report row starts from (the letter window fills its template with them).
struct LetterValues {
    QString ClientName, SpisTovar, ZakazDeb, UserMail;
    QString MainName, MainAddress, MainTel, MainFax;
};
// "Отправить письмо": the application installs the letter window here. Unset, the button does nothing.
using LetterHook = std::function<void(QWidget *parent, const LetterValues &values)>;
void setLetterHook(LetterHook hook);
const LetterHook &letterHook();

// "Перейти к заказу": after the orders list stands on the order, the main window shows it. archived is
// true when the list had to be reread with the archived orders (the main window ticks "Показать архивные" and
// clears its search fields then). Unset, only the list is placed.
using OrderShownHook = std::function<void(bool archived)>;
void setOrderShownHook(OrderShownHook hook);

// The orders list of the main window stands on the order with this key under the search set (DM's orders filter),
// reading the list again when the filter changed; false when it does not list the order. Installed by the
// application; unset, LocateOrder only says whether the order exists.
using OrderLocator = std::function<bool(int kodZak)>;
void setOrderLocator(OrderLocator locator);

// Places the orders list on the order with this key; when the list does not hold it, reads the list again with
// every order, archived ones included, and no search text. False when the order does not exist. Throws DbError.
bool LocateOrder(int kodZak, bool *archived = nullptr);

// A report period of whole days: from the first moment of `from` up to the first moment of the day after `to`.
struct Period {
    QDate from, to;
    QDateTime D1() const;
    QDateTime D2() const;
    bool valid() const { return from.isValid() && to.isValid() && from <= to; }
};
// The current month: its first and its last day.
Period currentMonth();
// The message of a period whose end lies before its start.
QString ReversedPeriodText();

// "%text%" for a like-filter; empty text gives no condition, so rows whose column is NULL are listed too.
// like(column, param, text, params) returns " and lower(column) like lower(:param)" and sets the parameter, or
// "" for an empty text.
QString like(const QString &column, const QString &param, const QString &text, QVariantMap &params);

// The goods lines of the orders with their order, client and goods item (zt, z, k, t), for the goods reports.
extern const QString GoodsLinesFrom;
// The like-filters on the goods item's barcode (:SK) and name (:NAZV).
QString goodsLike(const QString &strihkod, const QString &nazv, QVariantMap &params);

// How an exported value is written.
enum class Cell { Text, Plain, Integer, Money, Date, DateTime };
struct ExportColumn {
    QString heading;
    QString field;
    Cell kind = Cell::Text;
};
// The text of one exported value: Text keeps the value as text (a leading apostrophe, so digits stay digits),
// Plain is written as typed input, numbers in decimal, money through the money formatter, dates "dd.MM.yyyy" and
// moments "dd.MM.yyyy hh:mm".
QString exportText(const QVariant &value, Cell kind);
// The rows of a dataset in its query order, one text per column.
reports::RowSource datasetRows(const DataSet &ds, const QList<ExportColumn> &columns);

// One column of a report, on screen and in its export: the heading (the export's own when exportHeading is set),
// the field, the grid's width in pixels and how the value is shown and written.
struct ReportColumn {
    QString heading;
    QString field;
    int width = -1;
    Cell kind = Cell::Text;
    QString exportHeading = {};
};

// Reads the dataset with this select (its conditions and order already in it) and these parameters. Throws DbError.
// Called by a report window's read, it only sets them: the window reads the rows in the background.
void openSelect(DataSet &ds, const QString &select, const QVariantMap &params);
// "(с 01.03.2026 по 31.03.2026)": a report period as export titles show it.
QString periodText(const QDate &from, const QDate &to);

// A catalogue window's opener in a pick mode (TKlient::Execute, TTov::Execute, TUsl::Execute).
using CatalogueOpener = std::function<int(QWidget *parent, const QString &fromMod, pick::Receiver receiver)>;

} // namespace reportwindows

// One report window of the common shape. A report names its columns once (grid and export), adds its filters to
// filterBar and its actions (the common ones through addGoToOrder ... addLetter, its own through addAction), and
// implements find(), resetFilters() and exportReport().
class TReportWindow : public QDialog {
    Q_OBJECT
public:
    // The dataset is the window's own; a report defines its select and calculated fields in its constructor.
    TReportWindow(const QString &caption, const QString &datasetName,
                  const QList<reportwindows::ReportColumn> &columns, QWidget *parent = nullptr);
    ~TReportWindow() override;

    DataSet &data() { return *m_data; }
    const DataSet &data() const { return *m_data; }

    QHBoxLayout *filterBar;
    QPushButton *findButton;    // "Сформировать"
    DataGrid *reportGrid;
    QHBoxLayout *actionBar;
    QToolButton *exportButton;  // "Вывод отчёта"
    QPushButton *pdfButton;     // "PDF": the export saved as PDF (one page wide) and opened

    // "Сформировать": the dataset read again with the filters, in the background (the rows stream onto the grid;
    // rowsRead() follows when the read has ended); a refused filter shows its message and keeps the rows. False
    // when nothing is read (or the read has already failed).
    virtual bool find() = 0;
    // A read of the report is running; waitForRows waits until it has ended (for an export, and for tests).
    bool reading() const;
    void waitForRows();
    bool readFailed() const { return m_readFailed; }
    // The menu opener's filters.
    virtual void resetFilters() = 0;
    virtual void exportReport() = 0;
    // "PDF": the report's export (exportReport) written and made PDF instead of opened as a sheet.
    void exportPdf();

    // The menu opener: filters reset, the window shown and painted, the report read under a busy cursor, then
    // the window runs modally.
    int run();

    // Common actions on the current row's keys.
    void goToOrder(const QString &keyField);
    void clientInfo(const QString &keyField);
    void goodsInfo(const QString &keyField);
    void serviceInfo(const QString &keyField);
    // "Отправить письмо": the letter hook with the values of the current row, when a hook is installed and the
    // report has rows; a database error reading the values is shown.
    void sendLetterWith(const std::function<reportwindows::LetterValues()> &values);
    // The company's values of a letter and the client's e-mail. Throws DbError.
    static void fillLetterCompany(reportwindows::LetterValues &v, int klientKod);

protected:
    QToolButton *addAction(const QString &hint, const QString &themeIcon, std::function<void()> action);
    // The common actions on the current row's keys, with their captions and icons.
    QToolButton *addGoToOrder(const QString &keyField);
    QToolButton *addClientInfo(const QString &keyField);
    QToolButton *addGoodsInfo(const QString &keyField);
    QToolButton *addServiceInfo(const QString &keyField);
    QToolButton *addLetter(std::function<void()> send);
    // A group box with a line edit of 20 characters (and a "..." button when pick is given) added to the filter
    // bar.
    QLineEdit *addTextFilter(const QString &title, std::function<void()> pick = {}, QToolButton **pickButton = nullptr);
    // A "с" / "по" group added to the filter bar.
    QGroupBox *addPeriodFilter(const QString &title, QDateEdit *&from, QDateEdit *&to);
    // The period filter on the current month.
    static void resetPeriod(QDateEdit *from, QDateEdit *to);
    // False, with the message of a reversed period, when the period's end lies before its start.
    static bool checkPeriod(const reportwindows::Period &period);
    // The catalogue opened in the pick mode fromMod; the chosen row's fields go into the filters.
    void pickInto(const reportwindows::CatalogueOpener &open, const QString &fromMod,
                  const QList<QPair<QString, QLineEdit *>> &fields);
    // Sets the dataset's select with `open` (openSelect) and reads its rows in the background, superseding a read
    // still running; a database error is shown and the grid shows no rows. With standOnKey the row with that KOD
    // becomes current when it comes (otherwise the row at the same place).
    bool read(const std::function<void()> &open, const QVariant &standOnKey = QVariant());
    // The current row's value (null without rows).
    QVariant current(const QString &field) const;
    // The report's rows to a spreadsheet, every column with its heading (layout.headings is filled here).
    void exportWith(reports::ExportLayout layout);
    QHBoxLayout *middle; // the grid, and what a report shows beside it
    // "Сформировать" of a report over filter.period: the period checked (a reversed one refused with its
    // message), then the dataset read with open(data(), filter).
    template <class Filter>
    bool readPeriod(const Filter &filter, void (*open)(DataSet &, const Filter &))
    {
        if (!checkPeriod(filter.period))
            return false;
        return read([this, filter, open] { open(data(), filter); });
    }
    // A chart beside the grid of the first rows by NAZV and CNT, drawn again after every read.
    PopularityChart *addRankingChart(const QString &accessibleName);
    // "Сформировать" at the end of the filter bar and "Вывод отчёта" at the end of the actions, once the report
    // has added its own.
    void showEvent(QShowEvent *event) override;

signals:
    // The first rows of a read are on screen (the rest streams in after them).
    void firstRowsShown();
    // After every read of the report, whether it succeeded or not.
    void rowsRead();

private:
    void readEnded(bool ok);
    QList<reportwindows::ReportColumn> m_columns;
    std::unique_ptr<DataSet> m_data;
    BackgroundList *m_load;
    bool m_readFailed = false; // the last read of m_data failed: there is nothing to export
    bool m_asPdf = false;      // exportWith writes the sheet for exportPdf
};
