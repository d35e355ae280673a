#pragma once
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QString>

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

// A label that shows a value ("Свободно на период: 3 из 6"). Its accessible name is what it shows, after the caption
// that stands beside it when there is one ("Рекомендованный залог: Документ"), so a screen reader reads the value
// and not only what it is; with nothing shown the name is the caption. Set its text through this class: a call
// through a QLabel pointer would leave the name behind.
class ValueLabel : public QLabel {
    Q_OBJECT
public:
    explicit ValueLabel(const QString &caption = QString(), QWidget *parent = nullptr);
    void setText(const QString &text);
    void clear();

private:
    void updateAccessibleName();
    QString m_caption;
};

} // namespace ui
