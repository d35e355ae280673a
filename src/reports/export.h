#pragma once
#include "reports/sheet.h"

#include <QString>
#include <QStringList>
#include <functional>

// List and report exports to a spreadsheet: the common layout (title, subtitle, headings, data rows) written
// to one .xlsx (opened on the desktop by ui::ExportList). Printed, the headings repeat on every page and the
// title stands on the first; the page turns landscape when the columns need it and is fitted to one page wide
// (sheet.h).
namespace reports {

struct ExportLayout {
    QString title;          // row 2, merged over the columns, bold, centred
    QString subtitle;       // row 3 (merged and centred even when empty)
    QStringList headings;   // row 4; the number of columns
    int titleFontSize = 16;
};

// Fills one row at a time: return false when there are no more rows. Each text is read as typed input
// (a number becomes a number, "dd.MM.yyyy" a date, a leading apostrophe keeps the rest as text; the rules are in
// sheet.h). A row shorter than the headings leaves the rest empty; values past the headings are not written.
using RowSource = std::function<bool(QStringList &row)>;

// The workbook written to path, without messages or opening (ui::ExportList opens it for the operator). Each row
// goes to the file as it comes (a temporary file beside path holds the rows until the workbook is closed), so the
// memory taken does not grow with the list.
// False with the reason in *error (a failing row source included); a partly written file is removed.
bool WriteList(const ExportLayout &layout, const RowSource &rows, const QString &path, QString *error = nullptr);

} // namespace reports
