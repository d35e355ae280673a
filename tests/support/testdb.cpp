#include "testdb.h"

#include "admin/backups.h"
#include "app/hooks.h"
#include "ui/backgroundlist.h"
#include "ui/messages.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

TestDb::TestDb(Source source, bool connect)
{
    // Window tests act step by step: each list read in the background is in before the next step. The tests of the
    // background reads themselves turn this off.
    BackgroundList::setWaitForEachRead(true);
    // Window tests start the main window many times: the daily backup runs only in its own tests.
    backups::setDailyBackupEnabled(false);
    // The windows open one another as in the program.
    app::installWindowHooks();
    m_path = m_dir.path() + "/VELMORA.FDB";
    if (source == Source::Template) {
        if (!QFile::copy(VELMORA_TEMPLATE_DB, m_path))
            fail(QStringLiteral("cannot copy the template database %1").arg(VELMORA_TEMPLATE_DB));
    } else {
        QStringList args{m_path};
        if (source == Source::Legacy)
            args.prepend("--legacy");
        QString out;
        if (runInitdb(args, &out) != 0)
            fail(QStringLiteral("velmora-initdb %1 failed: %2").arg(args.join(' '), out));
    }
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    m_dm = std::make_unique<TDM>();
    DM = m_dm.get();
    // As in the program: a failure after a commit is a message (the recorder of a window test sees it).
    m_dm->setAfterCommitReporter([](const QString &text) { Messages::Warning(text); });
    if (connect && m_error.isEmpty())
        reconnect();
}

void TestDb::fail(const QString &why)
{
    // A test failure of the running test function, not the end of the whole suite.
    if (m_error.isEmpty())
        m_error = why;
    QTest::qFail(qPrintable(why), __FILE__, __LINE__);
}

TestDb::~TestDb()
{
    // Every unit of the test took its locks in the data module's order (see TDM::lockRow).
    if (m_dm && !m_dm->lockOrderViolation().isEmpty())
        QTest::qFail(qPrintable(QStringLiteral("lock order: ") + m_dm->lockOrderViolation()), __FILE__, __LINE__);
    if (DM == m_dm.get())
        DM = nullptr;
    m_dm.reset();
}

QString TestDb::user() { return "SYSDBA"; }
QString TestDb::password() { return "plumtrees"; }

bool TestDb::reconnect()
{
    try {
        m_dm->Connect(m_path, user(), password());
    } catch (const DbError &e) {
        fail(QStringLiteral("cannot connect to %1: %2").arg(m_path, e.text()));
        return false;
    }
    return true;
}

void TestDb::disconnect()
{
    m_dm->Disconnect();
}

int TestDb::runInitdb(const QStringList &args, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(VELMORA_INITDB, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(5000);
        if (output)
            *output = QString::fromLocal8Bit(p.readAll()) + "\n(velmora-initdb did not finish in time)";
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}
