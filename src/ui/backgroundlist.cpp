#include "ui/backgroundlist.h"

#include "data/dm.h"
#include "ui/datagrid.h"
#include "ui/messages.h"

namespace {
bool waitForEachRead = false;
} // namespace

void BackgroundList::setWaitForEachRead(bool on)
{
    waitForEachRead = on;
}

bool BackgroundList::waitsForEachRead()
{
    return waitForEachRead;
}

BackgroundList::BackgroundList(DataSet &source, DataGrid *grid, QObject *parent)
    : QObject(parent), m_source(source), m_grid(grid)
{
    connect(&m_loader, &ListLoader::columnsKnown, this, &BackgroundList::onColumns);
    connect(&m_loader, &ListLoader::rowsArrived, this, &BackgroundList::onRows);
    connect(&m_loader, &ListLoader::finished, this, &BackgroundList::onFinished);
    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &BackgroundList::flush);
    // The operator choosing a row ends the wish to stand on another one.
    if (m_grid)
        connect(m_grid, &DataGrid::rowChanged, this, [this] {
            if (!m_placing)
                m_wantedKey = QVariant(), m_wantedRow = -1, m_asked = false;
        });
}

BackgroundList::~BackgroundList() = default;

DataSet &BackgroundList::shown() const
{
    return m_grid ? m_grid->dataSet() : m_source;
}

void BackgroundList::start(Mode mode)
{
    if (beforeRead)
        beforeRead();
    const QList<ListLoader::Statement> st =
        statements ? statements() : QList<ListLoader::Statement>{{m_source.SelectSQL, m_source.params()}};
    m_mode = mode;
    m_switched = false;
    m_pending.clear(); // of a read superseded
    m_flushTimer.stop();
    m_lastStatement = static_cast<int>(st.size()) - 1;
    if (!m_wantedKey.isValid())
        m_wantedKey = shown().field(QStringLiteral("KOD"));
    m_topKey = m_grid ? m_grid->topKey() : QVariant();
    m_expectedRows = shown().rowCount();
    m_staging = std::make_unique<DataSet>(m_source.dm(), m_source.name() + QStringLiteral("Next"));
    m_source.copyDefinitionTo(*m_staging);
    m_load = m_loader.start(m_source.dm()->loaderTarget(), st, FirstRows);
    if (waitForEachRead)
        wait();
}

void BackgroundList::standOn(const QVariant &key, int row)
{
    m_wantedKey = key;
    m_wantedRow = row;
    m_asked = true;
    if (!reading())
        goToWanted(true);
}

void BackgroundList::wait()
{
    // A read started meanwhile (by a timer or a signal while this one was waited for) supersedes it: wait for that.
    while (m_load) {
        const int load = m_load;
        try {
            m_loader.wait(load);
        } catch (const DbError &) {
            // Reported through failed(), or superseded.
        }
        if (m_load == load)
            break; // ended without a word (cannot happen: every read of this list ends in loaded() or failed())
    }
}

bool BackgroundList::waitForWholeList(const QString &what)
{
    wait();
    if (m_error.isEmpty())
        return true;
    Messages::Error(QStringLiteral("%1 не прочитан: %2\nОбновите список и повторите.").arg(what, m_error));
    return false;
}

void BackgroundList::onColumns(int load, int statement, const QStringList &names)
{
    if (load != m_load)
        return;
    if (statement == m_lastStatement)
        m_staging->beginRows(names, m_expectedRows);
    else if (sideStarts)
        sideStarts(statement);
}

void BackgroundList::onRows(int load, const RowBatch &batch)
{
    if (load != m_load)
        return;
    if (batch.statement != m_lastStatement) {
        if (sideRows)
            sideRows(batch.statement, batch);
        return;
    }
    if (m_mode == Mode::Swap || !m_switched) {
        m_staging->appendRows(batch);
        if (m_mode == Mode::Stream)
            showFirst();
        return;
    }
    // Streaming: the rows go to the list on screen, after (or, in a column sort, among) those already there, a few
    // times a second rather than batch by batch: each showing costs a layout and a paint of the grid.
    m_pending.append(batch);
    if (!m_flushTimer.isActive())
        m_flushTimer.start(std::max<qint64>(0, FlushInterval - m_sinceFlush.elapsed()));
}

void BackgroundList::flush()
{
    m_flushTimer.stop();
    m_sinceFlush.restart();
    if (m_pending.isEmpty())
        return;
    const int before = shown().rowCount();
    const QVariant top = m_grid ? m_grid->topKey() : QVariant();
    for (const RowBatch &batch : std::as_const(m_pending))
        m_source.appendRows(batch);
    m_pending.clear();
    if (&shown() != &m_source)
        shown().takeNewRows();
    m_placing = true;
    if (m_grid)
        m_grid->rowsAppended(before, top);
    m_placing = false;
    goToWanted(false);
}

void BackgroundList::showFirst()
{
    if (m_mode == Mode::Stream && !m_previous && !m_partial && m_source.active()) {
        // The rows shown (a complete list) stay aside until this read has ended: should it fail, they come back.
        const QString kod = QStringLiteral("KOD");
        const QVariant key = m_source.hasField(kod) ? m_source.field(kod) : QVariant();
        const int rec = m_source.recNo();
        m_previous = std::make_unique<DataSet>(m_source.dm(), m_source.name() + QStringLiteral("Previous"));
        m_source.copyDefinitionTo(*m_previous);
        m_previous->adoptRows(m_source);
        m_previousTopKey = m_topKey;
        m_source.adoptRows(*m_staging);
        if (!(key.isValid() && m_source.locate(kod, key)))
            m_source.setRecNo(rec);
    } else {
        m_source.adoptRows(*m_staging);
    }
    m_partial = m_mode == Mode::Stream;
    if (&shown() != &m_source)
        shown().assignFrom(m_source);
    m_switched = true;
    m_sinceFlush.start();
    m_placing = true;
    if (m_grid)
        m_grid->showRowsAt(m_topKey);
    m_placing = false;
    goToWanted(false);
    // The order that was current before a search stays current only if it is among the first rows; an order asked
    // for (standOn) is waited for.
    if (!m_asked)
        m_wantedKey = QVariant(), m_wantedRow = -1;
    emit firstRowsShown();
}

void BackgroundList::onFinished(int load, const QString &error)
{
    if (load != m_load)
        return;
    m_load = 0;
    if (error.isEmpty())
        flush();
    m_pending.clear();
    m_flushTimer.stop();
    m_error = error;
    if (!error.isEmpty()) {
        // The rows of the last read that succeeded stay, or come back when a stream had begun to replace them; a
        // part of this read's rows is never left on screen.
        m_staging.reset();
        m_wantedKey = QVariant();
        m_wantedRow = -1;
        m_asked = false;
        restorePrevious();
        emit failed(error);
        return;
    }
    if (!m_switched)
        showFirst(); // a swap, or a stream whose rows all came in the first batch (or none came)
    m_staging.reset();
    m_previous.reset();
    m_partial = false;
    m_source.endRows();
    goToWanted(true);
    emit loaded();
}

void BackgroundList::goToWanted(bool last)
{
    DataSet &ds = shown();
    if (!m_wantedKey.isValid() && m_wantedRow < 0)
        return;
    int row = m_wantedKey.isValid() ? ds.find(QStringLiteral("KOD"), m_wantedKey) : -1;
    if (row < 0 && !last)
        return; // it may come in a later batch
    if (row < 0)
        row = m_wantedRow;
    const bool scroll = m_asked;
    m_wantedKey = QVariant();
    m_wantedRow = -1;
    m_asked = false;
    if (row < 0 || ds.rowCount() == 0)
        return;
    ds.setRecNo(row);
    if (&ds != &m_source)
        m_source.locate(QStringLiteral("KOD"), ds.field(QStringLiteral("KOD")));
    m_placing = true;
    if (m_grid)
        m_grid->showCurrent(scroll);
    m_placing = false;
}

void BackgroundList::restorePrevious()
{
    if (m_previous) {
        m_source.adoptRows(*m_previous); // this dataset's sort, its current order when still listed
        m_previous.reset();
    } else if (m_partial) {
        m_source.close(); // the first read of the list: nothing to go back to
    } else {
        return;
    }
    m_partial = false;
    if (&shown() != &m_source)
        shown().assignFrom(m_source);
    m_placing = true;
    if (m_grid)
        m_grid->showRowsAt(m_previousTopKey);
    m_placing = false;
}
