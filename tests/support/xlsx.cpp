/*
 * Runs an inline openpyxl script in python3 that prints the active sheet's rows as JSON, then
 * parses that printed output.
 */
#include "xlsx.h"

#include <QJsonDocument>
#include <QProcess>
#include <QtGlobal>

QJsonArray readXlsx(const QString &path)
{
    QProcess p;
    p.start("/usr/bin/python3",
            {"-c",
             "import sys, json, openpyxl\n"
             "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
             "print(json.dumps([[c.value for c in r] for r in ws.iter_rows(min_row=1, max_row=ws.max_row)], "
             "default=str))",
             path});
    // A timeout past 60 s or a failed exit is only logged; output that isn't a JSON array yields
    // an empty array.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qWarning("openpyxl: %s", p.readAllStandardError().constData());
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}
