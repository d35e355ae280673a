#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>
#include <stdexcept>

// A document that could not be filled, with the text to show the operator.
class DocError : public std::runtime_error {
public:
    explicit DocError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// Shown when the desktop has nothing to open a filled document with.
QString NoDocxApplicationText();

// Fills a .docx template: every tag <#Name> in the body, headers, footers, footnotes and endnotes becomes the
// value set for Name.
//
// - A tag may be split over several runs of its paragraph (spelling marks, revision ids, bookmarks between
//   them): the value goes into the run that holds the tag's "<", the rest of the tag is cut from the runs that
//   follow, and each run keeps its formatting. A run left with no text is removed.
// - A line break in a value ("\n", "\r\n", "\r", the vertical tab "\v") becomes a line break, a "\t" a tab;
//   other control characters are dropped (a .docx cannot hold them). Values are never read for tags again.
// - Data sets: a table row holding a tag <#SET.field> of a data set is repeated once per record of SET, in the
//   order added, each copy filled from its record; with no records the row is removed. A row with tags of two
//   data sets repeats over the first one. Outside such a row <#SET.field> is the first record's field, or
//   empty when the set has no records.
// - Names of values, data sets and fields compare case-insensitively; blanks around a tag's name are ignored.
// - A tag that is neither a set value nor a field of a declared data set is left in the document as written, so
//   a misspelt tag shows in the result; tags() and unresolvedTags() list what the last fill found.
// - A "<#" with no ">" before the end of its paragraph, a tab or a line break is an error, not a guess.
// - The XML is walked without recursion: however deeply a template nests its elements, filling it needs little
//   stack.
class WordReport {
public:
    // The largest uncompressed size of one filled part (word/document.xml, a header...); a template with a larger
    // one is refused with a DocError naming the part. Other entries (images) are copied, never read whole.
    static constexpr qint64 MaxPartBytes = qint64(64) << 20;

    void setValue(const QString &name, const QString &text);
    void clearValues();

    // Declares a data set with its field names (replacing one of the same name, records included).
    void addDataSet(const QString &name, const QStringList &columns);
    void clearRecords(const QString &dataSet);
    // Values in column order; missing trailing values are empty. An unknown data set, more values than
    // columns, or an unknown field name throws std::invalid_argument.
    void addRecord(const QString &dataSet, const QStringList &values);
    void addRecord(const QString &dataSet, const QVariantMap &values);
    int recordCount(const QString &dataSet) const;

    // Writes the filled copy of the template to outputPath; every part other than the filled XML parts is
    // copied unchanged. The file appears only complete (written beside it under a temporary name, then
    // renamed); on any error DocError is thrown and outputPath is left as it was.
    void fill(const QString &templatePath, const QString &outputPath);

    // Tag names of the last fill as first written in the template, each once, in the order found.
    QStringList tags() const { return m_tags; }
    // Those of them that were left as written.
    QStringList unresolvedTags() const { return m_unresolved; }

    struct DataSet {
        QString name;
        QStringList columns;
        QVector<QStringList> records;
        int column(const QString &field) const;
    };

private:
    const DataSet *dataSet(const QString &name) const;
    DataSet *dataSet(const QString &name);

    QHash<QString, QString> m_values; // by case-folded name
    QVector<DataSet> m_sets;
    QStringList m_tags;
    QStringList m_unresolved;
};

// A file name made from data (a goods name, a barcode): path separators and the characters Windows refuses
// (< > : " | ? *) become "_", control characters are dropped, runs of dots become one, blanks and dots at
// either end are cut, device names (CON, NUL, COM1…) get a "_" in front, and the name is cut to 200 bytes of
// UTF-8 keeping a short extension. Never empty: "_" when nothing is left.
QString SafeFileName(const QString &name);
