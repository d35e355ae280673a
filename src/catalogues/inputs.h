#pragma once
#include <QDateTime>
#include <QVariant>
#include <QWidget>

class QCheckBox;
class QDateEdit;
class QPlainTextEdit;

namespace catalogues {

// A date that may be absent (a TIMESTAMP column that may be NULL): a check box "a date is given" before a date
// picker. Unticked, the picker is disabled and shows nothing; ticking it offers the last date (today at first).
// The label's buddy is the picker; the check box is named "Указать дату: " + the label.
class DateField : public QWidget {
    Q_OBJECT
public:
    explicit DateField(const QString &label, QWidget *parent = nullptr);

    QCheckBox *check;
    QDateEdit *edit;

    bool isBlank() const;
    void setBlank();
    void setDate(const QDate &date);
    // A stored value: a date-time or NULL (blank).
    void setValue(const QVariant &stored);
    // The value to store: NULL when blank; the stored date-time when its date is unchanged (its time kept);
    // otherwise the chosen date at 00:00.
    QVariant value() const;

private:
    void showBlank(bool blank);
    QDateTime m_stored;
    QDate m_last;
};

// Limits a multi-line text to maxLength characters as a line edit's setMaxLength does: typing and pasting
// beyond it are cut at the limit.
void limitLength(QPlainTextEdit *edit, int maxLength);

} // namespace catalogues
