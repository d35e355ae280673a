#pragma once
#include <QList>
#include <QRect>
#include <QString>

class QWidget;

// Every top-level window remembers, per program user, where it stood (position, size, maximised), its grids'
// columns (widths, order, sort column), its current tab and its splitters. One application-wide event filter
// restores a window when it is first shown and saves it when it is hidden (closing hides it), so no window needs
// code of its own. Message boxes, file, input and progress dialogs, menus, popups and tooltips are left alone.
//
// A window is known by its class name (and its objectName when set); its parts by the path of objectNames, or
// class names with the index among siblings of that class, from the window down. A remembered part that no longer
// fits (a grid with another number of columns) is left as the window made it.
namespace WindowMemory {

// Puts the filter in place; later calls do nothing. Needs the application object.
void install();

// The settings file: an INI file at this path; empty (the default): the user's
// QSettings(IniFormat, UserScope, "velmora", "velmora").
void setSettingsFile(const QString &path);

// The program user whose windows are remembered; empty: the windows before login, which have a group of their
// own. A window on screen takes the new user's remembered state when there is one.
void setUser(const QString &login);
QString user();

// Whether the current user has a remembered place for this window.
bool isRemembered(const QWidget *window);

// A window's place (the frame's top-left corner, the size inside the frame) brought onto a screen: it is left as
// it is while a usable part of its title bar is on a screen; otherwise it moves whole onto the screen holding
// most of it, else the nearest one. It is shrunk to that screen when larger. screens: the available areas, the
// primary one first; none: the place is left as it is.
QRect onScreen(const QRect &place, const QList<QRect> &screens);

} // namespace WindowMemory
