#include "testdb.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

TestDb::TestDb(Source source, bool connect)
{
    m_path = m_dir.path() + "/VELMORA.FDB";
    if (source == Source::Template) {
        if (!QFile::copy(VELMORA_TEMPLATE_DB, m_path))
            qFatal("cannot copy the template database %s", VELMORA_TEMPLATE_DB);
    } else {
        QStringList args{m_path};
        if (source == Source::Legacy)
            args.prepend("--legacy");
        QString out;
        if (runInitdb(args, &out) != 0)
            qFatal("velmora-initdb %s failed: %s", qPrintable(args.join(' ')), qPrintable(out));
    }
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    m_dm = std::make_unique<TDM>();
    DM = m_dm.get();
    if (connect)
        reconnect();
}

TestDb::~TestDb()
{
    if (DM == m_dm.get())
        DM = nullptr;
    m_dm.reset();
}

QString TestDb::user() { return "SYSDBA"; }
QString TestDb::password() { return "plumtrees"; }

void TestDb::reconnect()
{
    m_dm->Connect(m_path, user(), password());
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
