#pragma once
#include <QString>
#include <QUrl>
#include <functional>

// The desktop's "open" action: documents, spreadsheets, templates, web pages. Tests record what would open.
namespace Desktop {
using Handler = std::function<bool(const QUrl &)>;
void setHandler(Handler handler);
// Opens a local file with the application the desktop associates with it. False when nothing could open it.
bool openFile(const QString &path);
bool openUrl(const QUrl &url);
} // namespace Desktop
