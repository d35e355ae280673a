#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

class TDM;
class RowBatch;

// A named dataset of the data module: a select with named parameters read wholly into memory (the query is
// destroyed right after, so no old snapshot is held), optional write statements built from the table's column
// list, a current row, values computed from each row once when it is loaded, and an in-memory sort.
class DataSet {
public:
    using CalcFn = std::function<QVariant(const DataSet &, int physRow)>;

    DataSet(TDM *dm, QString name) : m_dm(dm), m_name(std::move(name)) {}
    DataSet(const DataSet &) = delete;
    DataSet &operator=(const DataSet &) = delete;

    const QString &name() const { return m_name; }
    TDM *dm() const { return m_dm; }

    // Definition.
    QString SelectSQL;
    QString Table;                // table the write statements change
    QStringList WriteColumns;     // columns written by insert and modify (KOD included where inserted)
    bool ModifyOnly = false;      // single-row tables: modify "where KOD=1"
    bool NoModify = false;        // insert only
    QString KeyGenerator;         // generator of new keys (NewKey)
    // A new key from the table's generator, taken at once (an abandoned insert still uses it up).
    int NewKey();
    void addCalcField(const QString &name, CalcFn fn);

    // Parameters of the select.
    void setParam(const QString &name, const QVariant &value) { m_params[name.toUpper()] = value; }
    QVariant param(const QString &name) const { return m_params.value(name.toUpper()); }
    QVariantMap params() const;
    void clearParams() { m_params.clear(); }

    // Reading. open() throws DbError; close() forgets the rows.
    void open();
    void close();
    void refresh(); // reopen with the same parameters, keeping the sort and (by key) the current row
    bool active() const { return m_active; }
    int rowCount() const { return m_active ? static_cast<int>(m_order.size()) : 0; }
    bool isEmpty() const { return rowCount() == 0; }

    // Fields: the select's columns (upper case) followed by the calculated fields. Lookup ignores letter case.
    const QStringList &fields() const { return m_fields; }
    int fieldIndex(const QString &name) const;
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }

    // Values by visible row (in the current sort) and by physical row (in the select's order).
    QVariant value(int row, int field) const;
    QVariant value(int row, const QString &field) const { return value(row, fieldIndex(field)); }
    QVariant physValue(int physRow, int field) const { return m_store->cells.at(physRow * m_stride + field); }
    QVariant physValue(int physRow, const QString &field) const;
    int physRow(int row) const { return m_order.at(row); }

    // Current row; -1 when empty.
    int recNo() const { return m_recNo; }
    void setRecNo(int row);
    QVariant field(const QString &name) const; // value of the current row (null when none)
    bool locate(const QString &field, const QVariant &value);

    // Copies another dataset's rows (shared, not duplicated) and reapplies this dataset's own sort. Rows the other
    // dataset appends later reach this one with takeNewRows().
    void assignFrom(const DataSet &other);

    // Rows read in batches (data/listloader.h) while the window goes on: beginRows empties the dataset and gives it
    // the select's columns, appendRows adds a batch (calculated fields computed, placed in the current sort),
    // endRows runs AfterOpen. The current row stays on its order as rows are placed before it.
    void beginRows(const QStringList &selectColumns, int expectedRows = 0);
    void appendRows(const RowBatch &batch);
    void endRows();
    // Rows appended to the shared rows since this dataset last looked (a copy made with assignFrom).
    void takeNewRows();
    // Takes over the rows of `other` (read with the same select and calculated fields), keeping this dataset's
    // sort and its current row by key; `other` is left empty.
    void adoptRows(DataSet &other);
    // Computes a calculated field of every row again (a value that depends on the clock).
    void recomputeCalc(const QString &name);
    // Gives `other` this dataset's select and calculated fields (a staging dataset for a reread).
    void copyDefinitionTo(DataSet &other) const;
    // The visible row of the first row whose `field` equals value, or -1.
    int find(const QString &field, const QVariant &value) const;

    // Sorting in memory: SortCustomClientDataSet toggles "FIELD__IdxA" / "FIELD__IdxD" on a field.
    bool sortToggle(const QString &fieldName);
    QString indexName() const { return m_indexName; }
    void setIndex(const QString &fieldName, bool descending);
    void clearIndex();

    // Writing through the table's statements, inside a unit of the data module (TDM::runUnit); a write outside
    // one is refused. AfterPost / AfterDelete run once the unit has committed.
    void insertRecord(const QVariantMap &values);
    void modifyRecord(const QVariantMap &values);
    void deleteRecord(const QVariant &kod);

    // BeforeOpen sets parameters that change with time (today, now) before each open and refresh.
    std::function<void()> BeforeOpen, AfterOpen, AfterPost, AfterDelete;
    // open() reads the rows through the data module's background reader (an attachment on a thread of its own)
    // while the window keeps painting; for lists that may take seconds. Inside a unit it reads as usual.
    bool OpenOffThread = false;

private:
    void applySort();
    void requireUnit() const;
    void computeCalc(int firstPhysRow);
    void setColumns(const QStringList &selectColumns);
    void placeNewRows(int from, int to); // physical rows [from, to) into the order, merged into the sort

    TDM *m_dm;
    QString m_name;
    QHash<QString, QVariant> m_params;
    QStringList m_fields;
    QHash<QString, int> m_fieldIndex;
    int m_selectColumns = 0;
    QStringList m_calcNames;
    QVector<CalcFn> m_calcFns;
    // Row-major values, m_stride a row; shared by the copies of this dataset (assignFrom). A reopen makes new ones,
    // so a copy keeps the rows it had until it is assigned again.
    struct Store {
        QVector<QVariant> cells;
        int rows = 0;
    };
    std::shared_ptr<Store> m_store = std::make_shared<Store>();
    int m_stride = 0;
    int m_rows = 0; // the rows of m_store this dataset shows
    std::vector<int> m_order; // visible row -> physical row
    int m_recNo = -1;
    bool m_active = false;
    QString m_indexName;
    QString m_sortField;
    bool m_sortDesc = false;
};
