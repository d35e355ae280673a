#include "app/hooks.h"
#include "app/main.h"
#include "core/config.h"
#include "core/net.h"
#include "data/dm.h"
#include "data/skidka.h"
#include "orders/oplata.h"
#include "ui/application.h"
#include "ui/messages.h"

int main(int argc, char **argv)
{
    // Before any thread starts: libcurl's global set-up is not thread-safe.
    net::initGlobal();
    config::PinLocalTimeZone();
    config::KeepListMemory();
    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Вельмора"));
    QApplication::setApplicationDisplayName(QStringLiteral("Вельмора"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    TDM dm;
    DM = &dm;
    dm.setAfterCommitReporter([](const QString &text) { Messages::Warning(text); });
    // A cash row written or deleted outside the order editor refreshes the client's accumulated discount.
    payments::setSkidRefresh([](int klKod) { skidka::SkidRefresh(klKod); });
    app::installWindowHooks();
    TMain mainWindow;
    mainWindow.FormCreate();
    mainWindow.showMaximized();
    if (!mainWindow.FormShow())
        return 1;
    return app.exec();
}
