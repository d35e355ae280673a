#pragma once
#include "core/smtp.h"

#include <functional>

class QWidget;

namespace ui {

// Sends the letter while the window waits (busy cursor, no second click), then says how it went: "Успешная
// отправка" or "Ошибка: " with the reason. True when the server accepted the letter. `settle`, when given, learns the
// outcome (true: accepted) before anything is shown, so the outcome is recorded at once.
bool SendAndTell(QWidget *window, const smtp::Letter &letter, const smtp::Options &options,
                 const std::function<void(bool accepted)> &settle = {});

} // namespace ui
