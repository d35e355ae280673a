/*
 * A dialog that shows seventeen figures for a date period, each a count and a money sum, in a
 * fixed three-column table, and exports them as a sheet or a PDF. Labels fixes the row order.
 * ComputeSQL builds one query whose result columns come in count/sum pairs in that same order.
 * ComputeParams binds the period to the query's eight placeholders, and Compute maps the single
 * result row onto Figure values. find checks the period, clears the table, computes and fills it.
 * The exports walk the table cells, so they always carry what the table currently shows.
 */
#include "reportwindows/otchitog.h"

#include "core/numbers.h"
#include "data/dm.h"
#include "orders/pdfdocs.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace reportwindows;

TOtchItog::TOtchItog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Итоговый отчёт"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    periodFrom = new QDateEdit(this);
    periodTo = new QDateEdit(this);
    for (QDateEdit *d : {periodFrom, periodTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    findButton = ui::button(QStringLiteral("Сформировать"), this);
    findButton->setDefault(true);
    exportButton = ui::iconButton(QStringLiteral("Вывод отчёта"), QStringLiteral("x-office-spreadsheet"), this,
                                  QStringLiteral("Вывод отчёта"));
    pdfButton = ui::button(QStringLiteral("PDF"), this);
    pdfdocs::offer(pdfButton);
    auto *top = new QHBoxLayout;
    top->addWidget(ui::label(QStringLiteral("Период отчёта: c"), periodFrom, this));
    top->addWidget(periodFrom);
    top->addWidget(ui::label(QStringLiteral("по"), periodTo, this));
    top->addWidget(periodTo);
    top->addWidget(findButton);
    top->addWidget(exportButton);
    top->addWidget(pdfButton);
    top->addStretch();

    // There is one table row per label. Columns 1 and 2 get empty right-aligned items below, so
    // later code can call setText on item(r, c) without a null check.
    figuresGrid = new QTableWidget(int(Labels().size()), 3, this);
    figuresGrid->setHorizontalHeaderLabels({QStringLiteral("Название"), QStringLiteral("Количество"),
                                            QStringLiteral("Сумма")});
    figuresGrid->verticalHeader()->hide();
    figuresGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    figuresGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    figuresGrid->horizontalHeader()->setSectionsMovable(true);
    figuresGrid->setColumnWidth(0, 300);
    figuresGrid->setColumnWidth(1, 110);
    figuresGrid->setColumnWidth(2, 130);
    // Every row gets a fixed height of 26, the same per-row figure used in the minimum height
    // below.
    figuresGrid->verticalHeader()->setDefaultSectionSize(26);
    ui::setAccessible(figuresGrid, QStringLiteral("Итоговый отчёт"));
    for (int r = 0; r < Labels().size(); ++r) {
        figuresGrid->setItem(r, 0, new QTableWidgetItem(Labels()[r]));
        for (int c = 1; c < 3; ++c) {
            auto *item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            figuresGrid->setItem(r, c, item);
        }
    }

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(figuresGrid, 1);
    resize(600, 560);
    setMinimumHeight(26 * 18 + 70); // every figure without scrolling

    // find's result is not needed for the button.
    connect(findButton, &QPushButton::clicked, this, [this] { find(); });
    connect(exportButton, &QToolButton::clicked, this, &TOtchItog::exportReport);
    connect(pdfButton, &QPushButton::clicked, this, &TOtchItog::exportPdf);
}

int TOtchItog::Execute(QWidget *parent)
{
    TOtchItog w(parent);
    // The filters are reset before showing, so the first computation covers the current month.
    w.resetFilters();
    w.setWindowModality(Qt::ApplicationModal);
    w.show();
    // Lets the window paint before the blocking query in find, while holding back user input.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The figures are computed once before the modal loop starts; a failure still leaves the
    // dialog open with empty cells.
    w.find();
    return ModalRunner::exec(&w);
}

const QStringList &TOtchItog::Labels()
{
    static const QStringList labels{"Заключено договоров",
                                    "Арендовано товаров",
                                    "Оказано услуг",
                                    "Продано товаров",
                                    "Товаров в аренде",
                                    "Возвращено товаров",
                                    "Баланс по кассе",
                                    "- Поступление",
                                    "-- поступление платежей",
                                    "-- поступление залоговых платежей",
                                    "-- поступление платежей нал.",
                                    "-- поступление платежей безнал.",
                                    "- Расход",
                                    "-- расход платежей",
                                    "-- возврат залоговых платежей",
                                    "-- расход платежей нал",
                                    "-- расход платежей безнал"};
    return labels;
}

QString TOtchItog::ComputeSQL()
{
    // Each figure is a conditional count and sum: rows 1 to 6 over the orders of the period and their lines,
    // rows 7 to 17 over the cash operations of the period.
    auto pair = [](const QString &cond, const QString &amount, int n) {
        // Example: pair("PR=1", "SUMMA", 8) yields count(case when PR=1 then 1 end) as C8,
        // round(sum(case when PR=1 then SUMMA end), 2) as S8. Rows that fail the condition give
        // null, which count skips and sum ignores, so S8 is null when no row matches.
        return QStringLiteral("count(case when %1 then 1 end) as C%3, round(sum(case when %1 then %2 end), 2) as S%3")
            .arg(cond, amount)
            .arg(n);
    };
    // Goods-line figures: 2 counts every line not of TIP 4, 4 only TIP 4, 5 TIP 1 or 2, and 6 TIP
    // 3.
    const QString goods = QStringList{pair("zt.TIP<>4", "zt.SUMITOG", 2), pair("zt.TIP=4", "zt.SUMITOG", 4),
                                      pair("zt.TIP in (1, 2)", "zt.SUMITOG", 5), pair("zt.TIP=3", "zt.SUMITOG", 6)}
                              .join(QStringLiteral(", "));
    // Cash figures: 7 counts every row of the period, 8..12 split the PR=1 rows by TIP and NAL,
    // and 13..17 split the PR=0 rows the same way.
    const QString cash = QStringList{pair("1=1", "SUMMA", 7),
                                     pair("PR=1", "SUMMA", 8),
                                     pair("PR=1 and TIP=1", "SUMMA", 9),
                                     pair("PR=1 and TIP=2", "SUMMA", 10),
                                     pair("PR=1 and NAL=1", "SUMMA", 11),
                                     pair("PR=1 and NAL=0", "SUMMA", 12),
                                     pair("PR=0", "SUMMA", 13),
                                     pair("PR=0 and TIP=1", "SUMMA", 14),
                                     pair("PR=0 and TIP=0", "SUMMA", 15),
                                     pair("PR=0 and NAL=1", "SUMMA", 16),
                                     pair("PR=0 and NAL=0", "SUMMA", 17)}
                             .join(QStringLiteral(", "));
    // The four ungrouped subqueries each return one row, and they are cross-joined into a single
    // row. C1..S6 come first and k.* adds C7..S17 in the order built above, so result columns 2i
    // and 2i+1 hold figure i's count and sum. Figure 3 counts service lines from ZAKUSL.
    return QStringLiteral("select o.C1, o.S1, g.C2, g.S2, u.C3, u.S3, g.C4, g.S4, g.C5, g.S5, g.C6, g.S6, k.* from "
                          "(select count(*) as C1, round(sum(SUMITOG), 2) as S1 from ZAKAZ "
                          "where DAT>=:P1 and DAT<:P2) o, "
                          "(select %1 from ZAKTOV zt join ZAKAZ z on z.KOD=zt.KODZAK "
                          "where z.DAT>=:P3 and z.DAT<:P4) g, "
                          "(select count(*) as C3, round(sum(zt.SUMITOG), 2) as S3 from ZAKUSL zt "
                          "join ZAKAZ z on z.KOD=zt.KODZAK where z.DAT>=:P5 and z.DAT<:P6) u, "
                          "(select %2 from KASSA where DAT>=:P7 and DAT<:P8) k")
        .arg(goods, cash);
}

QVariantMap TOtchItog::ComputeParams(const Period &period)
{
    QVariantMap p;
    // i takes the values 1, 3, 5 and 7, binding P1..P8: odd names get D1 and even names get D2,
    // one pair per subquery.
    for (int i = 1; i <= 7; i += 2) {
        p.insert(QStringLiteral("P%1").arg(i), period.D1());
        p.insert(QStringLiteral("P%1").arg(i + 1), period.D2());
    }
    return p;
}

QVector<TOtchItog::Figure> TOtchItog::Compute(const Period &period)
{
    // Ungrouped aggregates return one row even over no data. The empty branch below keeps zero
    // counts and null sums.
    const auto rows = DM->select(ComputeSQL(), ComputeParams(period));
    QVector<Figure> figures(Labels().size());
    if (rows.isEmpty())
        return figures;
    const QVariantList &r = rows.first();
    for (int i = 0; i < figures.size(); ++i) {
        figures[i].count = r.value(2 * i).toLongLong();
        // The sum stays a QVariant, so a figure with no matching rows keeps its null.
        figures[i].sum = r.value(2 * i + 1);
    }
    return figures;
}

void TOtchItog::resetFilters()
{
    const Period m = currentMonth();
    periodFrom->setDate(m.from);
    periodTo->setDate(m.to);
    for (int r = 0; r < figuresGrid->rowCount(); ++r)
        for (int c = 1; c < 3; ++c)
            figuresGrid->item(r, c)->setText(QString());
}

bool TOtchItog::find()
{
    const Period period{periodFrom->date(), periodTo->date()};
    // A period that fails valid() only warns and leaves the previous figures untouched, since
    // clearing comes after.
    if (!period.valid()) {
        Messages::Warning(ReversedPeriodText());
        return false;
    }
    // Cleared before the query, so a failure leaves empty cells rather than the previous period's
    // figures.
    for (int r = 0; r < figuresGrid->rowCount(); ++r)
        for (int c = 1; c < 3; ++c)
            figuresGrid->item(r, c)->setText(QString());
    QVector<Figure> figures;
    try {
        // The busy cursor lasts only for the computation and goes away at the end of the try
        // block, also on throw.
        ui::BusyCursor busy;
        figures = Compute(period);
    } catch (const DbError &e) {
        // The database text goes to the log; the user only sees a fixed message.
        qWarning("Итоговый отчёт: %s", qUtf8Printable(e.text()));
        Messages::Error(QStringLiteral("Ошибка при формировании отчёта!"));
        return false;
    }
    for (int r = 0; r < figures.size(); ++r) {
        figuresGrid->item(r, 1)->setText(QString::number(figures[r].count));
        // moneyText receives the raw sum, which may be null for a figure with no rows.
        figuresGrid->item(r, 2)->setText(numbers::moneyText(figures[r].sum));
    }
    return true;
}

QString TOtchItog::cell(int row, int column) const
{
    // row is 1-based as on the sheet, hence row - 1. A missing item gives an empty string.
    const QTableWidgetItem *item = figuresGrid->item(row - 1, column);
    return item ? item->text() : QString();
}

reports::ExportLayout TOtchItog::exportLayout()
{
    reports::ExportLayout layout;
    layout.title = QStringLiteral("Итоговый отчёт");
    layout.headings = QStringList{"Название", "Количество", "Сумма"};
    return layout;
}

reports::RowSource TOtchItog::exportRows() const
{
    // The callback keeps its own row counter starting at 1 and returns false once past the last
    // table row, which ends the rows.
    return [this, row = 1](QStringList &out) mutable {
        if (row > figuresGrid->rowCount())
            return false;
        // Only the label goes through exportText as text. The count and the sum are passed exactly
        // as the table displays them.
        out = QStringList{exportText(cell(row, 0), Cell::Text), cell(row, 1), cell(row, 2)};
        ++row;
        return true;
    };
}

void TOtchItog::exportReport()
{
    ui::ExportList(exportLayout(), exportRows());
}

void TOtchItog::exportPdf()
{
    // An empty path from WriteExport skips opening the PDF.
    const QString sheet = ui::WriteExport(exportLayout(), exportRows());
    if (!sheet.isEmpty())
        pdfdocs::open(this, {sheet});
}
