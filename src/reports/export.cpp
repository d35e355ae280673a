#include "reports/export.h"

#include <QFile>

#include <exception>

namespace reports {

bool WriteList(const ExportLayout &layout, const RowSource &rows, const QString &path, QString *error)
{
    auto failed = [&](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    const int columns = int(layout.headings.size());
    if (columns == 0)
        return failed(QStringLiteral("an export needs at least one column"));
    const QString last = ColumnLetter(columns);
    const Area headings{4, 1, 4, columns};

    // Rows go to the file as they come: only the row being filled and the one above it are held.
    Sheet sheet;
    if (!sheet.Open(path))
        return failed(sheet.error());
    // Title and subtitle texts go in before their rows are formatted.
    sheet.Cells(2, 1, layout.title);
    if (!layout.subtitle.isEmpty())
        sheet.Cells(3, 1, layout.subtitle);
    sheet.Range(QStringLiteral("A2:%1%2").arg(last).arg(2)).Merge().Bold().FontSize(layout.titleFontSize).Center();
    // Without a subtitle row 3 is merged and centred all the same.
    sheet.Range(QStringLiteral("A3:%1%2").arg(last).arg(3)).Merge().Center();

    for (int c = 0; c < columns; ++c)
        sheet.Cells(4, c + 1, layout.headings[c]);
    sheet.Range(headings).Center();

    // The headings and each data row once its values are in: thin lines and text format (a value already read
    // as a number or a date stays one), the columns widened to fit. The headings' medium frame goes on once the
    // first data row has its lines, as it shares its top edge with them.
    auto formatRow = [&](int row) {
        sheet.Range(Area{row, 1, row, columns}).Borders(2).NumberFormat(QStringLiteral("@")).Widen();
    };
    auto frameHeadings = [&] { sheet.Range(headings).Borders(3); };
    formatRow(4);
    int row = 5;
    try {
        QStringList values;
        while (rows && sheet.error().isEmpty()) {
            values.clear();
            if (!rows(values))
                break;
            const int n = std::min(columns, int(values.size()));
            for (int c = 0; c < n; ++c)
                sheet.Cells(row, c + 1, values[c]);
            formatRow(row);
            if (row == 5)
                frameHeadings();
            sheet.WriteRows(row - 1);
            ++row;
        }
    } catch (const std::exception &e) {
        return failed(QString::fromUtf8(e.what())); // the sheet removes what it wrote
    }
    if (row == 5)
        frameHeadings();
    // Printed: the headings on every page, the title on the first.
    sheet.RepeatRows(4, 4);
    return sheet.Close(error);
}

} // namespace reports
