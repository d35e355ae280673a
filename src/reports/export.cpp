#include "reports/export.h"

#include "ui/desktop.h"
#include "ui/messages.h"
#include "ui/widgets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryFile>

#include <exception>
#include <optional>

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

bool ExportList(const ExportLayout &layout, const RowSource &rows, QString *path)
{
    // A new name of our own in the temporary folder; the file stays there for the operator. QDir::tempPath() is
    // empty when TMPDIR names a folder that does not exist: never fall back to the root folder.
    const QString folder = QDir::tempPath();
    QString file;
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        QTemporaryFile reserved(folder + QStringLiteral("/velmora-export-XXXXXX.xlsx"));
        reserved.setAutoRemove(false);
        if (reserved.open())
            file = reserved.fileName();
    }
    QString reason = QStringLiteral("cannot create a file in the temporary folder \"%1\"").arg(folder);
    bool written = false;
    if (!file.isEmpty()) {
        std::optional<ui::BusyCursor> busy;
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            busy.emplace();
        written = WriteList(layout, rows, file, &reason);
    }
    if (!written) {
        if (!file.isEmpty())
            QFile::remove(file);
        qWarning("Export \"%s\": %s", qUtf8Printable(layout.title), qUtf8Printable(reason));
        Messages::Error(QStringLiteral("Ошибка создания отчёта!"));
        return false;
    }
    if (path)
        *path = file;
    if (!Desktop::openFile(file)) {
        Messages::Warning(QStringLiteral("Не найдено приложение, которое может открыть таблицу .xlsx.\n"
                                         "Таблица сохранена в файле %1")
                              .arg(QDir::toNativeSeparators(file)));
        return false;
    }
    return true;
}

} // namespace reports
