/*
 * Sends every open request to the installed handler when one is set, else to QDesktopServices;
 * openFile makes a file URL first.
 */
#include "ui/desktop.h"

#include <QDesktopServices>

namespace Desktop {
namespace {
Handler g_handler;
}
void setHandler(Handler handler) { g_handler = std::move(handler); }
bool openUrl(const QUrl &url)
{
    if (g_handler)
        return g_handler(url);
    return QDesktopServices::openUrl(url);
}
bool openFile(const QString &path) { return openUrl(QUrl::fromLocalFile(path)); }
} // namespace Desktop
