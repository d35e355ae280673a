/*
 * Fills .docx templates. A WordReport collects single values and tabular data sets. fill opens the
 * template zip and parses the body, the headers, the footers and the notes with pugixml.
 * PartFiller repeats the table rows that name a data set and replaces "<#name>" tags. A new
 * package is then built in memory, with untouched entries copied from the template, and committed
 * through QSaveFile. Every name lookup goes through key(). Tree walks are iterative, and tags()
 * and the unresolved list fill up part by part.
 */
#include "documents/wordreport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <pugixml.hpp>
#include <zip.h>

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

QString NoDocxApplicationText()
{
    return QStringLiteral("Не найдено приложение, которое может открыть документ .docx");
}

// ---------------------------------------------------------------------------------------------------------------
// Values and data sets

namespace {
// Values, data sets, fields and tags are all compared through this key, so "Rental", " rental "
// and "RENTAL" are the same name.
QString key(const QString &name) { return name.trimmed().toCaseFolded(); }
} // namespace

int WordReport::DataSet::column(const QString &field) const
{
    const QString k = key(field);
    for (int i = 0; i < columns.size(); ++i)
        if (key(columns[i]) == k)
            return i;
    return -1;
}

// Setting a name again replaces its text. Only the folded key is stored, not the original
// spelling.
void WordReport::setValue(const QString &name, const QString &text) { m_values.insert(key(name), text); }

void WordReport::clearValues() { m_values.clear(); }

const WordReport::DataSet *WordReport::dataSet(const QString &name) const
{
    const QString k = key(name);
    for (const DataSet &s : m_sets)
        if (key(s.name) == k)
            return &s;
    return nullptr;
}

WordReport::DataSet *WordReport::dataSet(const QString &name)
{
    // The non-const lookup reuses the const one. The pointer it returns is valid only until m_sets
    // grows.
    return const_cast<DataSet *>(std::as_const(*this).dataSet(name));
}

void WordReport::addDataSet(const QString &name, const QStringList &columns)
{
    // Declaring an existing set again replaces its fields and drops its records instead of adding
    // a second set with the same name.
    if (DataSet *s = dataSet(name)) {
        s->columns = columns;
        s->records.clear();
        return;
    }
    m_sets.append({name.trimmed(), columns, {}});
}

void WordReport::clearRecords(const QString &name)
{
    if (DataSet *s = dataSet(name))
        s->records.clear();
}

void WordReport::addRecord(const QString &name, const QStringList &values)
{
    DataSet *s = dataSet(name);
    if (!s)
        throw std::invalid_argument("unknown data set " + name.toStdString());
    // Extra values are refused, and missing ones are padded with empty strings. For example,
    // fields (name, note, sum) with values {"A"} give the record {"A", "", ""}.
    if (values.size() > s->columns.size())
        throw std::invalid_argument("more values than fields in data set " + name.toStdString());
    QStringList record = values;
    while (record.size() < s->columns.size())
        record.append(QString());
    s->records.append(record);
}

void WordReport::addRecord(const QString &name, const QVariantMap &values)
{
    DataSet *s = dataSet(name);
    if (!s)
        throw std::invalid_argument("unknown data set " + name.toStdString());
    QStringList record;
    for (int i = 0; i < s->columns.size(); ++i)
        record.append(QString());
    // Map keys are matched to fields through key(). An unknown key throws instead of being
    // dropped.
    for (auto it = values.begin(); it != values.end(); ++it) {
        const int c = s->column(it.key());
        if (c < 0)
            throw std::invalid_argument("unknown field " + it.key().toStdString() + " in data set " +
                                        name.toStdString());
        record[c] = it.value().toString();
    }
    s->records.append(record);
}

int WordReport::recordCount(const QString &name) const
{
    const DataSet *s = dataSet(name);
    // A set that is not declared counts as having zero records.
    return s ? int(s->records.size()) : 0;
}

// ---------------------------------------------------------------------------------------------------------------
// WordprocessingML

namespace {

// In prepared values: a line break and a tab, written as w:br and w:tab. Neither comes from a value, whose
// control characters are dropped, nor from a valid template, whose XML cannot hold them.
constexpr char16_t kBreak = 0x01;
constexpr char16_t kTab = 0x02;

// Attributes that mark a repeated row's copy with its data set and record while the part is filled.
constexpr const char *kSetMark = "velmora-set";
constexpr const char *kRecordMark = "velmora-record";

// Element names under the prefix the part binds to the WordprocessingML namespace ("w" in practice).
struct Names {
    std::string p, r, t, tr, br, tab, rPr;
    std::vector<std::string> separators; // run content that ends a tag: tabs, breaks, symbols

    // An empty prefix means the namespace is the default one, so the names are unprefixed. The
    // prefix "w" gives "w:p", "w:t" and so on.
    explicit Names(const std::string &prefix)
    {
        const std::string w = prefix.empty() ? std::string() : prefix + ":";
        p = w + "p";
        r = w + "r";
        t = w + "t";
        tr = w + "tr";
        br = w + "br";
        tab = w + "tab";
        rPr = w + "rPr";
        for (const char *n : {"tab", "ptab", "br", "cr", "sym", "noBreakHyphen", "softHyphen", "drawing"})
            separators.push_back(w + n);
    }
    // Compares exact qualified names, so it depends on the prefix the part actually uses.
    bool isSeparator(const char *name) const
    {
        for (const std::string &s : separators)
            if (s == name)
                return true;
        return false;
    }
};

// Looks only at the root element's attributes for a binding to either WordprocessingML namespace
// URI. A plain "xmlns" gives the empty prefix. When neither URI is declared, the result is "w".
std::string wordPrefix(const pugi::xml_document &doc)
{
    for (pugi::xml_attribute a : doc.document_element().attributes()) {
        const std::string name = a.name();
        const std::string value = a.value();
        if (value != "http://schemas.openxmlformats.org/wordprocessingml/2006/main" &&
            value != "http://purl.oclc.org/ooxml/wordprocessingml/main")
            continue;
        if (name == "xmlns")
            return {};
        if (name.rfind("xmlns:", 0) == 0)
            return name.substr(6);
    }
    return "w";
}

// The node after `node` in document order within `root`, not entering node's children: its next sibling, or
// that of the nearest ancestor below root that has one. Walks of the tree go this way, never by recursion, so a
// deeply nested template cannot exhaust the stack.
pugi::xml_node nextOutside(pugi::xml_node node, pugi::xml_node root)
{
    // Climbs until some node has a next sibling. Stopping at root keeps the walk inside root's
    // subtree.
    for (; node && node != root; node = node.parent())
        if (pugi::xml_node next = node.next_sibling())
            return next;
    return {};
}

// Visits the nodes under root in document order; visit(node) returns whether to enter the node's children.
template <typename Visit>
void walk(pugi::xml_node root, Visit visit)
{
    pugi::xml_node node = root.first_child();
    while (node) {
        // When visit returns false, the node's children are skipped and the walk goes straight to
        // the next node outside it.
        pugi::xml_node child = visit(node) ? node.first_child() : pugi::xml_node();
        node = child ? child : nextOutside(node, root);
    }
}

// Elements named `name` under `root` in document order, not descending into elements named `stop`.
void collect(pugi::xml_node root, const std::string &name, const std::string &stop,
             std::vector<pugi::xml_node> *out)
{
    // Text, comments and other non-elements are never entered.
    walk(root, [&](pugi::xml_node c) {
        if (c.type() != pugi::node_element)
            return false;
        if (name == c.name())
            out->push_back(c);
        // A stop element is not entered, so collect(row, p, tr) leaves out the paragraphs of rows
        // nested inside row.
        return stop != c.name();
    });
}

// Removes a node with everything under it. pugixml frees a removed subtree recursively, so the subtree is taken
// apart from its leaves up first, one childless node at a time.
void removeTree(pugi::xml_node node)
{
    // Goes down to the deepest last child, removes it, then continues from its parent. Every node
    // removed is childless, so freeing it does no deep recursion.
    pugi::xml_node at = node;
    for (;;) {
        if (pugi::xml_node last = at.last_child()) {
            at = last;
            continue;
        }
        if (at == node)
            break;
        pugi::xml_node parent = at.parent();
        parent.remove_child(at);
        at = parent;
    }
    node.parent().remove_child(node);
}

QString nodeText(pugi::xml_node t)
{
    // Joins the text and CDATA children. Entities are already decoded, because parts are parsed
    // with parse_escapes.
    std::string s;
    for (pugi::xml_node c = t.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            s += c.value();
    return QString::fromStdString(s);
}

void setNodeText(pugi::xml_node t, const QString &text)
{
    // Old children are removed first. xml:space="preserve" keeps the leading, trailing and doubled
    // blanks a value may bring.
    while (t.first_child())
        removeTree(t.first_child());
    t.append_child(pugi::node_pcdata).set_value(text.toStdString().c_str());
    pugi::xml_attribute space = t.attribute("xml:space");
    if (!space)
        space = t.append_attribute("xml:space");
    space.set_value("preserve");
}

// One w:t of a paragraph, or a separator between texts (t empty).
struct Segment {
    pugi::xml_node t;
    QString text;
    // start and length place the segment inside Paragraph::text; tags are found and cut by these
    // offsets.
    qsizetype start = 0;
    qsizetype length = 0;
    bool changed = false;
};

struct Paragraph {
    std::vector<Segment> segments;
    QString text; // the segments joined; a separator reads as "\n"
};

Paragraph readParagraph(pugi::xml_node p, const Names &n)
{
    Paragraph para;
    walk(p, [&](pugi::xml_node c) {
        if (c.type() != pugi::node_element || n.p == c.name()) // a text box's paragraphs are their own
            return false;
        Segment s;
        // Each w:t becomes a segment with its text. A separator becomes a "\n" segment with no
        // node, so no tag can span it. Other elements, such as runs, are entered to reach the w:t
        // inside them.
        if (n.t == c.name()) {
            s.t = c;
            s.text = nodeText(c);
        } else if (n.isSeparator(c.name())) {
            s.text = QStringLiteral("\n");
        } else {
            return true;
        }
        // For example, a w:t "Hello <#Na" followed by a w:t "me>" gives segments at 0 (length 10)
        // and at 10 (length 3). The joined text is "Hello <#Name>", with the tag spanning both
        // runs.
        s.start = para.text.size();
        s.length = s.text.size();
        para.text += s.text;
        para.segments.push_back(std::move(s));
        return false;
    });
    return para;
}

struct Tag {
    qsizetype start;
    qsizetype end; // after the ">"
    QString name;
};

// Tags of a paragraph's text; a "<#" not closed before the paragraph ends, a break or another "<" is reported.
std::vector<Tag> findTags(const QString &text, const QString &templateName)
{
    std::vector<Tag> tags;
    qsizetype from = 0;
    for (;;) {
        // A tag runs from "<#" to the next ">", and its name is trimmed. "Итог: <# Sum >" gives
        // the name "Sum", start 6 and end 14.
        const qsizetype start = text.indexOf(QLatin1String("<#"), from);
        if (start < 0)
            break;
        qsizetype i = start + 2;
        while (i < text.size() && text[i] != u'>' && text[i] != u'<' && text[i] != u'\n')
            ++i;
        // If a "<", a separator or the end of the text comes before any ">", the whole part is
        // refused. At most 60 characters of the open tag are shown.
        if (i >= text.size() || text[i] != u'>') {
            const QString shown = text.mid(start, i - start).left(60);
            throw DocError(QStringLiteral("В шаблоне %1 незакрытый тег «%2»").arg(templateName, shown));
        }
        tags.push_back({start, i + 1, text.mid(start + 2, i - start - 2).trimmed()});
        // The search resumes after the ">", so "<#a><#b>" yields two tags.
        from = i + 1;
    }
    return tags;
}

// A value as it goes into w:t: breaks and tabs marked, characters XML cannot hold dropped.
QString prepareValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        const char16_t u = c.unicode();
        // "\r\n" counts as one break. A lone "\r" or "\n", a vertical tab, a form feed and the
        // Unicode line and paragraph separators each give one break. For example, "a\r\nb\tc"
        // becomes a, break, b, tab, c.
        if (u == u'\r') {
            if (i + 1 < value.size() && value[i + 1] == u'\n')
                ++i;
            out += QChar(kBreak);
        } else if (u == u'\n' || u == u'\v' || u == u'\f' || u == 0x2028 || u == 0x2029) {
            out += QChar(kBreak);
        } else if (u == u'\t') {
            out += QChar(kTab);
        } else if (c.category() == QChar::Other_Control || u == 0xFFFE || u == 0xFFFF) {
            continue;
        } else if (c.isHighSurrogate()) {
            if (i + 1 < value.size() && value[i + 1].isLowSurrogate()) {
                out += c;
                out += value[++i];
            }
        } else if (!c.isLowSurrogate()) {
            out += c;
        }
    }
    return out;
}

// Writes a changed segment back: its text with w:br / w:tab for the marks, or no w:t (and no run) when empty.
void writeSegment(const Segment &s, const Names &n)
{
    pugi::xml_node t = s.t;
    pugi::xml_node run = t.parent();
    // An empty result removes the w:t. The run goes too when only its properties are left, so no
    // empty formatted run remains.
    if (s.text.isEmpty()) {
        removeTree(t);
        if (n.r == run.name()) {
            bool empty = true;
            for (pugi::xml_node c = run.first_child(); c && empty; c = c.next_sibling())
                empty = c.type() != pugi::node_element || n.rPr == c.name();
            if (empty)
                removeTree(run);
        }
        return;
    }
    qsizetype from = 0;
    pugi::xml_node at = t;
    // Splits the text at the marks. The first piece always goes into the original w:t. For "a",
    // break, "b", the w:t gets "a", a w:br follows it, and a new w:t "b" comes after that. Empty
    // pieces between consecutive marks create no w:t.
    for (qsizetype i = 0; i <= s.text.size(); ++i) {
        if (i < s.text.size() && s.text[i] != QChar(kBreak) && s.text[i] != QChar(kTab))
            continue;
        const QString piece = s.text.mid(from, i - from);
        if (at == t)
            setNodeText(t, piece);
        else if (!piece.isEmpty())
            setNodeText(at = run.insert_child_after(n.t.c_str(), at), piece);
        if (i < s.text.size())
            at = run.insert_child_after(s.text[i] == QChar(kBreak) ? n.br.c_str() : n.tab.c_str(), at);
        from = i + 1;
    }
}

// Cuts [tag.start, tag.end) out of the paragraph and puts value where the tag began. Tags must be replaced from
// the last to the first so that the offsets of those before stay valid.
void replaceTag(Paragraph &para, const Tag &tag, const QString &value)
{
    // The value goes into the first segment the tag touches, at the tag's position there, so it
    // takes that run's formatting. The rest of the tag is cut from later segments. With the
    // segments "Hello <#Na" and "me>" and the value "Ann", they become "Hello Ann" and "".
    bool first = true;
    for (Segment &s : para.segments) {
        const qsizetype segEnd = s.start + s.length;
        // Segments outside the tag, and separators, are left alone.
        if (segEnd <= tag.start || s.start >= tag.end || !s.t)
            continue;
        const qsizetype lo = std::max(tag.start, s.start) - s.start;
        const qsizetype hi = std::min(tag.end, segEnd) - s.start;
        if (first)
            s.text.replace(lo, hi - lo, value);
        else
            s.text.remove(lo, hi - lo);
        first = false;
        s.changed = true;
    }
}

// Removes the row marks that a template carries itself (they would name records of their own choosing); true
// when there were any.
bool removeMarks(pugi::xml_node root)
{
    // Only marks placed by fill may steer which record a row prints; a mark carried by the
    // template would make resolve pick a record of its own.
    bool removed = false;
    walk(root, [&](pugi::xml_node c) {
        if (c.type() != pugi::node_element)
            return false;
        for (const char *mark : {kSetMark, kRecordMark})
            removed = c.remove_attribute(mark) || removed;
        return true;
    });
    return removed;
}

// Holds references to the report's values and sets, and pointers to its lists of tags and
// unresolved names. One instance fills every part in turn, so both lists gather across parts.
struct PartFiller {
    const QHash<QString, QString> &values;
    const QVector<WordReport::DataSet> &sets;
    const QString &templateName;
    QStringList *tags;
    QStringList *unresolved;

    const WordReport::DataSet *findSet(const QString &name) const
    {
        const QString k = key(name);
        for (const auto &s : sets)
            if (key(s.name) == k)
                return &s;
        return nullptr;
    }

    // The data set a tag "SET.field" names, if any.
    const WordReport::DataSet *setOf(const QString &tagName) const
    {
        const qsizetype dot = tagName.indexOf(u'.');
        // The dot must follow at least one character. "RENTAL.name" names the set RENTAL and the
        // field "name"; ".name" or a name without a dot never names a set.
        return dot > 0 ? findSet(tagName.left(dot)) : nullptr;
    }

    // The value of a tag inside the given ancestor row records (nearest first), or nothing when unknown.
    std::optional<QString> resolve(const QString &name, const std::vector<std::pair<QString, int>> &rows) const
    {
        // A single value of the same name wins over a data-set field, even when the name has a
        // dot.
        const auto v = values.constFind(key(name));
        if (v != values.cend())
            return *v;
        const WordReport::DataSet *set = setOf(name);
        if (!set)
            return std::nullopt;
        const int column = set->column(name.mid(name.indexOf(u'.') + 1));
        if (column < 0)
            return std::nullopt;
        // When the paragraph lies in no copied row of this set, record 0 is used. "<#USLUGI.sum>"
        // in a plain paragraph therefore prints the first service record's sum.
        int record = 0;
        for (const auto &[setKey, rec] : rows)
            if (setKey == key(set->name)) {
                record = rec;
                break;
            }
        // Past the last record, as with a set that has no records, the tag becomes empty text and
        // still counts as resolved.
        if (record >= set->records.size())
            return QString();
        return set->records[record][column];
    }

    void note(QStringList *list, const QString &name) const
    {
        // Each name is listed once, in its first spelling.
        for (const QString &n : *list)
            if (key(n) == key(name))
                return;
        list->append(name);
    }

    // Fills one part; true when it changed.
    bool fill(pugi::xml_document &doc) const
    {
        const Names n(wordPrefix(doc));
        // If the template carried marks, the part counts as changed, so it is rewritten without
        // them.
        bool changed = removeMarks(doc);

        // Every tag is checked and listed before anything changes, including rows that will go.
        std::vector<pugi::xml_node> paragraphs;
        // Tags are listed before any row is repeated or removed, so a tag in the row of an empty
        // set still appears in tags(). An unclosed tag throws here, before anything changes.
        collect(doc, n.p, std::string(), &paragraphs);
        for (pugi::xml_node p : paragraphs)
            for (const Tag &t : findTags(readParagraph(p, n).text, templateName))
                note(tags, t.name);

        // Repeated rows, inner tables first so that an outer row copies its inner rows already repeated.
        std::vector<pugi::xml_node> rows;
        collect(doc, n.tr, std::string(), &rows);
        // Nested rows follow their outer row in document order, so reverse order handles them
        // first. An outer row is then copied with its inner rows already repeated.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            pugi::xml_node row = *it;
            std::vector<pugi::xml_node> own;
            // Only the row's own paragraphs decide its set, not those of nested rows; the first
            // tag that names a set wins.
            collect(row, n.p, n.tr, &own);
            const WordReport::DataSet *set = nullptr;
            for (pugi::xml_node p : own) {
                for (const Tag &t : findTags(readParagraph(p, n).text, templateName))
                    if ((set = setOf(t.name)))
                        break;
                if (set)
                    break;
            }
            // A row that names no set is left as it is.
            if (!set)
                continue;
            pugi::xml_node at = row;
            // One copy is made per record, each inserted after the previous one so records keep
            // their order; zero records leave no row. Each copy is marked with the set's key and
            // record index, for example "rental" with 0, 1 and 2 for three records.
            for (int i = 0; i < set->records.size(); ++i) {
                at = row.parent().insert_copy_after(row, at);
                at.remove_attribute(kSetMark);
                at.remove_attribute(kRecordMark);
                at.append_attribute(kSetMark).set_value(key(set->name).toStdString().c_str());
                at.append_attribute(kRecordMark).set_value(i);
            }
            // The template row itself is removed, leaving only its copies.
            removeTree(row);
            changed = true;
        }

        paragraphs.clear();
        // Paragraphs are collected again, because the copies brought new ones and the original
        // rows are gone.
        collect(doc, n.p, std::string(), &paragraphs);
        for (pugi::xml_node p : paragraphs) {
            Paragraph para = readParagraph(p, n);
            const std::vector<Tag> found = findTags(para.text, templateName);
            if (found.empty())
                continue;
            std::vector<std::pair<QString, int>> records;
            // Collects the marks of every enclosing row, nearest first. A tag in a nested table
            // thus takes each set's record from that set's own row.
            for (pugi::xml_node a = p.parent(); a; a = a.parent())
                if (pugi::xml_attribute mark = a.attribute(kSetMark))
                    records.emplace_back(QString::fromUtf8(mark.value()), a.attribute(kRecordMark).as_int());
            // Tags are replaced from last to first, so the offsets of earlier tags stay valid.
            for (auto t = found.rbegin(); t != found.rend(); ++t) {
                const std::optional<QString> value = resolve(t->name, records);
                // An unknown tag stays in the text as written and is listed as unresolved.
                if (!value) {
                    note(unresolved, t->name);
                    continue;
                }
                replaceTag(para, *t, prepareValue(*value));
            }
            // Only segments touched by a replacement are written back to the XML.
            for (const Segment &s : para.segments)
                if (s.changed) {
                    writeSegment(s, n);
                    changed = true;
                }
        }

        // Row marks are removed again so that none reaches the saved document.
        std::vector<pugi::xml_node> marked;
        collect(doc, n.tr, std::string(), &marked);
        for (pugi::xml_node row : marked) {
            row.remove_attribute(kSetMark);
            row.remove_attribute(kRecordMark);
        }
        return changed;
    }
};

// ---------------------------------------------------------------------------------------------------------------
// The package

struct ZipDiscard {
    // zip_discard closes an archive without writing anything, which suits both the read-only
    // template and an output abandoned by an exception.
    void operator()(zip_t *z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipDiscard>;

bool isFilledPart(const QString &name)
{
    // Selects the parts whose text is filled. For example, "word/header2.xml" matches and
    // "word/styles.xml" does not.
    static const QRegularExpression re(
        QStringLiteral("^word/(document|(header|footer)[0-9]*|footnotes|endnotes)\\.xml$"));
    return re.match(name).hasMatch();
}

QByteArray readEntry(zip_t *z, zip_uint64_t index, const QString &entry, const QString &templatePath)
{
    // The error carries libzip's current message for this archive.
    const auto fail = [&] {
        return DocError(QStringLiteral("Не удалось прочитать %1 из шаблона %2: %3")
                            .arg(entry, QDir::toNativeSeparators(templatePath),
                                 QString::fromUtf8(zip_strerror(z))));
    };
    zip_stat_t st;
    // The size must be known in advance, because the buffer is allocated from it.
    if (zip_stat_index(z, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        throw fail();
    // A text part of a real template is far below the limit; a larger one is refused before it is read.
    if (st.size > zip_uint64_t(WordReport::MaxPartBytes))
        throw DocError(QStringLiteral("Шаблон %1 не обработан: часть %2 (%3 байт) больше допустимых %4 МБ")
                           .arg(QDir::toNativeSeparators(templatePath), entry)
                           .arg(quint64(st.size))
                           .arg(WordReport::MaxPartBytes >> 20));
    zip_file_t *f = zip_fopen_index(z, index, 0);
    if (!f)
        throw fail();
    QByteArray data;
    data.resize(qsizetype(st.size));
    zip_int64_t got = 0;
    // Reads until the declared size is reached. A short read or an error stops the loop, and the
    // size check below then throws.
    while (got < zip_int64_t(st.size)) {
        const zip_int64_t n = zip_fread(f, data.data() + got, st.size - got);
        if (n <= 0)
            break;
        got += n;
    }
    zip_fclose(f);
    if (got != zip_int64_t(st.size))
        throw fail();
    return data;
}

std::string saveXml(const pugi::xml_document &doc)
{
    struct Writer : pugi::xml_writer {
        std::string out;
        void write(const void *data, size_t size) override { out.append(static_cast<const char *>(data), size); }
    } w;
    // format_raw adds no indentation, so no whitespace appears between runs. format_no_declaration
    // only stops a default declaration from being added; a parsed declaration node is still
    // written.
    doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(w.out);
}

// The whole in-memory archive after it has been closed.
QByteArray sourceBytes(zip_source_t *src)
{
    QByteArray out;
    // An empty result tells the caller that reading failed.
    if (zip_source_open(src) != 0)
        return out;
    if (zip_source_seek(src, 0, SEEK_END) == 0) {
        const zip_int64_t size = zip_source_tell(src);
        if (size >= 0 && zip_source_seek(src, 0, SEEK_SET) == 0) {
            out.resize(qsizetype(size));
            if (zip_source_read(src, out.data(), zip_uint64_t(size)) != size)
                out.clear();
        }
    }
    zip_source_close(src);
    return out;
}

ZipPtr openTemplate(const QString &templatePath)
{
    const QString shown = QDir::toNativeSeparators(templatePath);
    if (!QFileInfo(templatePath).isFile())
        throw DocError(QStringLiteral("Шаблон не найден: %1").arg(shown));
    int err = 0;
    // QFile::encodeName gives the path in the file-system encoding that the C library call needs.
    ZipPtr in(zip_open(QFile::encodeName(templatePath).constData(), ZIP_RDONLY, &err));
    if (in)
        return in;
    // A file that is not a zip, or an inconsistent one, is reported as not a .docx. Other errors
    // carry libzip's message.
    if (err == ZIP_ER_NOZIP || err == ZIP_ER_INCONS)
        throw DocError(QStringLiteral("Файл %1 не является документом .docx").arg(shown));
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    const QString reason = QString::fromUtf8(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    throw DocError(QStringLiteral("Не удалось открыть шаблон %1: %2").arg(shown, reason));
}

pugi::xml_document parsePart(const QByteArray &xml, const QString &entry, const QString &templatePath)
{
    pugi::xml_document doc;
    // Whitespace-only text is kept: a w:t holding one blank is a blank in the document.
    const unsigned options = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_pi |
                             pugi::parse_comments | pugi::parse_declaration | pugi::parse_doctype |
                             pugi::parse_ws_pcdata;
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.constData(), size_t(xml.size()), options);
    if (!parsed)
        throw DocError(QStringLiteral("Шаблон %1 повреждён: ошибка XML в %2 на позиции %3 (%4)")
                           .arg(QDir::toNativeSeparators(templatePath), entry)
                           .arg(qint64(parsed.offset))
                           .arg(QString::fromUtf8(parsed.description())));
    return doc;
}

// The new package in memory: the entries of `in` in their order, the filled parts replaced, every other entry
// copied as stored (same bytes, same compression method, same time).
QByteArray buildPackage(zip_t *in, const std::vector<QString> &names, const QHash<QString, QByteArray> &filled,
                        const QString &outputPath)
{
    const QString shown = QDir::toNativeSeparators(outputPath);
    const QString cannot = QStringLiteral("Не удалось подготовить документ %1").arg(shown);
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &ze);
    if (!buffer) {
        zip_error_fini(&ze);
        throw DocError(cannot);
    }
    // ZIP_TRUNCATE starts an empty archive inside the memory buffer.
    ZipPtr out(zip_open_from_source(buffer, ZIP_TRUNCATE, &ze));
    if (!out) {
        zip_source_free(buffer);
        const QString reason = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        throw DocError(cannot + QStringLiteral(": ") + reason);
    }
    zip_error_fini(&ze);
    // zip_source_keep adds a reference, so zip_close leaves the buffer alive. keep releases that
    // reference when the function returns, including on a throw.
    zip_source_keep(buffer); // read back after the archive is closed
    const std::unique_ptr<zip_source_t, decltype(&zip_source_free)> keep(buffer, &zip_source_free);
    const auto failed = [&] {
        return DocError(cannot + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(out.get())));
    };

    // std::list keeps each QByteArray at a fixed address while more are added. This matters
    // because libzip reads the data only at zip_close.
    std::list<QByteArray> held; // filled parts stay alive until the archive is closed
    for (size_t i = 0; i < names.size(); ++i) {
        const QByteArray name = names[i].toUtf8();
        zip_stat_t st;
        zip_stat_init(&st);
        // Output entry i comes from input entry i, because names lists every index of the
        // template.
        zip_stat_index(in, i, 0, &st);
        zip_int64_t index;
        // A name ending in "/" is a directory entry and is added without data.
        if (name.endsWith('/')) {
            index = zip_dir_add(out.get(), name.constData(), ZIP_FL_ENC_UTF_8);
            if (index < 0)
                throw failed();
        } else {
            const auto part = filled.constFind(names[i]);
            const bool isFilled = part != filled.cend();
            zip_source_t *src;
            if (isFilled) {
                held.push_back(*part);
                src = zip_source_buffer(out.get(), held.back().constData(), zip_uint64_t(held.back().size()), 0);
            } else {
                src = zip_source_zip(out.get(), in, i, 0, 0, -1);
            }
            if (!src)
                throw failed();
            index = zip_file_add(out.get(), name.constData(), src, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                zip_source_free(src);
                throw failed();
            }
            // A copied entry keeps its method (a stored image stays stored); a filled part is deflated.
            const bool keepMethod = !isFilled && (st.valid & ZIP_STAT_COMP_METHOD);
            const zip_int32_t method = keepMethod ? zip_int32_t(st.comp_method) : ZIP_CM_DEFLATE;
            if (zip_set_file_compression(out.get(), zip_uint64_t(index), method, 0) != 0)
                throw failed();
        }
        // Modification times are carried over from the template, for filled parts as well.
        if (st.valid & ZIP_STAT_MTIME)
            zip_file_set_mtime(out.get(), zip_uint64_t(index), st.mtime, 0);
    }
    if (zip_close(out.get()) != 0)
        throw failed();
    // zip_close has already freed the archive, so the pointer is released rather than discarded a
    // second time.
    out.release(); // closed
    const QByteArray bytes = sourceBytes(buffer);
    if (bytes.isEmpty())
        throw DocError(cannot);
    return bytes;
}

} // namespace

void WordReport::fill(const QString &templatePath, const QString &outputPath)
{
    // Only the lists from an earlier fill are cleared; values and data sets stay for reuse.
    m_tags.clear();
    m_unresolved.clear();
    const ZipPtr in = openTemplate(templatePath);

    std::vector<QString> names;
    const zip_int64_t count = zip_get_num_entries(in.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // ZIP_FL_ENC_GUESS also decodes names that are not flagged as UTF-8. An unreadable name is
        // stored as an empty string.
        const char *raw = zip_get_name(in.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        names.push_back(raw ? QString::fromUtf8(raw) : QString());
    }
    // The body first, then headers, footers and notes in archive order, so tags() reads like the document.
    std::vector<size_t> order;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == QLatin1String("word/document.xml"))
            order.insert(order.begin(), i);
        else if (isFilledPart(names[i]))
            order.push_back(i);
    // A file without word/document.xml is refused as a .docx, even if other parts match.
    if (order.empty() || names[order.front()] != QLatin1String("word/document.xml"))
        throw DocError(
            QStringLiteral("Файл %1 не является документом .docx").arg(QDir::toNativeSeparators(templatePath)));

    const QString templateName = QFileInfo(templatePath).fileName();
    // A single filler serves every part, so tags and unresolved names gather in the order of the
    // parts.
    const PartFiller filler{m_values, m_sets, templateName, &m_tags, &m_unresolved};
    QHash<QString, QByteArray> filled;
    for (size_t i : order) {
        pugi::xml_document doc = parsePart(readEntry(in.get(), i, names[i], templatePath), names[i], templatePath);
        // A part with no tags and no marks is not serialized again; buildPackage copies it from
        // the template.
        if (!filler.fill(doc))
            continue; // no tags: the part is copied as it is
        // The part is saved as UTF-8, so a declaration naming another encoding is changed to
        // match.
        for (pugi::xml_node d = doc.first_child(); d; d = d.next_sibling())
            if (d.type() == pugi::node_declaration && d.attribute("encoding"))
                d.attribute("encoding").set_value("UTF-8");
        filled.insert(names[i], QByteArray::fromStdString(saveXml(doc)));
    }

    const QByteArray bytes = buildPackage(in.get(), names, filled, outputPath);
    // QSaveFile writes to a temporary file and replaces outputPath only on commit. A failure
    // therefore leaves any earlier file in place, never a partial document.
    QSaveFile file(outputPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw DocError(QStringLiteral("Не удалось записать документ %1: %2")
                           .arg(QDir::toNativeSeparators(outputPath), file.errorString()));
}

// ---------------------------------------------------------------------------------------------------------------

QString SafeFileName(const QString &name)
{
    // Path separators and the characters Windows forbids in file names each become "_".
    static const QString forbidden = QStringLiteral("/\\<>:\"|?*");
    QString s;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        // Whitespace controls become one blank, other control and format characters are dropped,
        // and surrogates are kept only as complete pairs.
        if (forbidden.contains(c))
            s += u'_';
        else if (c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f')
            s += u' ';
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            continue;
        else if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            s += c;
            s += name[++i];
        } else if (!c.isSurrogate())
            s += c;
    }
    static const QRegularExpression dots(QStringLiteral("\\.{2,}"));
    // Runs of dots collapse to one, so "a..b" becomes "a.b" and no ".." remains.
    s.replace(dots, QStringLiteral("."));
    // simplified() folds runs of blanks, then dots and blanks are stripped from both ends. For
    // example, " ..x. " becomes " .x. " after the collapse, and then "x".
    const auto trimEnds = [](QString t) {
        t = t.simplified();
        while (t.startsWith(u'.') || t.startsWith(u' '))
            t.remove(0, 1);
        while (t.endsWith(u'.') || t.endsWith(u' '))
            t.chop(1);
        return t;
    };
    s = trimEnds(s);

    // Windows device names, alone or before an extension, get a leading "_", so "CON.docx" becomes
    // "_CON.docx".
    static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\\.|$)"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (device.match(s).hasMatch())
        s.prepend(u'_');

    // The limit is 200 UTF-8 bytes. An extension of at most 10 characters without blanks is kept,
    // and the base is shortened one character at a time.
    constexpr qsizetype maxBytes = 200;
    if (s.toUtf8().size() > maxBytes) {
        QString ext;
        const qsizetype dot = s.lastIndexOf(u'.');
        if (dot > 0 && s.size() - dot <= 10 && !s.mid(dot).contains(u' '))
            ext = s.mid(dot);
        QString base = s.left(s.size() - ext.size());
        while (!base.isEmpty() && (base + ext).toUtf8().size() > maxBytes) {
            base.chop(1);
            // A high surrogate left at the end means a pair was split, so it is removed as well.
            if (!base.isEmpty() && base.back().isHighSurrogate())
                base.chop(1);
        }
        s = trimEnds(base) + ext;
    }
    // A name that ends up empty becomes "_".
    return s.isEmpty() ? QStringLiteral("_") : s;
}
