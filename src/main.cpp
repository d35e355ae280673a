#include "app/main.h"
#include "data/dm.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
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
