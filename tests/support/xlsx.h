#pragma once
#include <QJsonArray>
#include <QString>

// The cells of a written .xlsx, row by row (values as JSON; dates as text), read with openpyxl through Debian's
// /usr/bin/python3 — a reader we did not write. An empty array when it cannot be read (the reason is logged).
QJsonArray readXlsx(const QString &path);
