#include "admin/letters.h"

#include <QRegularExpression>

namespace letters {

QStringList PlaceholderItems()
{
    return {QStringLiteral("Имя клиента | #ClientName#"),      QStringLiteral("Товары клиента | #SpisTovar#"),
            QStringLiteral("Задолженность клиента | #ZakazDeb#"), QStringLiteral("Название проката | #MainName#"),
            QStringLiteral("Адрес проката | #MainAddress#"),   QStringLiteral("Телефон проката | #MainTel#"),
            QStringLiteral("Факс проката | #MainFax#"),        QString()};
}

QString PlaceholderOf(const QString &item)
{
    const qsizetype bar = item.indexOf(QLatin1Char('|'));
    return bar < 0 ? QString() : item.mid(bar + 2);
}

QString Fill(const QString &text, const Values &v)
{
    static const QRegularExpression tag(
        QStringLiteral("#(ClientName|SpisTovar|ZakazDeb|MainName|MainAddress|MainTel|MainFax)#"),
        QRegularExpression::CaseInsensitiveOption);
    const std::pair<const char *, const QString *> values[] = {
        {"clientname", &v.ClientName}, {"spistovar", &v.SpisTovar}, {"zakazdeb", &v.ZakazDeb},
        {"mainname", &v.MainName},     {"mainaddress", &v.MainAddress}, {"maintel", &v.MainTel},
        {"mainfax", &v.MainFax}};
    // One pass over the template: what is put in is never read again.
    QString out;
    qsizetype from = 0;
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(text).mid(from, m.capturedStart() - from);
        const QString name = m.captured(1).toLower();
        for (const auto &[key, value] : values)
            if (name == QLatin1String(key))
                out += *value;
        from = m.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out;
}

} // namespace letters
