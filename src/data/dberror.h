#pragma once
#include <QString>
#include <stdexcept>

// A database failure with the text to show the operator.
class DbError : public std::runtime_error {
public:
    // Conflict: another workstation changes the same rows (update conflict, deadlock, lock conflict). A unit that
    // meets one is rolled back and may be run again.
    // Changed: the rows the operator edited were deleted or changed on another workstation since they were
    // loaded; the unit is abandoned and not run again.
    enum class Kind { Other, Conflict, Changed };

    explicit DbError(const QString &text, Kind kind = Kind::Other)
        : std::runtime_error(text.toStdString()), m_text(text), m_kind(kind)
    {
    }
    const QString &text() const { return m_text; }
    bool conflict() const { return m_kind == Kind::Conflict; }
    // Another workstation is the cause (a conflict or rows changed meanwhile), not the operator's input.
    bool elsewhere() const { return m_kind != Kind::Other; }

private:
    QString m_text;
    Kind m_kind;
};
