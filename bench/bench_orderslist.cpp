// velmora-bench-orderslist DIR [RUNS]: the main window's orders list as the program shows it, on a shop folder DIR
// holding VELMORA.FDB (a copy of a large shop, see velmora-gen-shop; a Connection file for local mode is written
// there when missing). Off screen, the login answered by the program's own "Вход" with the default administrator:
//   (1) "Вход" pressed to the first rows on screen (the password check, the upgrade, the first page), one run;
//   (2) the count of the list come (the scroll range), after (1);
//   (3) a refresh to the first rows on screen; (4) the same with its count;
//   (5) a jump to the middle of the list (the grid's current row set there, painted);
//   (6) a re-sort by the client's name to the first rows on screen;
// RUNS runs (default 5) of (3)-(6) after a warm-up; min and median. Then VmRSS and VmHWM with the list shown (and
// VmHWM before the first re-sort: a sort the engine cannot walk an index for sorts in the program's memory).
#include "app/logpas.h"
#include "app/main.h"
#include "core/config.h"
#include "data/backup.h"
#include "timing.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <functional>

namespace {

// Messages of the program go to the error output; questions are answered no.
struct ConsoleMessages : Messages::Handler {
    bool show(Messages::Kind, const QString &caption, const QString &text, Messages::Buttons) override
    {
        std::fprintf(stderr, "%s: %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
        return false;
    }
};

void paint(QWidget &w)
{
    w.repaint();
    QCoreApplication::processEvents();
}

// The resident memory and its peak so far, after a step: the peak's growth belongs to the steps before.
void memoryAfter(const char *step)
{
    std::printf("memory after %-40s VmRSS %7ld kB, VmHWM %7ld kB\n", step, timing::procStatusKb("VmRSS"),
                timing::procStatusKb("VmHWM"));
}

void line(const char *what, const timing::Figures &f)
{
    std::printf("%-52s %9.1f %9.1f\n", what, f.min, f.median);
}

} // namespace

int main(int argc, char **argv)
{
    config::PinLocalTimeZone();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: velmora-bench-orderslist DIR [RUNS]\n");
        return 2;
    }
    const QString dir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + '/';
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    if (!QFile::exists(dir + "Connection")
        && !config::writeLines(dir + "Connection", config::Connection{"local", "", "LocalPath"}.toLines())) {
        std::fprintf(stderr, "cannot write %sConnection\n", dir.toUtf8().constData());
        return 1;
    }
    ConsoleMessages messages;
    Messages::setHandler(&messages);
    TDM dm;
    DM = &dm;
    TMain m(dir);
    m.FormCreate();
    const long rssStart = timing::procStatusKb("VmRSS");
    memoryAfter("the window built, before the login");

    // (1) and (2): the login's "Вход" clicked, timed to the first rows painted and to the count.
    double toFirstRows = 0;
    std::chrono::steady_clock::time_point pressed;
    ModalRunner::setHandler([&](QDialog *d) {
        auto *login = qobject_cast<TLogPas *>(d);
        if (!login)
            return int(QDialog::Rejected);
        memoryAfter("the database opened, before \"Вход\"");
        pressed = std::chrono::steady_clock::now();
        login->loginButton->click();
        return login->result();
    });
    m.resize(1400, 900);
    if (!m.FormShow())
        return 1;
    m.show();
    paint(m);
    toFirstRows = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - pressed).count();
    memoryAfter("the first rows");
    m.waitForOrders();
    const double toCount =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - pressed).count();
    memoryAfter("the count");
    m.waitForJumpAnchors();
    memoryAfter("the anchors");
    ModalRunner::setHandler({});
    const int total = m.ZakazModel->rowCount();
    std::printf("orders listed: %d, page %d rows, at most %d pages held\n\n", total, PagedListModel::PageRows,
                PagedListModel::MaxPages);
    std::printf("%-52s %9.1f\n", "(1) \"Вход\" to the first rows painted (one run)", toFirstRows);
    std::printf("%-52s %9.1f\n\n", "(2) \"Вход\" to the count come (one run)", toCount);
    std::printf("%-52s %9s %9s\n", "measurement (ms)", "min", "median");

    // Each run's count is waited for after the timed part (it comes in the background).
    const auto firstRows = [&](const std::function<void()> &read) {
        std::vector<double> first, counted;
        for (int i = 0; i <= runs; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            read();
            paint(*m.ordersGrid);
            const auto t1 = std::chrono::steady_clock::now();
            m.waitForOrders();
            if (i == 0)
                continue; // warm-up
            first.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            counted.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        return std::pair{timing::figures(first), timing::figures(counted)};
    };
    const auto refresh = firstRows([&] { m.readOrders(QVariant(), 0); });
    memoryAfter("the refreshes (and their counts)");
    line("(3) refresh to the first rows painted", refresh.first);
    line("(4) refresh to the count come", refresh.second);
    line("(5) jump to the middle, painted", timing::measure(
                                                [&] {
                                                    m.ordersGrid->setCurrentRow(total / 2);
                                                    paint(*m.ordersGrid);
                                                    m.ordersGrid->setCurrentRow(0);
                                                },
                                                runs));
    std::printf("VmHWM before any re-sort: %ld kB\n", timing::procStatusKb("VmHWM"));
    // Every run sorts anew: ascending and descending by turns.
    const auto resort = firstRows([&] { m.sortOrders(2); });
    line("(6) re-sort by client name to the first rows painted", resort.first);
    m.ordersGrid->setCurrentRow(total / 2);
    paint(m);
    std::printf("\nVmRSS before the login %ld kB; with the list shown VmRSS %ld kB, VmHWM %ld kB; pages held %d\n",
                rssStart, timing::procStatusKb("VmRSS"), timing::procStatusKb("VmHWM"), m.ZakazModel->pagesHeld());
    // The daily backup (when the folder had none of today) starts once the list's count and anchors have come.
    if (auto *job = m.findChild<BackupJob *>(); job && job->running()) {
        QEventLoop loop;
        QObject::connect(job, &BackupJob::finished, &loop, [&](const QString &error) {
            std::printf("the daily backup ended%s%s\n", error.isEmpty() ? "" : ": ", qPrintable(error));
            loop.quit();
        });
        loop.exec();
        std::printf("after the daily backup VmRSS %ld kB, VmHWM %ld kB\n", timing::procStatusKb("VmRSS"),
                    timing::procStatusKb("VmHWM"));
    }
    Messages::setHandler(nullptr);
    return 0;
}
