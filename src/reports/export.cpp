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
    const QString headings = QStringLiteral("A4:%1%2").arg(last).arg(4);

    Sheet sheet;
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
            ++row;
        }
    } catch (const std::exception &e) {
        return failed(QString::fromUtf8(e.what()));
    }

    // The headings and the data: thin lines and text format; a medium frame on the headings; fitted widths.
    const QString table = QStringLiteral("A4:%1%2").arg(last).arg(row - 1);
    sheet.Range(table).Borders(2).NumberFormat(QStringLiteral("@"));
    sheet.Range(headings).Borders(3);
    sheet.Range(table).AutoFit();
    // Printed: the headings on every page, the title on the first.
    sheet.RepeatRows(4, 4);
    return sheet.Save(path, error);
}

} // namespace reports
