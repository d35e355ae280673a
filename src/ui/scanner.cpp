/*
 * Watches key presses on a widget and its children and holds back fast printable keys in m_held:
 * an Enter arriving fast after enough of them joins them into a code for scanned(), while a slow
 * key, a key that is not text or the flush timer resends them to their widgets. m_replaying keeps
 * the filter from catching the keys it resends itself. The scanner functions give windows one
 * beep, replaceable through setBeep, and a status line for scans taken or refused.
 */
#include "ui/scanner.h"

#include "ui/widgets.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStatusBar>
#include <QWidget>
#include <utility>

namespace {

// Keys held back are handed over this long after the last one when nothing follows; the decision itself rests
// on the events' timestamps, this only brings typed text to the widget without waiting for the next key.
constexpr int FlushAfterMs = 80;

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// A key that types one visible character (a scanner sends Shift for capitals: that key types nothing).
bool isText(const QKeyEvent *e)
{
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString t = e->text();
    return t.size() == 1 && t.at(0).isPrint();
}

bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
           || key == Qt::Key_AltGr;
}

std::function<void()> &beepFunction()
{
    // One function shared by every caller; it stays empty until setBeep.
    static std::function<void()> f;
    return f;
}

} // namespace

ScanDetector::ScanDetector(QWidget *scope) : QObject(scope)
{
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(FlushAfterMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &ScanDetector::flush);
    watch(scope);
    // Only the children that exist now; later ones need watch().
    for (QWidget *w : scope->findChildren<QWidget *>())
        watch(w);
}

void ScanDetector::watch(QWidget *widget)
{
    widget->installEventFilter(this);
}

bool ScanDetector::eventFilter(QObject *watched, QEvent *event)
{
    // Returning false lets the event go on to the widget unchanged.
    if (m_replaying || event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    return keyPressed(static_cast<QWidget *>(watched), static_cast<QKeyEvent *>(event));
}

bool ScanDetector::keyPressed(QWidget *receiver, QKeyEvent *e)
{
    // Modifiers pass without flushing, so the Shift a scanner sends before a capital does not
    // break the run.
    if (isModifierKey(e->key()))
        return false;
    const ulong at = e->timestamp();
    // A key made by a program rather than a keyboard carries no time: it is typing.
    if (at == 0) {
        flush();
        return false;
    }
    // With nothing held a key is never fast; e.g. a key at 1000 ms followed by one at 1025 ms is
    // 25 ms apart, within MaxGapMs (30), so fast.
    const bool fast = !m_held.isEmpty() && at - m_lastKeyAt <= ulong(MaxGapMs);
    // The Enter that ends a scan is swallowed along with the held keys.
    if (isEnter(e->key()) && fast && m_held.size() >= MinLength)
        return finishScan(at);
    if (!isText(e)) {
        flush();
        return false;
    }
    // A slow key starts a new run: the keys held before it are typing, resent before this one is
    // held, so their order is kept.
    if (!fast)
        flush();
    m_held.append({receiver, e->key(), e->modifiers(), e->text(), e->isAutoRepeat(), at});
    m_lastKeyAt = at;
    m_flushTimer.start();
    // The key is consumed here; it reaches the widget later, and only through replay.
    return true;
}

bool ScanDetector::finishScan(ulong at)
{
    m_flushTimer.stop();
    QString code;
    for (const HeldKey &k : m_held)
        code += k.text;
    const ulong startedAt = m_held.first().timestamp;
    m_held.clear();
    // Measured from this scan's first key to the previous scan's end: a scan ending at 5000 ms and
    // the same code starting at 5200 ms is 200 ms apart, within DuplicateMs (300), so it is not
    // emitted, though its keys are still swallowed.
    const bool repeated = m_hasScanned && code == m_lastCode && startedAt - m_lastScanAt <= ulong(DuplicateMs);
    m_hasScanned = true;
    m_lastCode = code;
    m_lastScanAt = at;
    if (!repeated)
        emit scanned(code);
    return true;
}

void ScanDetector::flush()
{
    m_flushTimer.stop();
    // m_held is emptied before anything is resent, so whatever the resent events run finds no held
    // keys.
    const QVector<HeldKey> held = std::exchange(m_held, {});
    for (const HeldKey &k : held)
        replay(k);
}

void ScanDetector::replay(const HeldKey &k)
{
    // A widget destroyed while its key was held leaves the QPointer null, and the key is dropped.
    if (!k.receiver)
        return;
    m_replaying = true;
    QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.text, k.autoRepeat);
    press.setTimestamp(k.timestamp);
    QCoreApplication::sendEvent(k.receiver, &press);
    m_replaying = false;
}

namespace scanner {

void setBeep(std::function<void()> beep)
{
    beepFunction() = std::move(beep);
}

static void beep()
{
    // An empty function falls back to the system beep.
    if (beepFunction())
        beepFunction()();
    else
        QApplication::beep();
}

void reject(ui::ValueLabel *status, const QString &text)
{
    beep();
    if (status)
        status->setText(text);
}

void reject(QStatusBar *status, const QString &text)
{
    beep();
    if (status)
        status->showMessage(text);
}

void report(ui::ValueLabel *status, const QString &text)
{
    if (status)
        status->setText(text);
}

ui::ValueLabel *statusLine(QWidget *parent)
{
    return new ui::ValueLabel(QStringLiteral("Сканер"), parent);
}

QString unknownCodeText(const QString &code)
{
    return QStringLiteral("Штрих-код не найден: ") + code;
}

} // namespace scanner
