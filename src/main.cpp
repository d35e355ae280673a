#include "app/commandline.h"
#include "app/firststart.h"
#include "app/hooks.h"
#include "app/main.h"
#include "core/config.h"
#include "core/net.h"
#include "data/dm.h"
#include "data/skidka.h"
#include "orders/oplata.h"
#include "ui/application.h"
#include "ui/messages.h"
#include "ui/windowmemory.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (const auto text = commandline::textToPrint(argc, argv, QStringLiteral(VELMORA_VERSION))) {
        std::fputs(text->toUtf8().constData(), stdout);
        return 0;
    }
    // Before any thread starts: libcurl's global set-up is not thread-safe.
    net::initGlobal();
    config::PinLocalTimeZone();
    config::KeepListMemory();
    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication::setApplicationDisplayName(QStringLiteral("Вельмора"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    const commandline::Options options = commandline::parse(app.arguments().mid(1));
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "velmora: %s\n\n%s", options.error.toUtf8().constData(),
                     commandline::helpText().toUtf8().constData());
        return 2;
    }
    if (options.check)
        commandline::sendMessagesToConsole();
    WindowMemory::install();
    const QString dataDir = firststart::openDataFolder(options.start);
    if (dataDir.isEmpty())
        return options.check ? 1 : 0;

    TDM dm;
    DM = &dm;
    dm.setAfterCommitReporter([](const QString &text) { Messages::Warning(text); });
    // A cash row written or deleted outside the order editor refreshes the client's accumulated discount.
    payments::setSkidRefresh([](int klKod) { skidka::SkidRefresh(klKod); });
    app::installWindowHooks();
    TMain mainWindow(dataDir);
    mainWindow.FormCreate();
    if (options.check) {
        if (!mainWindow.connectDatabase())
            return 1;
        std::printf("velmora: ready %s\n", dataDir.toUtf8().constData());
        return 0;
    }
    if (!mainWindow.FormShow())
        return 1;
    // Shown after the login, at the logged-in user's remembered place: no jump from one place to another.
    mainWindow.showAtRememberedPlace();
    return app.exec();
}
