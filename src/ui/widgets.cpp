/*
 * Helpers that build labels, buttons and line edits and give each an accessible name taken from
 * its caption. ValueLabel keeps its accessible name in step with its text by recomputing it after
 * every setText and clear.
 */
#include "ui/widgets.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace ui {

void setAccessible(QWidget *w, const QString &name)
{
    // E.g. "&Name:" loses the '&' to give "Name:", then the colon to give "Name".
    QString n = name;
    n.remove(QLatin1Char('&'));
    // The colon is checked before trimming, so "Name: " keeps its colon.
    if (n.endsWith(QLatin1Char(':')))
        n.chop(1);
    w->setAccessibleName(n.trimmed());
}

QLabel *label(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    if (buddy) {
        l->setBuddy(buddy);
        // The input, not the label, is named, since a screen reader names the focused input.
        setAccessible(buddy, text);
    }
    return l;
}

ValueLabel::ValueLabel(const QString &caption, QWidget *parent)
    : QLabel(parent)
{
    m_caption = caption;
    m_caption.remove(QLatin1Char('&'));
    m_caption = m_caption.trimmed();
    // Trimmed before the colon check, unlike setAccessible.
    if (m_caption.endsWith(QLatin1Char(':')))
        m_caption.chop(1);
    updateAccessibleName();
}

void ValueLabel::setText(const QString &text)
{
    QLabel::setText(text);
    updateAccessibleName();
}

void ValueLabel::clear()
{
    QLabel::clear();
    updateAccessibleName();
}

void ValueLabel::updateAccessibleName()
{
    const QString shown = text().trimmed();
    QString name;
    if (shown.isEmpty())
        name = m_caption;
    else if (m_caption.isEmpty() || shown.startsWith(m_caption))
        name = shown;
    else
        name = m_caption + QStringLiteral(": ") + shown;
    // The name is set only when it changes.
    if (name != accessibleName())
        setAccessibleName(name);
}

QPushButton *button(const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    setAccessible(b, caption);
    return b;
}

QToolButton *iconButton(const QString &hint, const QString &themeIcon, QWidget *parent, const QString &fallbackText)
{
    auto *b = new QToolButton(parent);
    const QIcon icon = QIcon::fromTheme(themeIcon);
    if (!icon.isNull())
        b->setIcon(icon);
    b->setText(fallbackText.isEmpty() ? hint : fallbackText);
    // Without a theme icon the button shows the fallback text, or the hint when no fallback text
    // is given.
    b->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    b->setToolTip(hint);
    setAccessible(b, hint);
    b->setAutoRaise(false);
    return b;
}

QLineEdit *lineEdit(int maxLength, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setMaxLength(maxLength);
    return e;
}

} // namespace ui
