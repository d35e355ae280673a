/*
 * Lists the clients born in the month chosen in a combo box, with client info and letter actions
 * on the current row. find turns the combo index into a month number 1..12 and runs Open inside
 * read. resetFilters sets the combo to the current month.
 */
#include "reportwindows/otchdr.h"

#include "core/clock.h"
#include "data/dm.h"
#include "ui/messages.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QToolButton>

using namespace reportwindows;

TOtchDr::TOtchDr(QWidget *parent)
    : TReportWindow(QStringLiteral("Отчёт о днях рождения"), QStringLiteral("O_Dr"),
                    {{"Клиент", "NAME", 220, Cell::Text},
                     {"День рождения", "DENROZD", 100, Cell::Date},
                     {"Телефон", "MOBTEL", 120, Cell::Text},
                     {"Адрес", "ADR", 240, Cell::Text},
                     {"E-mail", "EMAIL", 160, Cell::Text, "E-Mail"}},
                    parent)
{
    auto *box = new QGroupBox(QStringLiteral("Месяц"), this);
    auto *lay = new QHBoxLayout(box);
    monthCombo = new QComboBox(box);
    // The names are added in calendar order, so index 0 is January and the month number is index +
    // 1.
    monthCombo->addItems(MonthNames());
    ui::setAccessible(monthCombo, QStringLiteral("Месяц"));
    lay->addWidget(monthCombo);
    filterBar->addWidget(box);
    clientInfoButton = addClientInfo(QStringLiteral("KOD"));
    letterButton = addLetter([this] { sendLetter(); });
}

int TOtchDr::Execute(QWidget *parent)
{
    TOtchDr w(parent);
    return w.run();
}

const QStringList &TOtchDr::MonthNames()
{
    static const QStringList names{"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                   "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    return names;
}

QString TOtchDr::WrongMonthText()
{
    return QStringLiteral("Месяц должен быть от 1 до 12!");
}

bool TOtchDr::Open(DataSet &ds, int month)
{
    // Months outside 1..12 return before any query is run.
    if (month < 1 || month > 12)
        return false;
    // extract matches the month only. Ordering by the full DENROZD sorts by birth year first, then
    // by day, and KOD breaks ties.
    openSelect(ds, QStringLiteral("select * from KLIENT where extract(MONTH from DENROZD)=:M order by DENROZD, KOD"),
               {{QStringLiteral("M"), month}});
    return true;
}

bool TOtchDr::find()
{
    // With no selection currentIndex is -1, which gives month 0, and the check below rejects it.
    const int month = monthCombo->currentIndex() + 1;
    if (month < 1 || month > 12) {
        Messages::Warning(WrongMonthText());
        return false;
    }
    return read([this, month] { Open(data(), month); });
}

void TOtchDr::resetFilters()
{
    // Clock::today().month() runs 1..12, so minus one is the matching combo index.
    monthCombo->setCurrentIndex(Clock::today().month() - 1);
}

LetterValues TOtchDr::letterValues()
{
    LetterValues v;
    if (data().isEmpty())
        return v;
    v.ClientName = current(QStringLiteral("NAME")).toString();
    // The rows are KLIENT rows, so KOD is the client key itself.
    fillLetterCompany(v, current(QStringLiteral("KOD")).toInt());
    return v;
}

void TOtchDr::sendLetter()
{
    sendLetterWith([this] { return letterValues(); });
}

void TOtchDr::exportReport()
{
    reports::ExportLayout layout;
    // The title carries the month name as it is shown in the combo.
    layout.title = QStringLiteral("Отчёт о днях рождения за ") + monthCombo->currentText();
    exportWith(layout);
}
