/*
 * Provides two input helpers for the card editors. DateField pairs a check box with a date picker
 * to edit a date that may be NULL. It keeps the stored date-time, so an unchanged date is saved
 * with its time. It also keeps the last real date, so untick and tick again brings it back.
 * limitLength makes a multi-line text editor cut input at a character limit the way a line edit
 * does.
 */
#include "catalogues/inputs.h"

#include "ui/widgets.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <memory>

namespace catalogues {

namespace {
// The picker's lowest date stands for "no date" and is shown as a blank.
const QDate kBlankDate(1800, 1, 1);
} // namespace

DateField::DateField(const QString &label, QWidget *parent) : QWidget(parent)
{
    check = new QCheckBox(this);
    ui::setAccessible(check, QStringLiteral("Указать дату: ") + label);
    check->setToolTip(check->accessibleName());
    edit = new QDateEdit(this);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edit->setCalendarPopup(true);
    // The lowest date the picker allows is the blank marker. At its minimum, QDateEdit shows the
    // special value text, here a single space, instead of the date.
    edit->setMinimumDate(kBlankDate);
    edit->setSpecialValueText(QStringLiteral(" "));
    m_last = QDate::currentDate();
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(check);
    lay->addWidget(edit, 1);
    setFocusProxy(edit);
    // Ticking fills the picker with a real date and puts the cursor in it. Unticking stores the
    // current date in m_last and blanks the picker.
    connect(check, &QCheckBox::toggled, this, [this](bool on) {
        showBlank(!on);
        if (on)
            edit->setFocus();
    });
    // The field starts blank until setValue or setDate is called.
    showBlank(true);
}

// Before blanking, a real date is saved in m_last so that ticking again restores it. On
// unblanking, the picker is changed only when it still holds the marker, so a date already set by
// setDate is kept.
void DateField::showBlank(bool blank)
{
    if (blank) {
        if (edit->date() != kBlankDate)
            m_last = edit->date();
        edit->setDate(kBlankDate);
    } else if (edit->date() == kBlankDate) {
        edit->setDate(m_last.isValid() ? m_last : QDate::currentDate());
    }
    edit->setEnabled(!blank);
}

bool DateField::isBlank() const
{
    return !check->isChecked();
}

void DateField::setBlank()
{
    check->setChecked(false);
    showBlank(true);
}

// m_last is set before the tick. The toggled handler then finds the picker at the marker and fills
// it with this date, and the following setDate repeats it.
void DateField::setDate(const QDate &date)
{
    m_last = date;
    check->setChecked(true);
    edit->setDate(date);
}

// A NULL or invalid stored value blanks the field and resets m_last to today. A valid one is kept
// whole in m_stored, so value() can return its time unchanged.
void DateField::setValue(const QVariant &stored)
{
    m_stored = stored.isNull() ? QDateTime() : stored.toDateTime();
    if (m_stored.isValid()) {
        setDate(m_stored.date());
    } else {
        m_last = QDate::currentDate();
        setBlank();
    }
}

QVariant DateField::value() const
{
    if (isBlank())
        return QVariant(QMetaType::fromType<QDateTime>());
    const QDate d = edit->date();
    // The stored time survives only while the date is unchanged. For example, a stored 05.03 14:30
    // with 05.03 still shown is returned as 05.03 14:30. If the operator picks 06.03, it becomes
    // 06.03 00:00.
    if (m_stored.isValid() && m_stored.date() == d)
        return m_stored;
    return QDateTime(d, QTime(0, 0));
}

// Each change's position and added count are recorded. After the change, the overflow is cut. Say
// the limit is 200, the document holds 198 characters and 5 are pasted at 10. Then excess = 203 -
// 200 = 3 and characters 12..15 are removed, so the first 2 pasted characters stay. Removing text
// fires textChanged again, and that second pass returns because excess is then 0.
void limitLength(QPlainTextEdit *edit, int maxLength)
{
    // The last change (position and characters added) is cut back once the document has finished it.
    auto last = std::make_shared<std::pair<int, int>>(0, 0);
    QObject::connect(edit->document(), &QTextDocument::contentsChange, edit,
                     [last](int pos, int, int added) { *last = {pos, added}; });
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, maxLength, last] {
        QTextDocument *doc = edit->document();
        const int excess = doc->characterCount() - 1 - maxLength; // without the closing paragraph mark
        if (excess <= 0)
            return;
        const auto [pos, added] = *last;
        QTextCursor c(doc);
        if (added >= excess && pos + added <= doc->characterCount() - 1) {
            // Typed or pasted text: keep what fits, as a line edit does.
            c.setPosition(pos + added - excess);
            c.setPosition(pos + added, QTextCursor::KeepAnchor);
        } else {
            // When the last change cannot account for the overflow, everything past maxLength is
            // dropped.
            c.setPosition(maxLength);
            c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        }
        c.removeSelectedText();
    });
}

} // namespace catalogues
