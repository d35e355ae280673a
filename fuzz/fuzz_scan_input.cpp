// Feeds key presses (keys, texts, modifiers, timestamps, the widget they go to) to the scanner detector.
#include "fuzzsupport.h"
#include "ui/scanner.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A line edit that counts the key presses that reach it.
class CountingEdit : public QLineEdit {
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        ++keys;
        QLineEdit::keyPressEvent(e);
    }
};

const int Keys[] = {Qt::Key_A,     Qt::Key_0,     Qt::Key_Return, Qt::Key_Enter, Qt::Key_Shift,
                    Qt::Key_Tab,   Qt::Key_Escape, Qt::Key_Left,  Qt::Key_Space, Qt::Key_Control,
                    Qt::Key_Delete, Qt::Key_F1,    Qt::Key_AltGr};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Lives as long as the process: Qt's own state goes after it, as in the program.
    static QApplication *app = new QApplication(*argc, *argv);
    Q_UNUSED(app);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    CountingEdit *edits[] = {new CountingEdit, new CountingEdit};
    layout->addWidget(edits[0]);
    layout->addWidget(edits[1]);
    layout->addWidget(new QPushButton(QStringLiteral("OK")));
    ScanDetector detector(&window);
    QStringList codes;
    QObject::connect(&detector, &ScanDetector::scanned, [&](const QString &code) { codes << code; });

    int sent = 0;
    ulong at = in.ConsumeIntegral<ulong>();
    while (in.remaining_bytes() > 0) {
        const int key = in.ConsumeBool() ? in.PickValueInArray(Keys) : in.ConsumeIntegral<int>();
        const auto modifiers = Qt::KeyboardModifiers(in.ConsumeIntegralInRange(0, 0xF) << 25);
        const QString text = fuzz::text(in, 4);
        // Most keys follow closely, as a scanner's do; a timestamp of 0 is a key made by a program.
        const ulong gap = in.ConsumeBool() ? in.ConsumeIntegralInRange<ulong>(0, 40) : in.ConsumeIntegral<ulong>();
        at = in.ConsumeIntegralInRange(0, 15) == 0 ? 0 : at + gap;
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text, in.ConsumeBool());
        press.setTimestamp(at);
        QCoreApplication::sendEvent(edits[in.ConsumeIntegralInRange(0, 1)], &press);
        ++sent;
    }
    detector.flush();
    for (const QString &code : codes)
        fuzz::expect(code.size() >= ScanDetector::MinLength, "a scan has at least the shortest code's length");
    fuzz::expect(edits[0]->keys + edits[1]->keys <= sent, "no key reaches a field twice");
    return 0;
}
