/*
 * Reads and writes the late-fee rules in FEERULE and resolves each goods item's rule with one
 * joined query per 500 items, taking the category rule first and the default rule next. It builds
 * a return's overdue lines by joining the order's goods lines, the resolved rules and the item
 * prices into latefee::compute. addFeeLine then checks the operator's charge against the computed
 * total and the rights, and appends one service line whose note records the amounts and the
 * reason. itemRuleRows feeds both rulesFor and overdueLines, and in its rows the rule columns
 * begin at index 2.
 */
#include "data/latefees.h"

#include "core/money.h"
#include "core/numbers.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/textcodec.h"
#include "data/dm.h"
#include "data/orderstock.h"

#include <QSet>

namespace latefees {
namespace {

// ruleAt finds a column by its position in this list, so any select that uses it must keep this
// order. With "r." stripped, the names match those ruleOf asks for.
const QString kRuleColumns = QStringLiteral("r.KOD, r.NAZV, r.GRACEMIN, r.STEP, r.KIND, r.AMOUNT, r.CAPDAYS, "
                                            "r.ISDEFAULT, r.KODKAT");

// A rule from a row whose columns from `first` on are kRuleColumns.
latefee::Rule ruleAt(const QVariantList &row, int first)
{
    // Parsed once. For example, "r.KOD, r.NAZV" becomes KOD and NAZV, so NAZV is at index 1, and
    // with first = 2 it is read from row[3].
    static const QStringList names = kRuleColumns.split(QStringLiteral(", ")).replaceInStrings(QStringLiteral("r."), QString());
    return ruleOf([&](const QString &column) { return row.value(first + names.indexOf(column)); });
}

// A note longer than the column is cut at its end, marked with "…".
QString fitted(const QString &text, int width)
{
    // For example, at width 10 a 12-character text keeps its first 9 characters plus the ellipsis,
    // which makes 10.
    return text.size() <= width ? text : text.left(width - 1) + QChar(0x2026);
}

} // namespace

latefee::Rule ruleOf(const std::function<QVariant(const QString &column)> &column)
{
    latefee::Rule r;
    r.kod = column(QStringLiteral("KOD")).toInt();
    r.name = column(QStringLiteral("NAZV")).toString();
    r.graceMinutes = column(QStringLiteral("GRACEMIN")).toInt();
    // Only 0 maps to Hour and Percent. Any other stored value gives Day and Fixed.
    r.step = column(QStringLiteral("STEP")).toInt() == 0 ? latefee::Step::Hour : latefee::Step::Day;
    r.kind = column(QStringLiteral("KIND")).toInt() == 0 ? latefee::Kind::Percent : latefee::Kind::Fixed;
    r.amount = column(QStringLiteral("AMOUNT")).toDouble();
    const QVariant cap = column(QStringLiteral("CAPDAYS"));
    // A NULL CAPDAYS leaves r.capDays as the Rule default.
    if (!cap.isNull())
        r.capDays = cap.toDouble();
    // Only the value 1 marks the default rule.
    r.isDefault = column(QStringLiteral("ISDEFAULT")).toInt() == 1;
    r.kodKat = column(QStringLiteral("KODKAT")).toInt();
    return r;
}

std::optional<latefee::Rule> readRule(int kod)
{
    const auto rows = DM->select(QStringLiteral("select ") + kRuleColumns + QStringLiteral(" from FEERULE r where r.KOD=:KOD"),
                                 {{QStringLiteral("KOD"), kod}});
    if (rows.isEmpty())
        return std::nullopt;
    return ruleAt(rows.first(), 0);
}

int saveRule(const latefee::Rule &rule)
{
    const QString refusal = latefee::validate(rule);
    // A non-empty text from validate is a refusal. It is thrown before the unit starts, so nothing
    // is written.
    if (!refusal.isEmpty())
        throw DbError(refusal);
    // Typed NULLs, so CAPDAYS and KODKAT bind as NULL of their column's type. A kodKat of 0 or
    // below is stored as NULL.
    const QVariant none(QMetaType(QMetaType::Int));
    QVariantMap values{{QStringLiteral("NAZV"), rule.name.trimmed()},
                       {QStringLiteral("GRACEMIN"), rule.graceMinutes},
                       {QStringLiteral("STEP"), int(rule.step)},
                       {QStringLiteral("KIND"), int(rule.kind)},
                       {QStringLiteral("AMOUNT"), rule.amount},
                       {QStringLiteral("CAPDAYS"), rule.capDays ? QVariant(*rule.capDays) : QVariant(QMetaType(QMetaType::Double))},
                       {QStringLiteral("ISDEFAULT"), rule.isDefault ? 1 : 0},
                       {QStringLiteral("KODKAT"), rule.kodKat > 0 ? QVariant(rule.kodKat) : none}};
    DM->CheckTexts(QStringLiteral("FEERULE"), values);
    int kod = rule.kod;
    DM->runUnit([&] {
        // Taken from rule.kod at each start of the body, so a body that runs again does not reuse
        // a key it drew on an earlier pass.
        kod = rule.kod;
        // Only an existing rule is locked. An empty result means its row is gone.
        if (kod > 0 && DM->lockRow(QStringLiteral("FEERULE"), kod, QStringLiteral("KOD")).isEmpty())
            throw DbError(QStringLiteral("Правило удалено на другом рабочем месте. Изменения не сохранены."),
                          DbError::Kind::Changed);
        if (rule.kodKat > 0) {
            const auto other = DM->select(QStringLiteral("select r.NAZV, k.NAZV from FEERULE r left join KAT k on "
                                                         "k.KOD=r.KODKAT where r.KODKAT=:KODKAT and r.KOD<>:KOD"),
                                          {{QStringLiteral("KODKAT"), rule.kodKat}, {QStringLiteral("KOD"), kod}});
            // Column 1 is the category's name and column 0 is the other rule's name, in that order
            // in the message.
            if (!other.isEmpty())
                throw DbError(QStringLiteral("Для категории «%1» уже есть правило «%2».")
                                  .arg(other.first()[1].toString(), other.first()[0].toString()));
        }
        // The old default loses the flag in the same unit, before this row sets it.
        if (rule.isDefault)
            DM->exec(QStringLiteral("update FEERULE set ISDEFAULT=0 where ISDEFAULT=1 and KOD<>:KOD"),
                     {{QStringLiteral("KOD"), kod}});
        QVariantMap bound = values;
        if (kod <= 0) {
            // The new key is drawn inside the unit, so it belongs to the same write as the insert.
            kod = DM->NewKod2(QStringLiteral("FEERULE_ID"));
            bound.insert(QStringLiteral("KOD"), kod);
            DM->exec(QStringLiteral("insert into FEERULE (KOD, NAZV, GRACEMIN, STEP, KIND, AMOUNT, CAPDAYS, ISDEFAULT, "
                                    "KODKAT) values (:KOD, :NAZV, :GRACEMIN, :STEP, :KIND, :AMOUNT, :CAPDAYS, "
                                    ":ISDEFAULT, :KODKAT)"),
                     bound);
        } else {
            bound.insert(QStringLiteral("KOD"), kod);
            DM->exec(QStringLiteral("update FEERULE set NAZV=:NAZV, GRACEMIN=:GRACEMIN, STEP=:STEP, KIND=:KIND, "
                                    "AMOUNT=:AMOUNT, CAPDAYS=:CAPDAYS, ISDEFAULT=:ISDEFAULT, KODKAT=:KODKAT "
                                    "where KOD=:KOD"),
                     bound);
        }
    });
    // For an insert this is the newly drawn key, not rule.kod.
    return kod;
}

void deleteRule(int kod)
{
    // A rule that is already gone is not refused: the delete simply matches no row.
    DM->runUnit([&] { DM->exec(QStringLiteral("delete from FEERULE where KOD=:KOD"), {{QStringLiteral("KOD"), kod}}); });
}

namespace {

// For each existing item: its name and its rule (the rule's columns null when it has none).
QHash<int, QVariantList> itemRuleRows(const QList<int> &kodTovs)
{
    QHash<int, QVariantList> out;
    // Duplicates are dropped through the set. The order of the keys is not kept.
    const QList<int> keys = QSet<int>(kodTovs.cbegin(), kodTovs.cend()).values();
    // The keys go in batches of 500, each bound as :K0 onward, with the names restarting per
    // batch. For example, 1200 keys make three queries, of 500, 500 and 200.
    for (qsizetype from = 0; from < keys.size(); from += 500) {
        QStringList params;
        QVariantMap bound;
        for (qsizetype i = from; i < std::min(keys.size(), from + 500); ++i) {
            const QString name = QStringLiteral("K%1").arg(i - from);
            params << QLatin1Char(':') + name;
            bound.insert(name, keys[i]);
        }
        // The category's rule first, the default one else; each is unique (FEERULE's unique indexes).
        const auto rows = DM->select(
            QStringLiteral("select t.KOD, t.NAZV, ") + kRuleColumns
                + QStringLiteral(" from TOV t left join FEERULE r on r.KOD = coalesce("
                                 "(select c.KOD from FEERULE c where c.KODKAT = t.KODKAT), "
                                 "(select d.KOD from FEERULE d where d.ISDEFAULT = 1)) where t.KOD in (")
                + params.join(QLatin1Char(',')) + QLatin1Char(')'),
            bound);
        // An item with no TOV row yields no row and is missing from out. An item with no rule has
        // a row whose rule columns are NULL.
        for (const QVariantList &r : rows)
            out.insert(r[0].toInt(), r);
    }
    return out;
}

} // namespace

QHash<int, latefee::Rule> rulesFor(const QList<int> &kodTovs)
{
    QHash<int, latefee::Rule> out;
    const auto rows = itemRuleRows(kodTovs);
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        if (!it.value()[2].isNull())
            out.insert(it.key(), ruleAt(it.value(), 2));
    return out;
}

std::optional<latefee::Rule> ruleFor(int kodTov)
{
    const auto rules = rulesFor({kodTov});
    const auto it = rules.constFind(kodTov);
    return it == rules.cend() ? std::nullopt : std::optional<latefee::Rule>(*it);
}

QVector<Returning> onHire(const ordersave::EditedOrder &order)
{
    QVector<Returning> out;
    for (int i = 0; i < order.order.goods.size(); ++i)
        if (order.order.goods[i].TIP == 2)
            out.append({i, order.order.goods[i].ZAKCOUNT});
    return out;
}

QVector<OverdueLine> overdueLines(const ordersave::EditedOrder &order, const QVector<Returning> &returning,
                                  const QDateTime &moment)
{
    QVector<OverdueLine> out;
    QList<int> items;
    for (const Returning &r : returning) {
        if (r.line < 0 || r.line >= order.order.goods.size() || r.units <= 0)
            continue;
        const rental::TTovar &l = order.order.goods[r.line];
        // Minutes come from integer division, so a return 59 seconds past due gives 0 and is not
        // overdue. A line with no valid PERDO is never overdue.
        if (!l.PERDO.isValid() || l.PERDO.secsTo(moment) / 60 <= 0)
            continue;
        OverdueLine o;
        o.line = r.line;
        o.kodTov = l.KODTOV;
        // Units are capped at the line's count. For example, returning 5 units of a line of 3
        // counts 3.
        o.units = std::min(r.units, l.ZAKCOUNT);
        o.due = l.PERDO;
        o.returned = moment;
        o.late = rental::PeriodParts(l.PERDO, moment);
        out.append(o);
        items << l.KODTOV;
    }
    // With no overdue line, no rule or price is read.
    if (out.isEmpty())
        return out;

    const auto rows = itemRuleRows(items);
    QList<int> unpriced;
    // Items the order has already loaded are not read again. Only the others go to readItems.
    for (int kod : std::as_const(items))
        if (!order.items.contains(kod))
            unpriced << kod;
    const QHash<int, rental::Item> read = unpriced.isEmpty() ? QHash<int, rental::Item>() : orderstock::readItems(unpriced);
    for (OverdueLine &o : out) {
        const QVariantList row = rows.value(o.kodTov);
        // The order's own goods name comes first, then TOV.NAZV from the rule row. Both are empty
        // when the item has no TOV row.
        o.name = order.goods.contains(o.kodTov) ? order.goods.value(o.kodTov).NAZV : row.value(1).toString();
        const rental::TTovar &l = order.order.goods[o.line];
        const rental::Item item = order.items.contains(o.kodTov) ? order.items.value(o.kodTov) : read.value(o.kodTov);
        // The day price comes from the line's hire period, PEROT to PERDO, not from the time it is
        // late.
        o.dayPrice = rental::dayRate(item.prices, rental::PeriodParts(l.PEROT, l.PERDO).days);
        // The size check covers an item with no TOV row, for which rows.value gives an empty list.
        if (row.size() > 2 && !row[2].isNull()) {
            o.rule = ruleAt(row, 2);
            o.fee = latefee::compute(*o.rule, o.due, o.returned, o.dayPrice, o.units);
        } else {
            // With no rule, o.rule stays empty and only the explanation of the fee is set.
            o.fee.explanation = QStringLiteral("Правило просрочки не задано");
        }
    }
    return out;
}

qint64 totalFee(const QVector<OverdueLine> &lines)
{
    qint64 sum = 0;
    for (const OverdueLine &l : lines)
        sum += l.fee.kopecks;
    return sum;
}

int feeService()
{
    // min picks the lowest key when several services share the name.
    const auto find = [] {
        return DM->scalar(QStringLiteral("select min(KOD) from USL where NAZV=:NAZV"),
                          {{QStringLiteral("NAZV"), FeeServiceName}});
    };
    const QVariant found = find();
    if (!found.isNull())
        return found.toInt();
    int kod = 0;
    DM->runUnit([&] {
        // Looked up again inside the unit, so a service made elsewhere after the first lookup is
        // reused instead of made twice.
        const QVariant again = find();
        if (!again.isNull()) {
            kod = again.toInt();
            return;
        }
        kod = DM->NewKod2(QStringLiteral("USL_ID"));
        DM->exec(QStringLiteral("insert into USL (KOD, NAZV, CENA, OPIS) values (:KOD, :NAZV, 0, :OPIS)"),
                 {{QStringLiteral("KOD"), kod},
                  {QStringLiteral("NAZV"), FeeServiceName},
                  {QStringLiteral("OPIS"), QStringLiteral("Плата за возврат товара позже срока")}});
    });
    return kod;
}

QString addFeeLine(ordersave::EditedOrder &order, const QVector<OverdueLine> &lines, const Charge &charge,
                   const QDateTime &moment)
{
    const qint64 computed = totalFee(lines);
    // With no charged amount, the full computed fee is charged.
    const qint64 charged = charge.chargedKopecks.value_or(computed);
    // The checks run in this order, so "nothing to charge" wins over the others. For example, a
    // computed 15000 with a charged 20000 is refused, quoting the computed amount.
    if (computed <= 0)
        return QStringLiteral("Платы за просрочку нет.");
    if (charged < 0)
        return QStringLiteral("Плата за просрочку не может быть отрицательной.");
    if (charged > computed)
        return QStringLiteral("Плата за просрочку не может быть больше рассчитанной (%1).")
            .arg(numbers::formatMoney(money::fromKopecks(computed)));
    if (order.order.services.size() >= rental::MaxEntries)
        return QStringLiteral("В заказе уже %1 услуг: больше добавить нельзя.").arg(rental::MaxEntries);

    const QString computedText = numbers::formatMoney(money::fromKopecks(computed));
    const QString chargedText = numbers::formatMoney(money::fromKopecks(charged));
    QString head;
    if (charged == computed) {
        head = QStringLiteral("Просрочка: начислено %1.").arg(chargedText);
    } else {
        // Only a lowered or waived fee needs the discounts right and a reason. A full charge needs
        // neither.
        if (!Session::rights().DiscountsChange())
            return RightsRefusedText();
        const QString reason = charge.reason.simplified();
        if (reason.isEmpty())
            return charged == 0 ? QStringLiteral("Укажите причину отмены платы за просрочку.")
                                : QStringLiteral("Укажите причину снижения платы за просрочку.");
        bool storable = true;
        // The reason must encode in cp1251. toCp1251 clears storable when it cannot.
        textcodec::toCp1251(reason, &storable);
        if (!storable)
            return QStringLiteral("Причина содержит символы, которые нельзя сохранить в базе данных.");
        // The note names the user by full name, or by login when that is empty.
        const QString user = Session::user().fio.isEmpty() ? Session::user().login : Session::user().fio;
        head = QStringLiteral("Просрочка: рассчитано %1, начислено %2; %3 %4: %5.")
                   .arg(computedText, chargedText,
                        charged == 0 ? QStringLiteral("отменил(а)") : QStringLiteral("снизил(а)"), user, reason);
    }
    const int width = DM->TextWidth(QStringLiteral("ZAKUSL"), QStringLiteral("PRIM"));
    // Only the head, which holds the reason, must fit. For example, a width of 200 and a head of
    // 230 asks the operator to cut 30 characters. The explanations after it are cut by fitted
    // instead.
    if (head.size() > width)
        return QStringLiteral("Причина слишком длинная: сократите её на %1 знаков.").arg(head.size() - width);
    QStringList how;
    for (const OverdueLine &l : lines)
        if (l.fee.kopecks > 0)
            how << l.name + QStringLiteral(": ") + l.fee.explanation;
    const QString note = fitted(head + QLatin1Char(' ') + how.join(QStringLiteral("; ")), width);

    rental::TUslug u;
    u.KODZAK = order.header.KOD;
    // feeService may write in its own unit, or throw, before the order in memory is changed.
    u.KODUSL = feeService();
    u.DAT = moment;
    u.CENA = money::fromKopecks(charged);
    u.KOL = 1;
    // Quantity 1 and no discount, so the price, the sum and the total all equal the charged
    // amount.
    u.SUMUSL = u.CENA;
    u.SKID = 0;
    u.SUMITOG = u.CENA;
    u.PRIM = note;
    order.order.services.append(u);
    // Registers the service's name under its key, so the order in memory can show the new line.
    order.services.insert(u.KODUSL, FeeServiceName);
    // An empty string means the line was added.
    return {};
}

} // namespace latefees
