#include "ui/listexport.h"

#include "ui/desktop.h"
#include "ui/messages.h"
#include "ui/widgets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryFile>

#include <optional>

namespace ui {

QString WriteExport(const reports::ExportLayout &layout, const reports::RowSource &rows)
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
        written = reports::WriteList(layout, rows, file, &reason);
    }
    if (!written) {
        if (!file.isEmpty())
            QFile::remove(file);
        qWarning("Export \"%s\": %s", qUtf8Printable(layout.title), qUtf8Printable(reason));
        Messages::Error(QStringLiteral("Ошибка создания отчёта!"));
        return {};
    }
    return file;
}

bool ExportList(const reports::ExportLayout &layout, const reports::RowSource &rows, QString *path)
{
    const QString file = WriteExport(layout, rows);
    if (file.isEmpty())
        return false;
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

} // namespace ui
