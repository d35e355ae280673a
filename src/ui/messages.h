#pragma once
#include <QString>
#include <functional>

class QWidget;

// Every message box and question of the program goes through here. The program shows QMessageBox; tests install
// a handler that records the texts and answers questions from a script.
namespace Messages {

enum class Kind { Information, Warning, Error, Question };
enum class Buttons { OkCancel, YesNo };

struct Handler {
    virtual ~Handler() = default;
    // Returns true for OK / Yes (for a question); the return value is ignored for the other kinds.
    virtual bool show(Kind kind, const QString &caption, const QString &text, Buttons buttons) = 0;
};

// Installs a handler (nullptr: the message boxes again). The caller keeps ownership.
void setHandler(Handler *handler);

QString appCaption(); // "Вельмора"

void Information(const QString &text, const QString &caption = appCaption());
void Warning(const QString &text, const QString &caption = appCaption());
void Error(const QString &text, const QString &caption = appCaption());
// True when the operator answered OK (or Yes).
bool Question(const QString &text, const QString &caption = appCaption(), Buttons buttons = Buttons::OkCancel);

// "Недостаточно прав для совершения данной операции!" as a warning; returns allowed, so a check reads
// `if (!Messages::CheckRight(Session::rights().ClientsChange())) return;`.
bool CheckRight(bool allowed);

} // namespace Messages
