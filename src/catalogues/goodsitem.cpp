/*
 * Keeps one goods item's editing state apart from the widgets. startNew or load fill the
 * remembered row, the extra day prices and the document list. read turns a GoodsInput into column
 * values and price rows, or into the first refusal. save runs the same checks and then writes
 * through recordeditor::write, whose callbacks take the barcode counter, compare the stored
 * counters, apply the photo and write the prices, documents and history. The counter columns and
 * DOST are written only when countersChanged says so; then the stored ones must still equal
 * m_loaded, so a stock change made meanwhile on another workstation aborts the save.
 */
#include "catalogues/goodsitem.h"

#include "catalogues/counter.h"
#include "core/money.h"
#include "core/numbers.h"
#include "core/session.h"
#include "data/dm.h"
#include "data/history.h"
#include "documents/wordreport.h"
#include "ui/recordeditor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace catalogues {

namespace {

// The text badValues returns for any price, day count, category or place that cannot be used.
const char *const kBadValues = "Введены неверные значения!";

// The text columns of TOV, in the order of the editor (the note PRIM last).
const char *const TextColumns[] = {"STRIHKOD", "ART", "NAZV", "GOD", "STRANA", "PROIZV", "CVET", "RAZM", "PRIM"};
// The prices and the deposit sum, kept in whole kopecks.
const char *const PriceColumns[] = {"CENCH", "CEND", "CENZ", "CENP", "RECZ_SUMV"};
// What saving locks and compares when the operator changed the stock.
const QStringList &CounterColumns()
{
    // Built once, on the first call. This order gives the select list in reloadCounters and the
    // order of the history text.
    static const QStringList columns{"COUNTTOVAR", "RESERVCOUNT", "PROCATCOUNT", "REMONTCOUNT", "SPISANCOUNT",
                                     "PRODANCOUNT", "DOST"};
    return columns;
}

// warning is false, so the refusal is shown as an error.
Refusal badValues() { return {false, QString::fromUtf8(kBadValues)}; }

} // namespace

void GoodsItem::startNew()
{
    // m_kod 0 and an empty m_loaded mean there is no stored row, so loadedCounters then gives
    // zeros.
    m_new = true;
    m_kod = 0;
    m_loaded.clear();
    m_loadedPrices.clear();
    photo.start(QVariant());
    DOPRAS.clear();
    DOPRAS_KOL = 0;
    // The offered barcode is remembered so that save can hand it to TakeCounter together with what
    // was typed.
    m_offeredBarcode = offeredCounter(QStringLiteral("STRIH"));
}

void GoodsItem::load(int kod)
{
    // Values are taken from rows[0] by index k below, so they follow this order.
    static const QStringList columns{"KODKAT", "STRIHKOD", "ART", "NAZV", "GOD", "KODHRAN", "CENCH", "CEND",
                                     "CENZ", "CENP", "RECZ_DOC", "RECZ_SUM", "RECZ_SUMV", "STRANA", "PROIZV",
                                     "CVET", "RAZM", "PRIM", "KODFIL", "COUNTTOVAR", "RESERVCOUNT",
                                     "PROCATCOUNT", "REMONTCOUNT", "SPISANCOUNT", "PRODANCOUNT", "DOST"};
    m_new = false;
    const auto rows = DM->select(
        QStringLiteral("select %1 from TOV where KOD=:KOD").arg(columns.join(QLatin1Char(','))), {{"KOD", kod}});
    if (rows.isEmpty())
        throw DbError(QStringLiteral("Товар не найден: он мог быть удалён на другом рабочем месте."));
    m_loaded.clear();
    for (int k = 0; k < columns.size(); ++k)
        m_loaded.insert(columns[k], rows[0][k]);
    m_kod = kod;

    // Closed and reopened with the new KODTOV so that its rows are this item's. DrDocHran and
    // Filehran are handled the same way below.
    DM->DopRas.close();
    DM->DopRas.setParam("KODTOV", kod);
    DM->DopRas.open();
    m_loadedPrices.clear();
    for (int r = 0; r < DM->DopRas.rowCount(); ++r)
        m_loadedPrices << qMakePair(DM->DopRas.value(r, "DNOT").toString(),
                                    storedNumberText(DM->DopRas.value(r, "CENA")));

    DM->DrDocHran.close();
    DM->DrDocHran.setParam("KODTOV", kod);
    DM->DrDocHran.open();
    DOPRAS.clear();
    // Every stored document is listed, even beyond the limit for adding: none is lost by editing.
    for (int r = 0; r < DM->DrDocHran.rowCount(); ++r)
        DOPRAS << TDopDoc{DM->DrDocHran.value(r, "KOD").toInt(), DM->DrDocHran.value(r, "NAZV").toString(), QString(),
                          false};
    // This count can exceed MaxDocs; canAddDocument then stays false until enough documents are
    // removed.
    DOPRAS_KOL = static_cast<int>(DOPRAS.size());

    photo.start(m_loaded.value("KODFIL"));
}

stock::Counters GoodsItem::loadedCounters() const
{
    stock::Counters c;
    // total comes from COUNTTOVAR, and each counted state from the column stock::column names for
    // it.
    c.total = m_loaded.value("COUNTTOVAR").toInt();
    for (stock::State state : stock::CountedStates)
        c[state] = m_loaded.value(QString::fromLatin1(stock::column(state))).toInt();
    return c;
}

void GoodsItem::reloadCounters()
{
    // Only the counter columns of m_loaded are replaced; every other loaded value stays as it was
    // at load.
    const auto rows = DM->select(
        QStringLiteral("select %1 from TOV where KOD=:KOD").arg(CounterColumns().join(QLatin1Char(','))),
        {{"KOD", m_kod}});
    if (rows.isEmpty())
        throw DbError(QStringLiteral("Товар не найден: он мог быть удалён на другом рабочем месте."));
    for (int k = 0; k < CounterColumns().size(); ++k)
        m_loaded.insert(CounterColumns()[k], rows[0][k]);
}

QString GoodsItem::tooManyDocumentsText()
{
    return QStringLiteral("К товару можно прикрепить не более %1 документов. Удалите ненужный документ, чтобы "
                          "добавить новый.")
        .arg(MaxDocs);
}

void GoodsItem::addDocument(const QString &title, const QString &path)
{
    // resize first trims DOPRAS to DOPRAS_KOL, so the new entry comes right after the counted
    // ones. Kod 0 with New true marks a file not yet stored.
    DOPRAS.resize(DOPRAS_KOL);
    DOPRAS << TDopDoc{0, title, path, true};
    DOPRAS_KOL = static_cast<int>(DOPRAS.size());
}

void GoodsItem::removeDocument(int row)
{
    // A row outside the list is ignored.
    if (row < 0 || row >= DOPRAS_KOL)
        return;
    // Only stored documents enter DelTab, and they are deleted in writeDependents. An added one
    // just leaves the list and is never written.
    if (!DOPRAS[row].New)
        DelTab << QString::number(DOPRAS[row].Kod);
    DOPRAS.remove(row);
    DOPRAS_KOL = static_cast<int>(DOPRAS.size());
}

GoodsItem::FileToOpen GoodsItem::documentFile(int row) const
{
    const TDopDoc &doc = DOPRAS.at(row);
    // A new document opens from its own file on disk; nothing is read from the database.
    if (doc.New)
        return {doc.Path, QString()};
    DM->Filehran.close();
    DM->Filehran.setParam("KOD", doc.Kod);
    DM->Filehran.open();
    if (DM->Filehran.isEmpty())
        return {QString(), QStringLiteral("Документ не найден: он мог быть удалён на другом рабочем месте.")};
    // The stored extension is data: it never leads the file out of Tmp/.
    const QString dir = Session::programDir() + QStringLiteral("Tmp/");
    QDir().mkpath(dir);
    // If open, write or flush fails, no path is returned and the text asks to close the document
    // opened earlier.
    const QString path = dir + SafeFileName(QStringLiteral("tmp") + DM->Filehran.field("RAS").toString());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(DM->Filehran.field("FIL").toByteArray()) < 0 || !f.flush())
        return {QString(), QStringLiteral("Закройте ранее открытый из программы документ!")};
    return {path, QString()};
}

std::optional<Refusal> GoodsItem::refusal(const GoodsInput &in) const
{
    // The values and rows are filled and then dropped; only the refusal is returned.
    QVariantMap values;
    QVector<PriceRow> extra;
    return read(in, &values, &extra);
}

std::optional<Refusal> GoodsItem::read(const GoodsInput &in, QVariantMap *values, QVector<PriceRow> *extra) const
{
    // The checks run in this order, so when several inputs fail, the first one decides the refusal
    // shown.
    if (in.texts.value(QStringLiteral("NAZV")).trimmed().isEmpty())
        return Refusal{true, QStringLiteral("Пожалуйста, заполните поле \"Название\" !")};
    for (const char *c : PriceColumns) {
        const QString column = QString::fromLatin1(c);
        const QString text = in.prices.value(column).trimmed();
        // An empty price counts as 0. Text that parseNumber rejects refuses the whole input.
        const auto n = text.isEmpty() ? std::optional<double>(0.0) : numbers::parseNumber(text);
        if (!n)
            return badValues();
        values->insert(column, money::round(*n)); // prices are kept in whole kopecks
    }
    for (const auto &[days, cena] : in.extraPrices) {
        if (days.trimmed().isEmpty() || cena.trimmed().isEmpty())
            continue; // a row with an empty cell is not saved
        bool ok = false;
        // Days are read with toInt, so "7.5" fails. Both cells of a filled row must parse, or the
        // input is refused.
        const int d = days.trimmed().toInt(&ok);
        const auto c = numbers::parseNumber(cena.trimmed());
        if (!ok || !c)
            return badValues();
        *extra << PriceRow{d, money::round(*c)};
    }
    if (!in.category || !in.place)
        return badValues();
    // values may already be partly filled when a refusal returns; save throws before it uses them.
    if (photo.unread())
        return Refusal{false, PhotoChoice::unreadText()};

    values->insert("KODKAT", *in.category);
    values->insert("KODHRAN", *in.place);
    for (const char *c : TextColumns) {
        const QString column = QString::fromLatin1(c);
        values->insert(column, textValue(in.texts.value(column), m_new, m_loaded, column));
    }
    // The two deposit flags are stored as 1 or 0.
    values->insert("RECZ_DOC", in.depositDocument ? 1 : 0);
    values->insert("RECZ_SUM", in.depositSum ? 1 : 0);
    // Unless the counters changed, values holds no counter column and no DOST, so the write leaves
    // those as stored.
    if (countersChanged(in)) {
        const stock::Record counters = stock::toStore(in.counters, in.singleUnit, m_new);
        values->insert("COUNTTOVAR", counters.counters.total);
        for (stock::State state : stock::CountedStates)
            values->insert(QString::fromLatin1(stock::column(state)), counters.counters[state]);
        if (counters.dost)
            values->insert("DOST", *counters.dost);
    }
    return std::nullopt;
}

bool GoodsItem::countersChanged(const GoodsInput &in) const
{
    const stock::Record counters = stock::toStore(in.counters, in.singleUnit, m_new);
    // A new item always writes its counters. A stored item writes them when any counter differs
    // from the loaded ones, or when toStore gives a DOST other than the loaded DOST.
    return m_new || counters.counters != loadedCounters()
           || (counters.dost && *counters.dost != m_loaded.value("DOST").toInt());
}

int GoodsItem::save(const GoodsInput &in)
{
    QVariantMap values;
    QVector<PriceRow> extra;
    // Save repeats the checks. A refusal becomes a DbError with the same text, before anything is
    // written.
    if (const auto refused = read(in, &values, &extra))
        throw DbError(refused->text);

    recordeditor::Row row{DM->Tovar, QStringLiteral("TOV"),
                          QStringLiteral("Товар удалён на другом рабочем месте. Изменения не сохранены."),
                          CounterColumns().join(QLatin1Char(','))};
    const QString typedBarcode = in.texts.value(QStringLiteral("STRIHKOD"));
    row.beforeNewKey = [&](QVariantMap &v) {
        // Overwrites the STRIHKOD taken from the typed text with the value TakeCounter returns for
        // the offered and typed barcodes.
        v.insert("STRIHKOD", TakeCounter(QStringLiteral("STRIH"), QStringLiteral("STRIHN"), m_offeredBarcode,
                                         typedBarcode));
    };
    // The stored counters are compared only when they are written, whatever they are now otherwise.
    if (countersChanged(in))
        row.checkStored = [this](const QVariantMap &stored) { checkStoredCounters(stored); };
    // photo.apply sees m_new as it is during the write, because m_new is set to false only after
    // write returns.
    row.beforeWrite = [this](int, QVariantMap &v) { photo.apply(v, m_new); };
    // Worked out before the write, while m_new and m_loaded still hold what the counters were
    // compared with.
    const bool counters = countersChanged(in);
    // The callback captures extra, values and counters by reference; all of them live until write
    // returns.
    row.afterWrite = [&](int kod) {
        writeDependents(kod, extra);
        if (counters)
            history::recordItem(*DM, kod, history::Kind::ItemCounters, countersChange(values));
    };
    m_kod = recordeditor::write(row, m_new, m_kod, values);
    // After a successful write the item counts as stored, so a later save updates the same key.
    m_new = false;
    return m_kod;
}

QString GoodsItem::countersChange(const QVariantMap &values) const
{
    static const QHash<QString, QString> names{{"COUNTTOVAR", "Всего"},     {"RESERVCOUNT", "В резерве"},
                                               {"PROCATCOUNT", "В прокате"}, {"REMONTCOUNT", "В ремонте"},
                                               {"SPISANCOUNT", "Списано"},   {"PRODANCOUNT", "Продано"},
                                               {"DOST", "Состояние"}};
    QStringList changes;
    for (const QString &c : CounterColumns())
        if (values.contains(c) && (m_new || values.value(c).toInt() != m_loaded.value(c).toInt()))
            changes << history::change(names.value(c), m_new ? QString() : m_loaded.value(c).toString(),
                                       values.value(c).toString());
    return changes.join(QStringLiteral("; "));
}

void GoodsItem::checkStoredCounters(const QVariantMap &stored) const
{
    // Any stored counter that differs from the loaded one aborts with Changed, even when it equals
    // the value the operator typed.
    for (const QString &c : CounterColumns())
        if (stored.value(c).toInt() != m_loaded.value(c).toInt())
            throw DbError(QStringLiteral("Количество или состояние товара изменено на другом рабочем месте после "
                                         "открытия карточки. Ничего не сохранено: закройте карточку и откройте её "
                                         "снова."),
                          DbError::Kind::Changed);
}

void GoodsItem::writeDependents(int kod, const QVector<PriceRow> &extra) const
{
    // The extra prices are replaced: all of the item's rows are deleted, then each PriceRow is
    // inserted with a fresh key.
    DM->DelDopRas(kod);
    for (const PriceRow &p : extra)
        DM->DopRas.insertRecord(
            {{"KOD", DM->DopRas.NewKey()}, {"DNOT", p.days}, {"CENA", p.cena}, {"KODTOV", kod}});
    // New documents are stored before the removed ones are deleted, in the same unit.
    storeNewDocuments(kod);
    for (const QString &k : DelTab) {
        // The same key from DelTab goes to both DelFileHran and DelDrDocOne.
        DM->DelFileHran(k.toInt());
        DM->DelDrDocOne(k.toInt());
    }
}

void GoodsItem::storeNewDocuments(int kod) const
{
    for (int k = 0; k < DOPRAS_KOL; ++k) {
        const TDopDoc &doc = DOPRAS[k];
        if (!doc.New)
            continue;
        // Read now, inside the transaction: a file gone since it was chosen undoes the whole save.
        QFile f(doc.Path);
        if (!f.open(QIODevice::ReadOnly))
            throw DocumentUnreadable{QStringLiteral("Файл документа «%1» не удаётся прочитать (%2): %3\n"
                                                    "Ничего не сохранено. Удалите документ из списка или "
                                                    "выберите файл заново.")
                                         .arg(doc.Nazv, QDir::toNativeSeparators(doc.Path), f.errorString())};
        const QByteArray bytes = f.readAll();
        // A read error after a successful open shows only in error() once readAll has run.
        if (f.error() != QFileDevice::NoError)
            throw DocumentUnreadable{QStringLiteral("Файл документа «%1» не удаётся прочитать (%2): %3\n"
                                                    "Ничего не сохранено.")
                                         .arg(doc.Nazv, QDir::toNativeSeparators(doc.Path), f.errorString())};
        const QString suffix = QFileInfo(doc.Path).suffix();
        // The extension is kept with its dot and cut to 10 characters: "report.docx" gives
        // ".docx", and a file without a suffix stores an empty one.
        const QString ras = suffix.isEmpty() ? QString() : (QStringLiteral(".") + suffix).left(10);
        // The file row gets its key first, so that the DrDoc row can link item kod to that key.
        const int kodFile = DM->Filehran.NewKey();
        DM->Filehran.insertRecord({{"KOD", kodFile}, {"NAZV", doc.Nazv}, {"RAS", ras}, {"FIL", bytes}});
        DM->DrDoc.insertRecord({{"KOD", DM->DrDoc.NewKey()}, {"KODTOV", kod}, {"KODFIL", kodFile}});
    }
}

} // namespace catalogues
