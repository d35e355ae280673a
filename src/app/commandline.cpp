/*
 * Reads the command line in two passes. textToPrint scans raw argv for help and version before the
 * application object exists. parse turns the remaining arguments into Options and stops at the
 * first error. sendMessagesToConsole installs a message handler that writes to standard error, for
 * runs that open no window.
 */
#include "app/commandline.h"

#include "ui/messages.h"

#include <cstdio>
#include <cstring>

namespace commandline {

Options parse(const QStringList &arguments)
{
    Options o;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        // An option that takes a value consumes the next argument by advancing i, so the value is
        // never read as an option. For example, "--data /srv/shop --check" sets commandLineDir and
        // then check.
        const bool hasValue = i + 1 < arguments.size();
        if (a == QLatin1String("--check")) {
            o.check = true;
            // With asking forbidden, a folder without a shop ends in an error rather than a
            // window.
            o.start.mayAsk = false;
        } else if (a == QLatin1String("--data") && hasValue) {
            // A repeated --data keeps the last value.
            o.start.commandLineDir = arguments.at(++i);
        } else if (a == QLatin1String("--create-shop") && hasValue) {
            const QString kind = arguments.at(++i);
            if (kind == QLatin1String("empty"))
                o.start.shopWithoutAsking = newshop::Choice::Kind::Empty;
            else if (kind == QLatin1String("demo"))
                o.start.shopWithoutAsking = newshop::Choice::Kind::Demo;
            else
                o.error = QStringLiteral("--create-shop takes empty or demo, not %1").arg(kind);
        } else if (a == QLatin1String("--data") || a == QLatin1String("--create-shop")) {
            // Reached only when --data or --create-shop is the last argument.
            o.error = QStringLiteral("%1 needs a value").arg(a);
        } else {
            o.error = QStringLiteral("unknown argument %1").arg(a);
        }
        // The first error ends parsing, so Options carries a single error and later arguments are
        // not read.
        if (!o.error.isEmpty())
            break;
    }
    return o;
}

std::optional<QString> textToPrint(int argc, char **argv, const QString &version)
{
    bool help = false, showVersion = false;
    for (int i = 1; i < argc; ++i) {
        // Each flag is looked for among all arguments, and help wins when both are present; any
        // other argument is ignored at this stage.
        help = help || std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
        showVersion = showVersion || std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0;
    }
    if (help)
        return helpText();
    if (showVersion)
        return QStringLiteral("velmora %1\n").arg(version);
    return std::nullopt;
}

QString helpText()
{
    return QStringLiteral(
        "Usage: velmora [--data DIR] [--create-shop empty|demo] [--check]\n"
        "       velmora --version | --help\n"
        "\n"
        "Вельмора: hire and sale of goods for a shop.\n"
        "\n"
        "  --data DIR                 keep the shop's data in DIR (default: a Connection beside the program,\n"
        "                             else the folder chosen at the first start, else ~/.local/share/velmora)\n"
        "  --create-shop empty|demo   on the first start of a data folder without a shop, make a new empty shop\n"
        "                             or the demo shop without asking\n"
        "  --check                    open the data folder and the database, bring it up to date, print\n"
        "                             \"velmora: ready DIR\" and end before the login (exit status 1 on failure)\n"
        "  -v, --version              print the version and end\n"
        "  -h, --help                 print this help and end\n");
}

namespace {
struct ConsoleMessages : Messages::Handler {
    bool show(Messages::Kind, const QString &, const QString &text, Messages::Buttons) override
    {
        // The kind and title are dropped; only the text is printed, prefixed as shown.
        std::fprintf(stderr, "velmora: %s\n", text.toUtf8().constData());
        // False is the answer every question receives while this handler is installed.
        return false;
    }
};
} // namespace

void sendMessagesToConsole()
{
    // A function-local static keeps the pointer given to setHandler valid until the program ends;
    // a second call installs the same object again.
    static ConsoleMessages console;
    Messages::setHandler(&console);
}

} // namespace commandline
