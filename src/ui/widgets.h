#pragma once
#include <QCursor>
#include <QGuiApplication>
#include <QString>

class QLabel;
class QWidget;
class QToolButton;
class QPushButton;
class QLineEdit;

namespace ui {

// Busy cursor for the length of a scope.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// A label for an input: sets the buddy and gives the input the label's text as its accessible name.
QLabel *label(const QString &text, QWidget *buddy, QWidget *parent = nullptr);
// A button with a caption; its accessible name is the caption without the mnemonic '&'.
QPushButton *button(const QString &caption, QWidget *parent = nullptr);
// An icon button: the hint is its tooltip and its accessible name.
QToolButton *iconButton(const QString &hint, const QString &themeIcon, QWidget *parent = nullptr,
                        const QString &fallbackText = QString());
// A line edit limited to the column width.
QLineEdit *lineEdit(int maxLength, QWidget *parent = nullptr);
void setAccessible(QWidget *w, const QString &name);

} // namespace ui
