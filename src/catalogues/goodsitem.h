#pragma once
#include "catalogues/cardfields.h"
#include "core/stock.h"

#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>
#include <optional>

// A document listed in the goods editor: a stored one (Kod > 0) or one added in this editing (New, from Path).
struct TDopDoc {
    int Kod = 0;
    QString Nazv;
    QString Path;
    bool New = false;
};

namespace catalogues {

// What the operator typed into the goods editor, as the editor reads it on saving.
struct GoodsInput {
    QMap<QString, QString> texts;  // STRIHKOD, ART, NAZV, GOD, STRANA, PROIZV, CVET, RAZM, PRIM
    QMap<QString, QString> prices; // CENCH, CEND, CENZ, CENP and the deposit sum RECZ_SUMV; empty counts as 0
    QVector<QPair<QString, QString>> extraPrices; // rows of "Дней от", "Цена"; a row with an empty cell is left out
    std::optional<int> category, place;           // the keys chosen (KAT, HRAN)
    bool depositDocument = false;                  // RECZ_DOC
    bool depositSum = false;                       // RECZ_SUM
    stock::Counters counters;                      // the count and the units in each state
    stock::State singleUnit = stock::State::InStock; // the state chosen for a single unit
};

// A save refused before anything is written: the text, shown as a warning or as an error.
struct Refusal {
    bool warning = false;
    QString text;
};

// One goods item as the goods editor edits it, without widgets: its stored row, the barcode offered to a new item,
// the listed documents and the photo, the checks before saving and the save (one unit: the item, its extra day
// prices, its documents and photo). The stock counters and DOST change with the orders on every workstation: they
// are written only when the operator changed them, and then only over the values loaded.
class GoodsItem {
public:
    static constexpr int MaxDocs = 100; // documents one item holds

    // A document file that cannot be read while saving: the whole save is undone.
    struct DocumentUnreadable {
        QString text;
    };

    QVector<TDopDoc> DOPRAS; // the listed documents, in the order shown
    int DOPRAS_KOL = 0;      // their number
    QStringList DelTab;      // FILEHRAN.KOD of stored documents removed in this editing
    PhotoChoice photo;       // the photo as edited

    // A new item: nothing stored, the barcode counter offered. Throws DbError.
    void startNew();
    // The item by its key (whatever filter the goods list has), its extra day prices and documents. Throws DbError.
    void load(int kod);
    // Before the editor is shown: no document removed yet.
    void startEditing() { DelTab.clear(); }

    bool isNew() const { return m_new; }
    int kod() const { return m_kod; }
    const QVariantMap &loaded() const { return m_loaded; }   // the stored row (empty for a new item)
    stock::Counters loadedCounters() const;                  // its counters
    // The stored counters read again after a unit of their own changed them (units out of repair), so that saving
    // the card compares with them. Throws DbError.
    void reloadCounters();
    const QString &offeredBarcode() const { return m_offeredBarcode; }
    // The stored extra day prices as they are shown: days, price.
    const QVector<QPair<QString, QString>> &loadedExtraPrices() const { return m_loadedPrices; }

    // Documents: at most MaxDocs are added (every stored one stays listed, even beyond it); a stored one removed is
    // deleted on saving, and only then.
    bool canAddDocument() const { return DOPRAS_KOL < MaxDocs; }
    static QString tooManyDocumentsText();
    void addDocument(const QString &title, const QString &path);
    void removeDocument(int row);
    // The file that opens the listed document: a new one's own file, a stored one written into Tmp/ (its stored
    // extension never leads out of it). When it cannot be: no path, and the text to show. Throws DbError.
    struct FileToOpen {
        QString path;
        QString error;
    };
    FileToOpen documentFile(int row) const;

    // The first check that refuses the input ("Название" empty, a number that is none, no category or storage
    // place, a photo not read), or none.
    std::optional<Refusal> refusal(const GoodsInput &in) const;
    // Whether saving writes the counters and DOST: a new item, or counters or DOST other than loaded.
    bool countersChanged(const GoodsInput &in) const;
    // Writes the item in one unit and returns its key; the item is then a stored one. Call it when refusal() finds
    // none (a refused input throws DbError with the refusal's text). Throws DbError (Changed when the item was
    // deleted, or its stock changed while the operator changed it too, on another workstation), DocumentUnreadable.
    int save(const GoodsInput &in);

private:
    struct PriceRow {
        int days;
        double cena;
    };
    // The checks and the values they give: the item's columns and its extra prices.
    std::optional<Refusal> read(const GoodsInput &in, QVariantMap *values, QVector<PriceRow> *extra) const;
    void checkStoredCounters(const QVariantMap &stored) const;
    // The counters the save writes against those loaded, as the item's history records them.
    QString countersChange(const QVariantMap &values) const;
    void writeDependents(int kod, const QVector<PriceRow> &extra) const;
    void storeNewDocuments(int kod) const;

    bool m_new = true;
    int m_kod = 0;
    QVariantMap m_loaded;
    QString m_offeredBarcode; // the barcode offered to a new item (the counter as opened)
    QVector<QPair<QString, QString>> m_loadedPrices;
};

} // namespace catalogues
