#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVector>
#include <functional>

namespace ui {
class ValueLabel;
}

class QKeyEvent;
class QStatusBar;
class QWidget;

// A keyboard-wedge barcode scanner types its code as fast keys ending with Enter. The detector watches the key
// events of a widget and its children and tells such a scan from typing by the events' own timestamps: printable
// keys no more than MaxGapMs apart, at least MinLength of them, then Enter within the same gap. A scan emits
// scanned(code) and its keys never reach the widget; typing reaches it unchanged.
//
// Keys of a fast run are held back until it is clear what they are: they are handed to their widget when a slow
// key, a key that is not text or the flush timer (a moment after the last key) shows they were typed. The same
// code scanned again within DuplicateMs of the previous scan's end counts once (a scanner that read it twice).
// A key event without a timestamp (made by a program, as QTest::keyClicks does) is typing.
class ScanDetector : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxGapMs = 30;
    static constexpr int MinLength = 4;
    static constexpr int DuplicateMs = 300;

    // Watches scope and every widget in it now (later children with watch()).
    explicit ScanDetector(QWidget *scope);

    void watch(QWidget *widget);
    // Hands the held keys to their widget now (the flush timer does it a moment after the last key).
    void flush();

signals:
    void scanned(const QString &code);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct HeldKey {
        QPointer<QWidget> receiver;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool autoRepeat;
        ulong timestamp;
    };
    bool keyPressed(QWidget *receiver, QKeyEvent *key);
    bool finishScan(ulong timestamp);
    void replay(const HeldKey &k);

    QVector<HeldKey> m_held;
    ulong m_lastKeyAt = 0;
    QString m_lastCode;
    ulong m_lastScanAt = 0;
    bool m_hasScanned = false;
    bool m_replaying = false;
    QTimer m_flushTimer;
};

// What a window shows when a scan is not taken: a short sound and the reason in its status line, never a box that
// would catch the next scan's keys.
namespace scanner {
// The sound (QApplication::beep() unless replaced; tests count it). An empty function puts the beep back.
void setBeep(std::function<void()> beep);
// The sound and the text in the status line.
void reject(ui::ValueLabel *status, const QString &text);
void reject(QStatusBar *status, const QString &text);
// A scan taken: the text in the status line, no sound.
void report(ui::ValueLabel *status, const QString &text);
// The status line of a window that takes scans: a value label (screen readers hear what it shows), empty.
ui::ValueLabel *statusLine(QWidget *parent);
// "Штрих-код не найден: X"
QString unknownCodeText(const QString &code);
} // namespace scanner
