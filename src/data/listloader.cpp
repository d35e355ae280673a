#include "data/listloader.h"

#include "core/textcodec.h"
#include "data/dberror.h"
#include "data/sqlparams.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDateTime>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QTime>

#include <firebird/Interface.h>
#include <ibase.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <utility>

using namespace Firebird;

namespace {

std::function<void(int)> &beforeStatement()
{
    static std::function<void(int)> hook;
    return hook;
}

using sqlparams::EngineEpochJulianDay;

template <typename T> T readAt(const char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> void writeAt(char *p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// The type QIBASE gives a column's values (and its NULLs).
QMetaType columnMetaType(const RowBatch::Column &c)
{
    switch (c.type & ~1u) {
    case SQL_VARYING:
    case SQL_TEXT:
        return QMetaType::fromType<QString>();
    case SQL_SHORT:
    case SQL_LONG:
        return c.scale < 0 ? QMetaType::fromType<double>() : QMetaType::fromType<int>();
    case SQL_INT64:
        return c.scale < 0 ? QMetaType::fromType<double>() : QMetaType::fromType<qlonglong>();
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return QMetaType::fromType<double>();
    case SQL_TIMESTAMP:
        return QMetaType::fromType<QDateTime>();
    case SQL_TYPE_DATE:
        return QMetaType::fromType<QDate>();
    case SQL_TYPE_TIME:
        return QMetaType::fromType<QTime>();
    case SQL_BLOB:
        return c.subType == 1 ? QMetaType::fromType<QString>() : QMetaType::fromType<QByteArray>();
    case SQL_BOOLEAN:
        return QMetaType::fromType<bool>();
    default:
        return QMetaType();
    }
}

// The engine's message text: one line per status item.
QString statusText(const IStatus *status)
{
    QStringList lines;
    const ISC_STATUS *vector = status->getErrors();
    char buf[1024];
    while (fb_interpret(buf, sizeof buf, &vector))
        lines << QString::fromUtf8(buf);
    return lines.join(QLatin1Char('\n'));
}

bool isCancelled(const IStatus *status)
{
    const ISC_STATUS *v = status->getErrors();
    for (; v[0] == isc_arg_gds || v[0] == isc_arg_string || v[0] == isc_arg_number || v[0] == isc_arg_interpreted
           || v[0] == isc_arg_sql_state || v[0] == isc_arg_cstring;
         v += (v[0] == isc_arg_cstring ? 3 : 2)) {
        if (v[0] == isc_arg_gds && v[1] == isc_cancelled)
            return true;
    }
    return false;
}

// The load stopped because it is no longer wanted (superseded or cancelled): it ends without a word.
struct Stopped {};

// A parameter's value that can not be bound.
struct BindError {
    QString text;
};

// Ends an interface on scope exit: `close` (which releases it on success), or release when that fails.
template <typename I> struct Closer {
    I *&p;
    std::function<void(I *, CheckStatusWrapper *)> close;
    IMaster *master;
    ~Closer()
    {
        if (!p)
            return;
        IStatus *st = master->getStatus();
        CheckStatusWrapper status(st);
        close(p, &status);
        if (status.getState() & IStatus::STATE_ERRORS)
            p->release();
        st->dispose();
        p = nullptr;
    }
};

} // namespace

// ---- texts ----

constexpr unsigned CharSetWin1251 = 52;

// A text of the engine in its character set: WIN1251 through a table of its 256 characters, anything else as UTF-8.
QString textOf(const char *data, qsizetype size, unsigned charSet)
{
    if (charSet != CharSetWin1251)
        return QString::fromUtf8(data, size);
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        QByteArray all(256, '\0');
        for (int b = 0; b < 256; ++b)
            all[b] = char(b);
        const QString decoded = textcodec::fromCp1251(all);
        for (int b = 0; b < 256; ++b)
            t[size_t(b)] = b < decoded.size() ? decoded[b].unicode() : u'?';
        return t;
    }();
    QString text(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i < size; ++i)
        out[i] = table[static_cast<unsigned char>(data[i])];
    return text;
}

// ---- RowBatch ----

QStringList RowBatch::Layout::names() const
{
    QStringList out;
    out.reserve(columns.size());
    for (const Column &c : columns)
        out << c.name;
    return out;
}

RowBatch::RowBatch(std::shared_ptr<const Layout> layout, int statement_)
    : statement(statement_), m_layout(std::move(layout))
{
}

void RowBatch::appendMessage(const char *message)
{
    // Only what the row holds: a NULL flag per column, then the value; a varying text by its length, not the
    // width of its column (a message is mostly unused room).
    const Layout &layout = *m_layout;
    qsizetype size = 0;
    for (const Column &c : layout.columns) {
        ++size;
        if (readAt<ISC_SHORT>(message + c.nullOffset) == 0)
            size += (c.type & ~1u) == SQL_VARYING
                        ? qsizetype(sizeof(ISC_USHORT)) + readAt<ISC_USHORT>(message + c.offset)
                        : qsizetype(c.length);
    }
    const qsizetype at = m_data.size();
    if (m_data.capacity() < at + size)
        m_data.reserve(std::max(2 * m_data.capacity(), at + size * 64));
    m_data.resize(at + size);
    m_starts.append(static_cast<int>(at));
    char *out = m_data.data() + at;
    for (const Column &c : layout.columns) {
        const bool null = readAt<ISC_SHORT>(message + c.nullOffset) != 0;
        *out++ = char(null);
        if (null)
            continue;
        const char *p = message + c.offset;
        const qsizetype n = (c.type & ~1u) == SQL_VARYING ? qsizetype(sizeof(ISC_USHORT)) + readAt<ISC_USHORT>(p)
                                                          : qsizetype(c.length);
        std::memcpy(out, p, size_t(n));
        out += n;
    }
    ++m_rows;
}

void RowBatch::setBlob(int row, int column, const QVariant &value)
{
    m_blobs.insert(qint64(row) * columnCount() + column, value);
}

void RowBatch::values(int row, QVariant *out) const
{
    const Layout &layout = *m_layout;
    const char *p = m_data.constData() + m_starts[row];
    const int count = static_cast<int>(layout.columns.size());
    for (int i = 0; i < count; ++i) {
        const Column &c = layout.columns[i];
        if (*p++) {
            out[i] = QVariant(columnMetaType(c));
            continue;
        }
        const char *value = p;
        p += (c.type & ~1u) == SQL_VARYING ? qsizetype(sizeof(ISC_USHORT)) + readAt<ISC_USHORT>(p) : c.length;
        switch (c.type & ~1u) {
        case SQL_VARYING:
            out[i] = textOf(value + sizeof(ISC_USHORT), readAt<ISC_USHORT>(value), c.charSet);
            break;
        case SQL_TEXT:
            out[i] = textOf(value, c.length, c.charSet);
            break;
        case SQL_SHORT:
            if (c.scale < 0)
                out[i] = double(readAt<ISC_SHORT>(value)) * std::pow(10.0, c.scale);
            else
                out[i] = int(readAt<ISC_SHORT>(value));
            break;
        case SQL_LONG:
            if (c.scale < 0)
                out[i] = double(readAt<ISC_LONG>(value)) * std::pow(10.0, c.scale);
            else
                out[i] = int(readAt<ISC_LONG>(value));
            break;
        case SQL_INT64:
            if (c.scale < 0)
                out[i] = double(readAt<ISC_INT64>(value)) * std::pow(10.0, c.scale);
            else
                out[i] = qlonglong(readAt<ISC_INT64>(value));
            break;
        case SQL_FLOAT:
            out[i] = double(readAt<float>(value));
            break;
        case SQL_DOUBLE:
            out[i] = readAt<double>(value);
            break;
        case SQL_TIMESTAMP: {
            const auto ts = readAt<ISC_TIMESTAMP>(value);
            // Local time, as QIBASE makes it (its cost is that of the C library's local time conversion).
            out[i] = QDateTime(QDate::fromJulianDay(EngineEpochJulianDay + ts.timestamp_date),
                               QTime::fromMSecsSinceStartOfDay(int(ts.timestamp_time / 10)));
            break;
        }
        case SQL_TYPE_DATE:
            out[i] = QDate::fromJulianDay(EngineEpochJulianDay + readAt<ISC_DATE>(value));
            break;
        case SQL_TYPE_TIME:
            out[i] = QTime::fromMSecsSinceStartOfDay(int(readAt<ISC_TIME>(value) / 10));
            break;
        case SQL_BOOLEAN:
            out[i] = readAt<unsigned char>(value) != 0;
            break;
        case SQL_BLOB:
            out[i] = m_blobs.value(qint64(row) * count + i, QVariant(columnMetaType(c)));
            break;
        default:
            out[i] = QVariant();
            break;
        }
    }
}

// ---- the worker ----

// What the loader and its worker share. The worker may outlive the loader (left to end on its own when it is stuck
// connecting to a server that does not answer), so it reaches the loader only through here.
struct ListLoader::Link {
    std::mutex mutex;
    ListLoader *loader = nullptr;      // null once the loader is gone: nothing more is posted to it
    IAttachment *attachment = nullptr; // the worker's attachment, holding a reference of its own
    IMaster *master = fb_get_master_interface();

    // From any thread: asks the engine to stop what runs on the attachment (fb_cancel_raise: that call fails as
    // cancelled), or breaks the attachment off (fb_cancel_abort: the call waiting on the server returns with an
    // error). "Nothing to cancel" is fine. No lock is held while the engine works.
    void cancel(int option)
    {
        IAttachment *a = nullptr;
        {
            std::lock_guard lock(mutex);
            a = attachment;
            if (a)
                a->addRef();
        }
        if (!a)
            return;
        IStatus *st = master->getStatus();
        CheckStatusWrapper status(st);
        a->cancelOperation(&status, option);
        st->dispose();
        a->release();
    }

    void post(std::function<void(ListLoader *)> f)
    {
        std::lock_guard lock(mutex);
        if (!loader)
            return;
        ListLoader *l = loader;
        QMetaObject::invokeMethod(l, [l, f = std::move(f)] { f(l); }, Qt::QueuedConnection);
    }
};

namespace {

const QString &outOfMemoryText()
{
    static const QString text = QStringLiteral("Недостаточно памяти для чтения списка.");
    return text;
}

QString unexpectedText(const char *what)
{
    return QStringLiteral("Чтение списка прервано: %1").arg(QString::fromLocal8Bit(what));
}

} // namespace

// Owns the attachment; runs on the loader's thread. The starting thread reaches the attachment only through the
// link (a cancel).
struct ListLoader::Worker : QObject {
    using Layout = RowBatch::Layout;
    using Column = RowBatch::Column;
    std::shared_ptr<Link> link;
    std::shared_ptr<std::atomic<int>> current;
    IMaster *master = fb_get_master_interface();
    IUtil *util = master->getUtilInterface();
    IAttachment *attachment = nullptr;           // also in link->attachment, with a reference of the link's
    Target target;

    Worker(std::shared_ptr<Link> l, std::shared_ptr<std::atomic<int>> c) : link(std::move(l)), current(std::move(c))
    {
    }
    ~Worker() override { detach(); }

    bool wanted(int load) const { return current->load(std::memory_order_relaxed) == load; }

    // Detaches (a broken attachment is released). The link keeps its reference during the detach, so that a
    // detach waiting on a server that does not answer can still be aborted.
    void detach()
    {
        if (!attachment)
            return;
        IStatus *st = master->getStatus();
        CheckStatusWrapper status(st);
        attachment->detach(&status);
        if (status.getState() & IStatus::STATE_ERRORS)
            attachment->release();
        st->dispose();
        attachment = nullptr;
        IAttachment *shared = nullptr;
        {
            std::lock_guard lock(link->mutex);
            shared = std::exchange(link->attachment, nullptr);
        }
        if (shared)
            shared->release();
    }

    // Whether the attachment still reaches its database (a round trip to the server).
    bool attachmentWorks()
    {
        if (!attachment)
            return false;
        IStatus *st = master->getStatus();
        CheckStatusWrapper status(st);
        attachment->ping(&status);
        const bool ok = !(status.getState() & IStatus::STATE_ERRORS);
        st->dispose();
        return ok;
    }

    // Attaches to `t` unless already attached there. Throws DbError.
    void attach(const Target &t)
    {
        if (attachment && t == target)
            return;
        detach();
        IStatus *st = master->getStatus();
        ThrowStatusWrapper status(st);
        IXpbBuilder *dpb = nullptr;
        try {
            dpb = util->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
            dpb->insertString(&status, isc_dpb_user_name, t.user.toUtf8().constData());
            dpb->insertString(&status, isc_dpb_password, t.password.toUtf8().constData());
            dpb->insertString(&status, isc_dpb_lc_ctype, t.charset.toLatin1().constData());
            IProvider *provider = master->getDispatcher();
            IAttachment *a = nullptr;
            try {
                a = provider->attachDatabase(&status, t.database.toUtf8().constData(), dpb->getBufferLength(&status),
                                             dpb->getBuffer(&status));
            } catch (...) {
                provider->release();
                throw;
            }
            provider->release();
            dpb->dispose();
            dpb = nullptr;
            attachment = a;
            target = t;
            a->addRef();
            std::lock_guard lock(link->mutex);
            link->attachment = a;
        } catch (const FbException &e) {
            if (dpb)
                dpb->dispose();
            const QString text = statusText(e.getStatus());
            st->dispose();
            throw DbError(QStringLiteral("Не удалось подключиться к базе данных %1.\n%2").arg(t.database, text));
        }
        st->dispose();
    }

    // Clears a cancel request that came after the operation it was meant for had already ended, so that it can not
    // stop the load about to run.
    void clearStaleCancel()
    {
        IStatus *st = master->getStatus();
        CheckStatusWrapper status(st);
        attachment->cancelOperation(&status, fb_cancel_disable);
        status.init();
        attachment->cancelOperation(&status, fb_cancel_enable);
        st->dispose();
    }

    void finish(int load, const QString &error)
    {
        link->post([load, error](ListLoader *l) { l->deliverFinished(load, error); });
    }

    void run(int load, const Target &t, const QList<Statement> &statements, int firstBatch, int batch)
    {
        if (!wanted(load))
            return;
        // Nothing may leave this thread's event handler: whatever goes wrong is this load's error.
        try {
            runLoad(load, t, statements, firstBatch, batch);
        } catch (const DbError &e) {
            finish(load, e.text());
        } catch (const std::bad_alloc &) {
            finish(load, outOfMemoryText());
        } catch (const std::exception &e) {
            finish(load, unexpectedText(e.what()));
        } catch (...) {
            finish(load, unexpectedText("непредвиденная ошибка"));
        }
    }

    void runLoad(int load, const Target &t, const QList<Statement> &statements, int firstBatch, int batch)
    {
        for (int attempt = 0;; ++attempt) {
            attach(t);
            // A cancel meant for an earlier load is issued before this load is queued (ListLoader::start), so one
            // that is still pending is cleared here. Should one still reach this load while it is current, before it
            // sent anything, the load runs once more.
            if (attempt == 0)
                clearStaleCancel();
            bool sentAnything = false;
            QString error;
            const Ending outcome = runOnce(load, statements, firstBatch, batch, sentAnything, error);
            if (outcome == Ending::Done) {
                if (!error.isEmpty() && !attachmentWorks()) {
                    // The attachment is broken (the server restarted or the connection dropped): the next read
                    // attaches again, and this one does so at once when it has sent nothing yet.
                    detach();
                    if (attempt == 0 && !sentAnything && wanted(load))
                        continue;
                }
                finish(load, error);
                return;
            }
            if (!wanted(load))
                return;
            if (attempt == 0 && !sentAnything)
                continue;
            finish(load, QStringLiteral("Чтение списка прервано."));
            return;
        }
    }

    enum class Ending { Done, Cancelled };

    Ending runOnce(int load, const QList<Statement> &statements, int firstBatch, int batch, bool &sentAnything,
                    QString &error)
    {
        IStatus *st = master->getStatus();
        ThrowStatusWrapper status(st);
        ITransaction *tra = nullptr;
        IStatement *stmt = nullptr;
        IResultSet *rs = nullptr;
        IMessageMetadata *inMeta = nullptr, *outMeta = nullptr;
        auto cleanup = [&] {
            IStatus *cst = master->getStatus();
            CheckStatusWrapper cs(cst);
            if (rs) {
                rs->close(&cs);
                if (cs.getState() & IStatus::STATE_ERRORS)
                    rs->release();
                cs.init();
                rs = nullptr;
            }
            if (inMeta)
                inMeta->release();
            if (outMeta)
                outMeta->release();
            inMeta = outMeta = nullptr;
            if (stmt) {
                stmt->free(&cs);
                if (cs.getState() & IStatus::STATE_ERRORS)
                    stmt->release();
                cs.init();
                stmt = nullptr;
            }
            if (tra) {
                tra->rollback(&cs);
                if (cs.getState() & IStatus::STATE_ERRORS)
                    tra->release();
                tra = nullptr;
            }
            cst->dispose();
        };
        Ending outcome = Ending::Done;
        try {
            static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_nowait};
            tra = attachment->startTransaction(&status, sizeof tpb, tpb);
            for (int si = 0; si < statements.size(); ++si) {
                if (beforeStatement())
                    beforeStatement()(si);
                if (!wanted(load))
                    throw Stopped{};
                const Statement &s = statements[si];
                QStringList names;
                const QByteArray sql = sqlparams::positionalSql(s.sql, names);
                stmt = attachment->prepare(&status, tra, sql.size(), sql.constData(), SQL_DIALECT_V6,
                                           IStatement::PREPARE_PREFETCH_METADATA);
                inMeta = stmt->getInputMetadata(&status);
                QByteArray in(int(inMeta->getMessageLength(&status)), '\0');
                bind(status, tra, inMeta, in.data(), names, s.params);
                outMeta = stmt->getOutputMetadata(&status);

                auto layout = std::make_shared<Layout>();
                const unsigned columns = outMeta->getCount(&status);
                layout->messageLength = outMeta->getMessageLength(&status);
                QVector<int> blobColumns;
                for (unsigned c = 0; c < columns; ++c) {
                    Column col;
                    col.name = QString::fromUtf8(outMeta->getAlias(&status, c)).trimmed();
                    col.type = outMeta->getType(&status, c) & ~1u;
                    col.subType = outMeta->getSubType(&status, c);
                    col.scale = outMeta->getScale(&status, c);
                    col.length = outMeta->getLength(&status, c);
                    col.offset = outMeta->getOffset(&status, c);
                    col.nullOffset = outMeta->getNullOffset(&status, c);
                    col.charSet = outMeta->getCharSet(&status, c);
                    if (col.type == SQL_BLOB)
                        blobColumns << int(c);
                    layout->columns << col;
                }
                const QStringList columnNames = layout->names();
                link->post([load, si, columnNames](ListLoader *l) { l->deliverColumns(load, si, columnNames); });
                sentAnything = true;

                const unsigned kind = stmt->getType(&status);
                QByteArray message(int(layout->messageLength), '\0');
                if (columns == 0) {
                    stmt->execute(&status, tra, inMeta, in.data(), nullptr, nullptr);
                } else if (kind != isc_info_sql_stmt_select && kind != isc_info_sql_stmt_select_for_upd) {
                    // A procedure's one row of output.
                    RowBatch rows(layout, si);
                    stmt->execute(&status, tra, inMeta, in.data(), outMeta, message.data());
                    rows.appendMessage(message.constData());
                    for (int c : blobColumns)
                        readBlob(status, tra, message.constData(), rows, 0, c, *layout, load);
                    link->post([load, rows](ListLoader *l) { l->deliverRows(load, rows); });
                } else {
                    rs = stmt->openCursor(&status, tra, inMeta, in.data(), outMeta, 0);
                    std::shared_ptr<const Layout> shared = layout;
                    int limit = std::max(1, firstBatch);
                    RowBatch rows(shared, si);
                    while (true) {
                        if (!wanted(load))
                            throw Stopped{};
                        if (rs->fetchNext(&status, message.data()) != IStatus::RESULT_OK)
                            break;
                        rows.appendMessage(message.constData());
                        for (int c : blobColumns)
                            readBlob(status, tra, message.constData(), rows, rows.rowCount() - 1, c, *layout, load);
                        if (rows.rowCount() >= limit) {
                            link->post([load, rows](ListLoader *l) { l->deliverRows(load, rows); });
                            rows = RowBatch(shared, si);
                            limit = std::max(1, batch);
                        }
                    }
                    if (rows.rowCount() > 0)
                        link->post([load, rows](ListLoader *l) { l->deliverRows(load, rows); });
                    rs->close(&status);
                    rs = nullptr;
                }
                inMeta->release();
                outMeta->release();
                inMeta = outMeta = nullptr;
                stmt->free(&status);
                stmt = nullptr;
            }
            tra->commit(&status);
            tra = nullptr;
        } catch (const Stopped &) {
            outcome = Ending::Cancelled;
        } catch (const BindError &e) {
            error = e.text;
        } catch (const FbException &e) {
            if (isCancelled(e.getStatus()))
                outcome = Ending::Cancelled;
            else
                error = statusText(e.getStatus());
        } catch (const DbError &e) {
            error = e.text();
        } catch (const std::bad_alloc &) {
            error = outOfMemoryText();
        } catch (const std::exception &e) {
            error = unexpectedText(e.what());
        } catch (...) {
            error = unexpectedText("непредвиденная ошибка");
        }
        cleanup();
        st->dispose();
        return outcome;
    }

    void readBlob(ThrowStatusWrapper &status, ITransaction *tra, const char *msg, RowBatch &rows, int row,
                  int column, const Layout &layout, int load)
    {
        const Column &c = layout.columns[column];
        if (readAt<ISC_SHORT>(msg + c.nullOffset))
            return;
        ISC_QUAD id = readAt<ISC_QUAD>(msg + c.offset);
        IBlob *blob = attachment->openBlob(&status, tra, &id, 0, nullptr);
        Closer<IBlob> closer{blob, [](IBlob *b, CheckStatusWrapper *s) { b->close(s); }, master};
        QByteArray data;
        char buf[32768];
        while (true) {
            if (!wanted(load))
                throw Stopped{};
            unsigned len = 0;
            const int r = blob->getSegment(&status, sizeof buf, buf, &len);
            if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT)
                data.append(buf, len);
            else
                break;
        }
        blob->close(&status);
        blob = nullptr;
        if (c.subType == 1)
            rows.setBlob(row, column, textOf(data.constData(), data.size(), c.charSet));
        else
            rows.setBlob(row, column, data);
    }

    void bind(ThrowStatusWrapper &status, ITransaction *tra, IMessageMetadata *meta, char *buf,
              const QStringList &names, const QVariantMap &params)
    {
        const unsigned count = meta->getCount(&status);
        if (count != unsigned(names.size()))
            throw BindError{QStringLiteral("Число параметров запроса (%1) не совпадает с числом имён (%2).")
                                .arg(count)
                                .arg(names.size())};
        for (unsigned i = 0; i < count; ++i) {
            const QString &name = names[int(i)];
            const auto it = params.constFind(name);
            if (it == params.constEnd())
                throw BindError{QStringLiteral("Не задан параметр %1.").arg(name)};
            const QVariant &v = *it;
            char *p = buf + meta->getOffset(&status, i);
            char *nullFlag = buf + meta->getNullOffset(&status, i);
            if (!v.isValid() || v.isNull()) {
                writeAt<ISC_SHORT>(nullFlag, -1);
                continue;
            }
            writeAt<ISC_SHORT>(nullFlag, 0);
            const unsigned type = meta->getType(&status, i) & ~1u;
            if (type == SQL_BLOB) {
                const QByteArray data = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
                ISC_QUAD id;
                IBlob *blob = attachment->createBlob(&status, tra, &id, 0, nullptr);
                Closer<IBlob> closer{blob, [](IBlob *b, CheckStatusWrapper *s) { b->cancel(s); }, master};
                for (qsizetype at = 0; at < data.size(); at += 32768)
                    blob->putSegment(&status, unsigned(std::min<qsizetype>(32768, data.size() - at)),
                                     data.constData() + at);
                blob->close(&status);
                blob = nullptr;
                writeAt(p, id);
                continue;
            }
            const sqlparams::Slot slot{type, meta->getScale(&status, i), meta->getLength(&status, i),
                                       meta->getCharSet(&status, i)};
            const QString why = sqlparams::write(v, slot, p);
            if (!why.isEmpty())
                throw BindError{QStringLiteral("Параметр %1: %2").arg(name, why)};
        }
    }
};

// ---- ListLoader ----

ListLoader::ListLoader(QObject *parent)
    : QObject(parent), m_thread(std::make_unique<QThread>()), m_link(std::make_shared<Link>()),
      m_current(std::make_shared<std::atomic<int>>(0))
{
    static const int registered = qRegisterMetaType<RowBatch>();
    Q_UNUSED(registered);
    m_link->loader = this;
    m_worker = new Worker(m_link, m_current);
    m_worker->moveToThread(m_thread.get());
    // The worker detaches in its destructor, on its own thread as that ends.
    QObject::connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
}

ListLoader::~ListLoader()
{
    stopRunning(0);
    {
        std::lock_guard lock(m_link->mutex);
        m_link->loader = nullptr;
    }
    m_thread->quit();
    if (m_thread->wait(QDeadlineTimer(CloseGraceMs)))
        return;
    // A call waiting on a server that does not answer (a statement, a fetch, the detach): the aborted attachment
    // makes it return with an error.
    m_link->cancel(fb_cancel_abort);
    if (m_thread->wait(QDeadlineTimer(AbortGraceMs)))
        return;
    // Still connecting, with no attachment to abort yet: the thread ends on its own when the connection gives up.
    // It sends nothing more (the link no longer knows this object) and its worker and itself are deleted then.
    QThread *thread = m_thread.release();
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

void ListLoader::setBeforeStatement(std::function<void(int statement)> hook)
{
    beforeStatement() = std::move(hook);
}

QString ListLoader::supersededText()
{
    return QStringLiteral("Чтение списка прервано: начато новое чтение.");
}

QString ListLoader::cancelledText()
{
    return QStringLiteral("Чтение списка отменено.");
}

// Makes `next` (0: none) the load the worker may send for, stops the one running and lets waits see the change.
// The engine's cancel is asked for before a new load is queued to the worker.
void ListLoader::stopRunning(int next)
{
    const int was = m_running;
    m_current->store(next);
    m_running = next;
    if (was != 0) {
        recordOutcome(was, {next != 0 ? Outcome::Superseded : Outcome::Cancelled, {}});
        m_link->cancel(fb_cancel_raise);
    }
    for (QEventLoop *loop : std::as_const(m_waits))
        loop->quit();
}

void ListLoader::recordOutcome(int load, const Outcome &outcome)
{
    m_outcomes.insert(load, outcome);
    // Only the recent loads are waited for.
    for (auto it = m_outcomes.begin(); it != m_outcomes.end();)
        it = it.key() < load - 64 ? m_outcomes.erase(it) : std::next(it);
}

int ListLoader::start(const Target &target, const QList<Statement> &statements, int firstBatch, int batch)
{
    const int load = ++m_next;
    stopRunning(load);
    Worker *w = m_worker;
    QMetaObject::invokeMethod(
        w, [w, load, target, statements, firstBatch, batch] { w->run(load, target, statements, firstBatch, batch); },
        Qt::QueuedConnection);
    return load;
}

void ListLoader::cancel()
{
    stopRunning(0);
}

void ListLoader::deliverColumns(int load, int statement, const QStringList &names)
{
    if (m_current->load() == load)
        emit columnsKnown(load, statement, names);
}

void ListLoader::deliverRows(int load, const RowBatch &batch)
{
    if (m_current->load() == load)
        emit rowsArrived(load, batch);
}

void ListLoader::deliverFinished(int load, const QString &error)
{
    if (m_current->load() != load)
        return;
    m_running = 0;
    m_current->store(0);
    recordOutcome(load, {Outcome::Finished, error});
    for (QEventLoop *loop : std::as_const(m_waits))
        loop->quit();
    emit finished(load, error);
}

void ListLoader::wait(int load)
{
    while (true) {
        const auto it = m_outcomes.constFind(load);
        if (it != m_outcomes.cend()) {
            switch (it->kind) {
            case Outcome::Finished:
                if (!it->error.isEmpty())
                    throw DbError(it->error);
                return;
            case Outcome::Superseded:
                throw DbError(supersededText());
            case Outcome::Cancelled:
                throw DbError(cancelledText());
            }
        }
        if (load == 0 || m_current->load() != load)
            return; // not a load of this loader, or one long gone
        QEventLoop loop;
        m_waits.push_back(&loop);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        m_waits.removeOne(&loop);
    }
}
