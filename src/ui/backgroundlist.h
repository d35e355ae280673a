#pragma once
#include "data/listloader.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class DataGrid;
class DataSet;

// Reads a list window's dataset again in the background (a list loader of its own), so the window keeps working:
// the rows shown stay usable until the new ones replace them, and a new read supersedes one still running.
//   source: the dataset that is read (its select and parameters, its calculated fields);
//   grid:   the grid that shows it, over `source` itself or over a copy of it (DataSet::assignFrom), which then
//           follows the rows as they come.
class BackgroundList : public QObject {
    Q_OBJECT
public:
    // Stream: the first rows replace the list as soon as they come (a screenful), the rest streams in after them.
    // Swap: the rows shown stay until the new ones are all in, then change in one step.
    // Either way the current row stays on its order (by KOD) and the top of the grid on the same order, when they
    // are still listed.
    enum class Mode { Stream, Swap };

    BackgroundList(DataSet &source, DataGrid *grid, QObject *parent = nullptr);
    ~BackgroundList() override;

    // What a read runs; by default the source's select with its parameters. The rows of the last statement are the
    // list's; those of the statements before it go to sideRows (with the statement's index), in order, before them.
    std::function<QList<ListLoader::Statement>()> statements;
    std::function<void(int statement, const RowBatch &batch)> sideRows;
    std::function<void(int statement)> sideStarts; // a statement before the last has begun (its rows follow)
    // Runs on the window's thread before a read starts (parameters that change with time).
    std::function<void()> beforeRead;

    void start(Mode mode);
    // After the running read (or at once when none runs): the current row goes to the order with this key, or, when
    // it is not listed, to this visible row.
    void standOn(const QVariant &key, int row);
    bool reading() const { return m_load != 0; }
    // Until the running read (and any read that superseded it) has ended (the local event loop leaves user input
    // for later). For callers that need the whole list (an export) and for tests.
    void wait();
    // The error of the last read when it failed (empty when it succeeded). A failed read leaves the list of the
    // last read that succeeded, never a part of its own.
    QString readError() const { return m_error; }
    // For an export: waits for the running read; when the last read failed, tells the operator (an error message
    // naming `what`, the list) and returns false.
    bool waitForWholeList(const QString &what);
    // Rows handed over in the first batch of a stream.
    static constexpr int FirstRows = 50;
    // Tests that drive windows step by step: every read started is waited for before start() returns (the same
    // loader, the same batches and signals).
    static void setWaitForEachRead(bool on);
    static bool waitsForEachRead();

signals:
    void firstRowsShown(); // the first rows of a stream are on screen
    void loaded();         // the read has ended and the list shows all its rows
    void failed(const QString &error);

private:
    void onColumns(int load, int statement, const QStringList &names);
    void onRows(int load, const RowBatch &batch);
    void onFinished(int load, const QString &error);
    void showFirst();
    void flush(); // the rows that came since the last showing go on screen
    void goToWanted(bool last);
    void restorePrevious();
    DataSet &shown() const;

    DataSet &m_source;
    QPointer<DataGrid> m_grid;
    ListLoader m_loader;
    std::unique_ptr<DataSet> m_staging;
    // The rows of the last read that succeeded, kept while a stream's rows are on screen until that read has ended:
    // a read that fails goes back to them.
    std::unique_ptr<DataSet> m_previous;
    QVariant m_previousTopKey;
    bool m_partial = false; // the rows shown are those of a stream that has not ended
    QString m_error;
    Mode m_mode = Mode::Swap;
    int m_load = 0;
    int m_lastStatement = 0;
    int m_expectedRows = 0; // the rows shown when the read started: room for as many is made at once
    bool m_switched = false; // a stream's rows are on screen
    QVariant m_wantedKey, m_topKey;
    int m_wantedRow = -1;
    bool m_asked = false;   // the wanted order comes from standOn (scrolled into view when it arrives)
    bool m_placing = false; // the current row is being set here, not by the operator
    QList<RowBatch> m_pending; // rows of a stream not yet on screen
    QTimer m_flushTimer;
    QElapsedTimer m_sinceFlush;
    static constexpr qint64 FlushInterval = 100; // ms between two showings of a stream's new rows
};
