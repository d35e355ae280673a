#include "ui/windowmemory.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>

#include <memory>
#include <optional>

namespace WindowMemory {
namespace {

QString settingsPath;
QString currentUser;

// The key a window was restored under; it is saved under the same key only (see save()).
const char *const keyProperty = "velmoraWindowKey";

std::unique_ptr<QSettings> openSettings()
{
    if (!settingsPath.isEmpty())
        return std::make_unique<QSettings>(settingsPath, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("velmora"),
                                       QStringLiteral("velmora"));
}

// A name as one level of a settings key: a slash would open a group of its own.
QString keyPart(QString name)
{
    return name.replace('/', '_').replace('\\', '_');
}

// The group of the current user's windows, in the file's section [windows] (the file holds other per-user
// settings too).
QString userGroup()
{
    return currentUser.isEmpty() ? QStringLiteral("windows/start")
                                 : QStringLiteral("windows/users/") + keyPart(currentUser);
}

QString windowKey(const QWidget *window)
{
    QString key = QString::fromLatin1(window->metaObject()->className());
    if (!window->objectName().isEmpty())
        key += '.' + window->objectName();
    return keyPart(key);
}

bool remembers(const QWidget *w)
{
    if (w->windowType() != Qt::Window && w->windowType() != Qt::Dialog)
        return false; // menus, popups, tooltips, tool windows, the splash screen
    return !qobject_cast<const QMessageBox *>(w) && !qobject_cast<const QFileDialog *>(w)
           && !qobject_cast<const QInputDialog *>(w) && !qobject_cast<const QProgressDialog *>(w);
}

// One level of a part's path: its objectName; a page of a stacked widget by its index there (showing a page
// reorders the stack's children); else the class with the index among the parent's children of that class.
QString pathStep(const QWidget *w)
{
    if (!w->objectName().isEmpty())
        return keyPart(w->objectName());
    const QObject *parent = w->parent();
    if (auto *stack = qobject_cast<const QStackedWidget *>(parent))
        return QStringLiteral("page") + QString::number(stack->indexOf(const_cast<QWidget *>(w)));
    const char *cls = w->metaObject()->className();
    int index = 0;
    for (const QObject *sibling : parent->children()) {
        if (sibling == w)
            break;
        if (sibling->isWidgetType() && qstrcmp(sibling->metaObject()->className(), cls) == 0)
            ++index;
    }
    return keyPart(QString::fromLatin1(cls)) + '.' + QString::number(index);
}

QString partPath(const QWidget *part, const QWidget *window)
{
    QStringList steps;
    for (const QWidget *w = part; w != window; w = w->parentWidget())
        steps.prepend(pathStep(w));
    return steps.join('/');
}

// What is remembered of a part, with the number of its sections, tabs or panes: a state is put back only into a
// part with as many.
struct PartState {
    int count;
    QVariant state;
};

std::optional<PartState> partState(const QWidget *w)
{
    if (auto *header = qobject_cast<const QHeaderView *>(w); header && header->orientation() == Qt::Horizontal)
        return PartState{header->count(), header->saveState()};
    if (auto *tabs = qobject_cast<const QTabWidget *>(w))
        return PartState{tabs->count(), tabs->currentIndex()};
    if (auto *splitter = qobject_cast<const QSplitter *>(w))
        return PartState{splitter->count(), splitter->saveState()};
    return std::nullopt;
}

void setPartState(QWidget *w, const QVariant &state)
{
    if (auto *header = qobject_cast<QHeaderView *>(w)) {
        header->restoreState(state.toByteArray()); // a state it cannot read leaves the header as it is
    } else if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
        // Never a tab hidden or disabled meanwhile (the rights hide the cash tab).
        const int tab = state.toInt();
        if (tab >= 0 && tabs->isTabVisible(tab) && tabs->isTabEnabled(tab))
            tabs->setCurrentIndex(tab);
    } else if (auto *splitter = qobject_cast<QSplitter *>(w)) {
        splitter->restoreState(state.toByteArray());
    }
}

// The window's parts: the widgets of this window (not of a window inside it) that have a state to remember.
QList<QWidget *> parts(QWidget *window)
{
    QList<QWidget *> found;
    for (QWidget *w : window->findChildren<QWidget *>())
        if (w->window() == window && partState(w))
            found << w;
    return found;
}

QList<QRect> availableScreens()
{
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens()) // the primary screen first
        areas << screen->availableGeometry();
    return areas;
}

// The window's place when not maximised: the frame's top-left corner (move() places a window by it) and the size
// inside the frame.
QRect normalPlace(const QWidget *window)
{
    const QPoint frameOffset = window->frameGeometry().topLeft() - window->geometry().topLeft();
    const QRect normal = window->normalGeometry();
    return QRect(normal.topLeft() + frameOffset, normal.size());
}

void restore(QWidget *window)
{
    auto settings = openSettings();
    settings->beginGroup(userGroup() + '/' + windowKey(window));
    const QRect place = settings->value(QStringLiteral("place")).toRect();
    if (place.isValid()) {
        // On screen with the frame's borders, where the window system has told them already.
        const QRect inner = window->geometry(), outer = window->frameGeometry();
        const QSize borders(inner.left() - outer.left() + outer.right() - inner.right(),
                            inner.top() - outer.top() + outer.bottom() - inner.bottom());
        const QRect shown = onScreen(QRect(place.topLeft(), place.size() + borders), availableScreens());
        window->move(shown.topLeft());
        window->resize(shown.size() - borders);
        const bool maximized = settings->value(QStringLiteral("maximized")).toBool();
        window->setWindowState(maximized ? window->windowState() | Qt::WindowMaximized
                                         : window->windowState() & ~Qt::WindowMaximized);
    }
    for (QWidget *part : parts(window)) {
        settings->beginGroup(QStringLiteral("parts/") + partPath(part, window));
        const QVariant state = settings->value(QStringLiteral("state"));
        if (state.isValid() && settings->value(QStringLiteral("count")).toInt() == partState(part)->count)
            setPartState(part, state);
        settings->endGroup();
    }
}

void save(QWidget *window)
{
    // Only a window restored under this key: QWidget's destructor hides a window that is still shown when only
    // its QWidget part is left, and then its class name (the key) is QWidget's.
    if (window->property(keyProperty).toString() != windowKey(window))
        return;
    auto settings = openSettings();
    settings->beginGroup(userGroup() + '/' + windowKey(window));
    settings->remove(QString()); // parts the window no longer has go too
    settings->setValue(QStringLiteral("place"), normalPlace(window));
    settings->setValue(QStringLiteral("maximized"), window->isMaximized());
    for (QWidget *part : parts(window)) {
        const PartState ps = *partState(part);
        settings->beginGroup(QStringLiteral("parts/") + partPath(part, window));
        settings->setValue(QStringLiteral("count"), ps.count);
        settings->setValue(QStringLiteral("state"), ps.state);
        settings->endGroup();
    }
}

// Restores a window when it is first shown, saves it when it is hidden. Events of the window system (a window
// minimised and shown again) are not the program's: they change nothing.
class Filter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool show = event->type() == QEvent::Show;
        if ((!show && event->type() != QEvent::Hide) || event->spontaneous() || !watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        if (!w->isWindow() || !remembers(w))
            return false;
        if (!show) {
            save(w);
        } else if (!w->property(keyProperty).isValid()) {
            w->setProperty(keyProperty, windowKey(w));
            restore(w);
        }
        return false;
    }
};

// How much of the title bar must be on a screen for the window to be moved by it: the bar's height, and a width
// to take hold of (the whole width of a narrower window).
constexpr int titleBarHeight = 24;
constexpr int titleBarGrip = 100;

bool titleBarReachable(const QRect &place, const QList<QRect> &screens)
{
    const QRect bar(place.left(), place.top(), place.width(), titleBarHeight);
    for (const QRect &screen : screens) {
        const QRect seen = bar & screen;
        if (seen.height() == titleBarHeight && seen.width() >= qMin(titleBarGrip, place.width()))
            return true;
    }
    return false;
}

qint64 area(const QRect &r)
{
    return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
}

// The screen holding most of the place; when none holds any of it, the nearest (the first of equals).
QRect screenFor(const QRect &place, const QList<QRect> &screens)
{
    QRect best = screens.first();
    qint64 bestShared = 0;
    qint64 bestGap = -1;
    for (const QRect &screen : screens) {
        const qint64 shared = area(place & screen);
        const qint64 dx = qMax(0, qMax(screen.left() - place.right(), place.left() - screen.right()));
        const qint64 dy = qMax(0, qMax(screen.top() - place.bottom(), place.top() - screen.bottom()));
        const qint64 gap = dx * dx + dy * dy;
        if (shared > bestShared || (bestShared == 0 && shared == 0 && (bestGap < 0 || gap < bestGap))) {
            best = screen;
            bestShared = shared;
            bestGap = gap;
        }
    }
    return best;
}

} // namespace

void install()
{
    static QPointer<Filter> filter;
    if (filter)
        return;
    filter = new Filter(qApp);
    qApp->installEventFilter(filter);
}

void setSettingsFile(const QString &path)
{
    settingsPath = path;
}

void setUser(const QString &login)
{
    currentUser = login;
    // A window already on screen (the main window behind the login) takes this user's state.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->property(keyProperty).isValid() && isRemembered(w))
            restore(w);
}

QString user()
{
    return currentUser;
}

bool isRemembered(const QWidget *window)
{
    return openSettings()->contains(userGroup() + '/' + windowKey(window) + QStringLiteral("/place"));
}

QRect onScreen(const QRect &place, const QList<QRect> &screens)
{
    if (screens.isEmpty() || place.isEmpty())
        return place;
    const QRect screen = screenFor(place, screens);
    const bool fits = place.width() <= screen.width() && place.height() <= screen.height();
    if (fits && titleBarReachable(place, screens))
        return place;
    QRect moved(place.topLeft(), place.size().boundedTo(screen.size()));
    moved.moveLeft(qBound(screen.left(), moved.left(), screen.right() - moved.width() + 1));
    moved.moveTop(qBound(screen.top(), moved.top(), screen.bottom() - moved.height() + 1));
    return moved;
}

} // namespace WindowMemory
