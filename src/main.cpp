#include "app/main.h"
#include "core/config.h"
#include "data/dm.h"
#include "ui/application.h"

int main(int argc, char **argv)
{
    config::PinLocalTimeZone();
    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Вельмора"));
    QApplication::setApplicationDisplayName(QStringLiteral("Вельмора"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    TDM dm;
    DM = &dm;
    TMain mainWindow;
    mainWindow.FormCreate();
    mainWindow.showMaximized();
    if (!mainWindow.FormShow())
        return 1;
    return app.exec();
}
