#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// Letter templates: the placeholders a template's text may hold and their filling.
namespace letters {

// The values a letter is filled with (set by whoever opens the letter window).
struct Values {
    QString ClientName;  // "#ClientName#": the client's name
    QString SpisTovar;   // "#SpisTovar#": the client's goods, a line each
    QString ZakazDeb;    // "#ZakazDeb#": the client's debt with the currency word
    QString MainName;    // "#MainName#": the shop's name
    QString MainAddress; // "#MainAddress#": the shop's address
    QString MainTel;     // "#MainTel#": the shop's telephone
    QString MainFax;     // "#MainFax#": the shop's fax
};

// One goods line of "#SpisTovar#": "Палатка (с 01.05.24 09:00 по 10.05.24 18:30)" and a line break.
QString GoodsLine(const QString &nazv, const QDateTime &perot, const QDateTime &perdo);

// The template editor's list of placeholders: "Имя клиента | #ClientName#" ... "Факс проката | #MainFax#" and an
// empty item last.
QStringList PlaceholderItems();
// The placeholder of a list item: the text after "| " ("" for the empty item or a text without "|").
QString PlaceholderOf(const QString &item);

// The text with every placeholder replaced, in any letter case, by its value. Values are put in as they are:
// a placeholder inside a value (a client named "#MainTel#") stays as typed, it is not filled in turn.
QString Fill(const QString &text, const Values &values);

// The words of a template's text written like a placeholder ("#Name#", Latin letters) that are none of the seven,
// each once, in the order found: a template with them would go out with them unfilled.
QStringList UnknownPlaceholders(const QString &text);

} // namespace letters
