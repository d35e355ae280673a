#pragma once
#include <QString>
#include <QVariant>
#include <optional>

// Money and numbers as the operator types and reads them.
namespace numbers {
// The text with every thousands separator of the workstation's number format removed, then every blank.
QString DelPr(const QString &text);
// A typed number: DelPr first, then the workstation's decimal separator (a '.' or ',' is accepted too). A number of
// money::MaxAmount or more either way is none.
std::optional<double> parseNumber(const QString &text);
// Money as "0.##": the kopecks the amount counts as (money::toKopecks), at most two decimals, no trailing zeros, the
// workstation's decimal separator.
QString formatMoney(double value);
// A money field of a row: formatMoney of the value, "" for NULL.
QString moneyText(const QVariant &value);
} // namespace numbers
