#pragma once
#include "reports/export.h"
#include "ui/listexport.h"

namespace ui {

// Writes the workbook to a new file in a temporary folder and opens it with the Desktop service.
// On failure shows "Ошибка создания отчёта!" and returns false. path (when given) receives the file written.
// The file stays for the operator. When no application opens it, a message names the file and the result is
// false (path still receives it).
bool ExportList(const reports::ExportLayout &layout, const reports::RowSource &rows, QString *path = nullptr);

// Writes the workbook to a new file in a temporary folder without opening it; returns the file, or "" after the
// message "Ошибка создания отчёта!".
QString WriteExport(const reports::ExportLayout &layout, const reports::RowSource &rows);

} // namespace ui
