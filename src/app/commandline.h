#pragma once
#include "app/firststart.h"

#include <QString>
#include <QStringList>
#include <optional>

// The program's command line.
namespace commandline {

struct Options {
    firststart::Request start; // --data DIR, --create-shop empty|demo; --check makes start.mayAsk false
    bool check = false;        // --check: start up to the login, say so and end
    QString error;             // an unknown option or a missing value; the program prints usage and ends
};

// The arguments after the program's name (Qt's own options already taken out).
Options parse(const QStringList &arguments);
// What --help (-h) or --version (-v) asks to print (the help when both), or nothing when neither is given. Read
// from argv before the application object exists, so these need no display.
std::optional<QString> textToPrint(int argc, char **argv, const QString &version);
QString helpText();

// Messages go to the standard error output and every question is answered "no": for --check, where no window opens.
void sendMessagesToConsole();

} // namespace commandline
