/*
 * Runs LibreOffice headless over a batch of documents without blocking the window's thread, and
 * moves the PDFs it makes into the output folder. Conversion::start checks the converter, the
 * documents and their base names, creates a temporary profile and starts the process together with
 * a single-shot timer. Either processEnded (the process finished) or timedOut (which kills the
 * process group and so leads to processEnded) ends the run through end(). end() stops the timer,
 * kills leftovers, drops the profile, clears m_running and emits finished(); m_running makes late
 * signals do nothing. convert wraps one Conversion in a local event loop and turns its error into
 * DocError.
 */
#include "documents/pdfconvert.h"

#include "core/config.h"
#include "core/session.h"
#include "documents/wordreport.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <unistd.h>

namespace pdf {

namespace {

// The converter's program: a path as it is, a bare name looked up on PATH; empty when there is none.
QString programPath(const QString &program)
{
    // Text containing a slash is taken as a path and accepted only when it names an executable
    // file. A bare name is searched on PATH, and an empty string means it was not found.
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo fi(program);
        return fi.isFile() && fi.isExecutable() ? fi.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(program);
}

// The last lines the converter printed, for the operator.
QString tail(const QByteArray &output)
{
    const QString text = QString::fromLocal8Bit(output).trimmed();
    // Only the last 600 characters are kept, behind an ellipsis, so a long converter log does not
    // swamp the message. For example, 1000 characters of output give "…" followed by the final
    // 600.
    return text.size() > 600 ? QStringLiteral("…") + text.right(600) : text;
}

// A file counts as a PDF only when it opens and its first five bytes are the PDF header. A
// missing, empty or foreign file fails this check.
bool looksLikePdf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-";
}

} // namespace

Options options()
{
    const config::AppSettings s = config::AppSettings::load(Session::programDir());
    Options o;
    o.program = s.pdfConverter;
    // The settings hold seconds and QTimer takes milliseconds, so 120 becomes 120000.
    o.timeoutMs = s.pdfTimeoutSeconds * 1000;
    return o;
}

QString unavailableReason(const Options &options)
{
    // The reason is empty exactly when programPath resolves the program. Callers can therefore
    // test isEmpty() before converting.
    if (!programPath(options.program).isEmpty())
        return {};
    return QStringLiteral("Для PDF нужен LibreOffice (пакеты libreoffice-writer и libreoffice-calc): программа «%1» "
                          "не найдена.")
        .arg(options.program);
}

QString unavailableReason()
{
    return unavailableReason(options());
}

QString pdfPath(const QString &document, const QString &outDir)
{
    // completeBaseName drops only the last extension, so "a.b.docx" becomes "a.b.pdf". Because
    // "a.docx" and "a.xlsx" would both map to "a.pdf", start refuses such pairs.
    return QDir(outDir).filePath(QFileInfo(document).completeBaseName() + QStringLiteral(".pdf"));
}

Conversion::Conversion(const QStringList &documents, const QString &outDir, const Options &options, QObject *parent)
    : QObject(parent), m_documents(documents), m_outDir(outDir), m_options(options)
{
    // The error output is merged into the one stream that processEnded reads for its tail.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // The converter and the helpers it starts get a process group of their own, so the time limit ends them all.
    m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
    m_limit.setSingleShot(true);
    connect(&m_process, &QProcess::finished, this, &Conversion::processEnded);
    // Only a failure to start is reported here. A crash or a normal exit reaches processEnded
    // through finished. m_running keeps a start failure from ending a run that end() has already
    // closed.
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart && m_running)
            end(QStringLiteral("Программа преобразования в PDF «%1» не запустилась: %2")
                    .arg(m_options.program, m_process.errorString()));
    });
    connect(&m_limit, &QTimer::timeout, this, &Conversion::timedOut);
}

Conversion::~Conversion()
{
    // m_running is cleared first, so the finished signal that the kill produces is ignored by
    // processEnded and no finished() is emitted from an object being destroyed.
    m_running = false;
    killAll();
    if (m_process.state() != QProcess::NotRunning)
        m_process.waitForFinished(5000);
}

void Conversion::start()
{
    // Results are reset so that one Conversion can be started again. Every check below leaves
    // through end(), so finished() follows even when no process runs.
    m_running = true;
    m_pdfs.clear();
    m_error.clear();
    const QString program = programPath(m_options.program);
    if (program.isEmpty())
        return end(unavailableReason(m_options));
    if (m_documents.isEmpty())
        return end(QStringLiteral("Нет документов для PDF."));
    // Names are compared by the base name that pdfPath gives the output, because two documents
    // with one base name would write the same PDF.
    QSet<QString> names;
    for (const QString &d : m_documents) {
        if (!QFileInfo(d).isFile())
            return end(QStringLiteral("Документ для PDF не найден: %1").arg(QDir::toNativeSeparators(d)));
        const QString name = QFileInfo(d).completeBaseName();
        if (names.contains(name))
            return end(QStringLiteral("Два документа с одним именем «%1» нельзя сделать PDF за один раз.").arg(name));
        names.insert(name);
    }
    if (!QDir().mkpath(m_outDir))
        return end(QStringLiteral("Не удалось создать папку %1").arg(QDir::toNativeSeparators(m_outDir)));
    // The profile in the system's temporary folder; the PDFs first in a folder beside their place, so that each
    // is moved into place complete.
    m_profile = std::make_unique<QTemporaryDir>();
    if (!m_profile->isValid())
        return end(QStringLiteral("Не удалось создать временную папку для LibreOffice: %1").arg(m_profile->errorString()));
    // LibreOffice takes the profile location as a URL, so the path is percent-encoded as a file
    // URL. The PDFs are written into "out" inside the temporary folder, not into outDir.
    QStringList args{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(m_profile->filePath(QStringLiteral("profile"))).toString(QUrl::FullyEncoded),
                     QStringLiteral("--headless"),
                     QStringLiteral("--norestore"),
                     QStringLiteral("--nologo"),
                     QStringLiteral("--nolockcheck"),
                     QStringLiteral("--convert-to"),
                     QStringLiteral("pdf"),
                     QStringLiteral("--outdir"),
                     m_profile->filePath(QStringLiteral("out"))};
    // Absolute paths are needed because the working directory is set to the temporary folder just
    // below, where relative document paths would no longer resolve.
    for (const QString &d : m_documents)
        args << QFileInfo(d).absoluteFilePath();
    m_process.setWorkingDirectory(m_profile->path());
    m_timedOut = false;
    // The timer starts before the process, so the limit also covers a slow start.
    m_limit.start(m_options.timeoutMs);
    m_process.start(program, args);
    // The child calls setpgid(0, 0), so its pid is also its process group id. When the start
    // fails, m_group stays 0.
    if (m_process.state() != QProcess::NotRunning)
        m_group = m_process.processId();
}

void Conversion::timedOut()
{
    if (!m_running)
        return;
    // m_timedOut makes processEnded report the time limit instead of the crash that the kill
    // itself causes.
    m_timedOut = true;
    killAll(); // processEnded follows
}

void Conversion::killAll()
{
    // A negative pid signals the whole group, including helpers that outlived the converter. The
    // m_group > 0 test matters because kill with 0 targets the caller's own process group.
    if (m_group > 0)
        ::kill(-pid_t(m_group), SIGKILL); // ESRCH when the whole group has already ended
    if (m_process.state() != QProcess::NotRunning)
        m_process.kill();
}

QString Conversion::outputError() const
{
    // Each document's PDF is expected in the profile's "out" folder under the document's base
    // name. The first one that is missing or not a PDF is named in the error.
    const QString out = m_profile ? m_profile->filePath(QStringLiteral("out")) : QString();
    for (const QString &d : m_documents) {
        const QString made = pdfPath(d, out);
        if (!looksLikePdf(made))
            return QStringLiteral("Преобразование в PDF не создало файл «%1».").arg(QFileInfo(made).fileName());
    }
    return {};
}

void Conversion::processEnded(int exitCode, QProcess::ExitStatus status)
{
    if (!m_running)
        return;
    const QString output = tail(m_process.readAll());
    const QString detail = output.isEmpty() ? QString() : QStringLiteral("\n") + output;
    // This test comes first because a process killed at the limit also reports CrashExit.
    if (m_timedOut)
        return end(QStringLiteral("Преобразование в PDF не закончилось за %1 с и остановлено.")
                       .arg(m_options.timeoutMs / 1000.0, 0, 'g', 3));
    if (status == QProcess::CrashExit)
        return end(QStringLiteral("Программа преобразования в PDF завершилась аварийно.") + detail);
    if (exitCode != 0)
        return end(QStringLiteral("Программа преобразования в PDF завершилась с ошибкой (код %1).").arg(exitCode)
                   + detail);
    // An exit code of 0 is not taken as proof of success: every expected PDF is still checked.
    const QString missing = outputError();
    if (!missing.isEmpty())
        return end(missing + detail);
    // Each PDF moved into its place whole, replacing an older copy.
    QStringList placed;
    // Each target is removed and then replaced by a rename from the temporary folder. If a rename
    // fails, the PDFs already placed are deleted. For example, with three documents and a failing
    // second rename, the first PDF is removed and the error names the second target.
    for (const QString &d : m_documents) {
        const QString target = pdfPath(d, m_outDir);
        QFile::remove(target);
        if (!QFile::rename(pdfPath(d, m_profile->filePath(QStringLiteral("out"))), target)) {
            for (const QString &p : placed)
                QFile::remove(p);
            return end(QStringLiteral("Не удалось записать %1").arg(QDir::toNativeSeparators(target)));
        }
        placed << target;
    }
    m_pdfs = placed;
    end(QString());
}

void Conversion::end(const QString &error)
{
    // end() is the single exit of a run. It clears m_running before emitting finished(), so a slot
    // that starts the run again finds a reset state. Resetting m_profile deletes the temporary
    // folder along with any PDFs that were not moved.
    m_limit.stop();
    killAll(); // helpers the converter may have left behind
    m_error = error;
    // A run that reports an error always has an empty PDF list.
    if (!error.isEmpty())
        m_pdfs.clear();
    m_profile.reset();
    m_group = 0;
    m_running = false;
    emit finished();
}

QStringList convert(const QStringList &documents, const QString &outDir, const Options &options)
{
    Conversion c(documents, outDir, options);
    QEventLoop loop;
    QObject::connect(&c, &Conversion::finished, &loop, &QEventLoop::quit);
    // start can end at once, for example when no converter is found, and emit finished() before
    // the loop exists. isRunning keeps the code from waiting on a loop that nothing would quit.
    c.start();
    if (c.isRunning())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // convert reports failure only by throwing.
    if (!c.error().isEmpty())
        throw DocError(c.error());
    return c.pdfs();
}

} // namespace pdf
