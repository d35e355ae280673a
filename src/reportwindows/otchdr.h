#pragma once
#include "reportwindows/reportwindow.h"

class QComboBox;
class QToolButton;

// "Отчёт о днях рождения": the clients born in a chosen month, by birth date.
class TOtchDr : public TReportWindow {
    Q_OBJECT
public:
    explicit TOtchDr(QWidget *parent = nullptr);
    static int Execute(QWidget *parent);

    static const QStringList &MonthNames(); // "Январь" .. "Декабрь"
    // DM's O_Dr: every client column. False (nothing read) for a month outside 1..12. Throws DbError.
    static bool Open(DataSet &ds, int month);
    // The message of a month outside 1..12.
    static QString WrongMonthText();

    QComboBox *monthCombo; // "Месяц"
    QToolButton *clientInfoButton, *letterButton;

    bool find() override;
    void resetFilters() override;
    void exportReport() override;
    void sendLetter();
    reportwindows::LetterValues letterValues();
};
