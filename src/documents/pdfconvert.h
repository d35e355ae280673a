#pragma once
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class QTemporaryDir;

// Filled documents (.docx, .xlsx) turned into PDF by LibreOffice running headless:
//     soffice -env:UserInstallation=file:///tmp/... --headless --convert-to pdf --outdir DIR file...
// Several documents go through one run of the converter (its start-up costs seconds, the documents little). Each
// run has a profile of its own in a temporary folder, so a LibreOffice the operator has open is never disturbed
// and two runs never share one. The run is asynchronous (QProcess): the window's thread never waits on it. A run
// still going at the time limit is killed with everything it started.
namespace pdf {

struct Options {
    QString program = QStringLiteral("soffice"); // the converter: a name found on PATH or a path
    int timeoutMs = 120000;
};

// The converter and time limit of the program's settings (velmora.conf pdf_converter, pdf_timeout).
Options options();

// Why PDF cannot be made with this converter ("Для PDF нужен LibreOffice: ..."); empty when its program is found.
QString unavailableReason(const Options &options);
QString unavailableReason();

// The PDF a document becomes in outDir: its name with the extension ".pdf".
QString pdfPath(const QString &document, const QString &outDir);

// One run of the converter over several documents.
class Conversion : public QObject {
    Q_OBJECT
public:
    Conversion(const QStringList &documents, const QString &outDir, const Options &options,
               QObject *parent = nullptr);
    // Kills a run still going.
    ~Conversion() override;

    // Starts the run; finished() follows once, also when the converter cannot start at all.
    void start();
    bool isRunning() const { return m_running; }

    // After finished(): the PDFs in the order of the documents, or the reason there are none. A failed run leaves
    // no PDF of its documents in outDir.
    QStringList pdfs() const { return m_pdfs; }
    QString error() const { return m_error; }

signals:
    void finished();

private:
    void processEnded(int exitCode, QProcess::ExitStatus status);
    void timedOut();
    void end(const QString &error);
    void killAll();
    QString outputError() const;

    QStringList m_documents;
    QString m_outDir;
    Options m_options;
    QProcess m_process;
    QTimer m_limit;
    std::unique_ptr<QTemporaryDir> m_profile;
    qint64 m_group = 0; // the process group of the run (the converter starts helpers of its own)
    bool m_running = false;
    bool m_timedOut = false;
    QStringList m_pdfs;
    QString m_error;
};

// Converts the documents in one run while this thread's event loop goes on (windows keep painting; the operator's
// input waits) and returns the PDFs in document order. Throws DocError with the reason; then no PDF is left.
QStringList convert(const QStringList &documents, const QString &outDir, const Options &options = pdf::options());

} // namespace pdf
