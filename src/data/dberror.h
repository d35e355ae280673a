#pragma once
#include <QString>
#include <stdexcept>

// A database failure with the text to show the operator.
class DbError : public std::runtime_error {
public:
    // Conflict: another workstation changes the same rows (update conflict, deadlock, lock conflict). A unit that
    // meets one is rolled back and may be run again.
    enum class Kind { Other, Conflict };

    explicit DbError(const QString &text, Kind kind = Kind::Other)
        : std::runtime_error(text.toStdString()), m_text(text), m_kind(kind)
    {
    }
    const QString &text() const { return m_text; }
    bool conflict() const { return m_kind == Kind::Conflict; }

private:
    QString m_text;
    Kind m_kind;
};
