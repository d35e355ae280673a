#pragma once
#include "core/smtp.h"

class QWidget;

namespace ui {

// Sends the letter while the window waits (busy cursor, no second click), then says how it went: "Успешная
// отправка" or "Ошибка: " with the reason.
void SendAndTell(QWidget *window, const smtp::Letter &letter, const smtp::Options &options);

} // namespace ui
