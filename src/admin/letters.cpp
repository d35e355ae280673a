/*
 * Builds the goods lines of #SpisTovar#, gives the template editor its placeholder list, and fills
 * or checks a template's text. knownTag is the single case-insensitive pattern used by both Fill
 * and UnknownPlaceholders, so a tag is left out of the report exactly when Fill would replace it.
 */
#include "admin/letters.h"

#include <QRegularExpression>

namespace letters {

QString GoodsLine(const QString &nazv, const QDateTime &perot, const QDateTime &perdo)
{
    // Two-digit year and time to the minute.
    const QString fmt = QStringLiteral("dd.MM.yy hh:mm");
    return nazv + QStringLiteral(" (с ") + perot.toString(fmt) + QStringLiteral(" по ") + perdo.toString(fmt)
           + QStringLiteral(")\n");
}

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
    // mid(bar + 2) skips the bar and one space, so "Имя клиента | #ClientName#" gives
    // "#ClientName#".
    return bar < 0 ? QString() : item.mid(bar + 2);
}

namespace {
const QRegularExpression &knownTag()
{
    static const QRegularExpression tag(
        QStringLiteral("#(ClientName|SpisTovar|ZakazDeb|MainName|MainAddress|MainTel|MainFax)#"),
        QRegularExpression::CaseInsensitiveOption);
    return tag;
}
} // namespace

QStringList UnknownPlaceholders(const QString &text)
{
    // Only Latin letters between the hashes, so "#Имя#" or "#Main_Tel#" are never reported.
    static const QRegularExpression word(QStringLiteral("#[A-Za-z]+#"));
    QStringList out;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured(0);
        // Known tags are matched in any case, so "#clientname#" is not reported. The duplicate
        // check is case-sensitive, so "#Foo#" and "#FOO#" are both listed.
        if (!knownTag().match(w).hasMatch() && !out.contains(w))
            out << w;
    }
    return out;
}

QString Fill(const QString &text, const Values &v)
{
    const QRegularExpression &tag = knownTag();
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
        // The lowercased name is compared with the lowercase keys, so "#MAINTEL#" gets MainTel.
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
