#pragma once
#include <QDialog>

class QLabel;
class QProgressBar;

namespace ui {

// A small window over its parent saying what is being done, with a running bar, for the length of a scope: work
// that runs on the event loop (a conversion, a download) keeps the windows painting, and this one tells the operator
// to wait. It blocks the parent's input, has no buttons and cannot be closed; it is shown, never run modally, so it
// needs no answer.
class WaitWindow : public QDialog {
    Q_OBJECT
public:
    WaitWindow(QWidget *parent, const QString &text);

    QLabel *textLabel;
    QProgressBar *bar;

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override {}
};

} // namespace ui
