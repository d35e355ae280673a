#pragma once
#include "data/dm.h"

#include <QTemporaryDir>
#include <memory>

// A private copy of the template database (made once per test run by velmora-initdb --demo) in a temporary
// folder, with a connected data module installed as the global DM. A copy or connection that fails is a failure
// of the running test function (ok() is false), never the end of the suite.
class TestDb {
public:
    // Template: a copy of the demo template. Empty and Legacy: a new database made by velmora-initdb in the
    // temporary folder (Legacy with --legacy: the older schema an upgrade starts from).
    enum class Source { Template, Empty, Legacy };
    explicit TestDb(bool connect = true) : TestDb(Source::Template, connect) {}
    explicit TestDb(Source source, bool connect = true);
    ~TestDb();
    QString dir() const { return m_dir.path() + '/'; }
    QString path() const { return m_path; }
    TDM &dm() { return *m_dm; }
    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    bool reconnect();
    void disconnect();

    static QString user();
    static QString password();
    // Runs velmora-initdb with the arguments; returns its exit code, stdout+stderr in output.
    static int runInitdb(const QStringList &args, QString *output = nullptr);

private:
    void fail(const QString &why);
    QTemporaryDir m_dir;
    QString m_error;
    QString m_path;
    std::unique_ptr<TDM> m_dm;
};

// Makes another data module (a second workstation's connection in the same test) the program's DM for a scope, and
// gives the one before back at its end.
class Workstation {
public:
    explicit Workstation(TDM &dm) : m_before(DM) { DM = &dm; }
    ~Workstation() { DM = m_before; }
    Workstation(const Workstation &) = delete;
    Workstation &operator=(const Workstation &) = delete;

private:
    TDM *m_before;
};
