// velmora-bench-pdf [RUNS] [N]: documents made PDF by LibreOffice headless through the program's converter
// (documents/pdfconvert), each run with a profile of its own as the program runs it:
//   start-up:    an empty text document, which costs LibreOffice little more than starting;
//   contract:    the shipped rental contract filled for an order of five goods lines;
//   N in one run against N runs of one: N copies of that contract (default N = 5).
// Needs soffice on PATH (or VELMORA_PDF_CONVERTER) and the contract template beside the executable
// (Resources/Заказы/Договор проката.docx). RUNS (default 3) after one warm-up; min and median in ms.
#include "documents/orderprint.h"
#include "documents/pdfconvert.h"
#include "documents/wordreport.h"
#include "timing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// An order of five goods lines and one service, as a contract prints it.
orderprint::OrderData sampleOrder()
{
    orderprint::OrderData d;
    d.KOD = 1;
    d.NUM = 1024;
    d.DAT = QDateTime(QDate(2026, 3, 9), QTime(10, 0));
    d.SUMITOG = 7500;
    d.SUMOST = 2500;
    d.ZAL = QStringLiteral("Паспорт");
    d.client.NAME = QStringLiteral("Иванова Анна Сергеевна");
    d.client.ADR = QStringLiteral("г. Тверь, ул. Советская, 5");
    d.company.NAIM = QStringLiteral("Прокат «Вельмора»");
    for (int i = 0; i < 5; ++i) {
        orderprint::GoodsLine g;
        g.KOD = i + 1;
        g.NAZV = QStringLiteral("Палатка туристическая %1").arg(i + 1);
        g.STRIHKOD = QStringLiteral("4600000%1").arg(i);
        g.ZAKCOUNT = 1;
        g.PEROT = d.DAT;
        g.PERDO = d.DAT.addDays(3);
        g.SUMITOG = 1500;
        g.CENZ = 12000;
        g.RECZ_SUMV = 3000;
        d.goods << g;
    }
    return d;
}

void print(const char *what, const timing::Figures &f)
{
    std::printf("%-44s min %8.0f ms   median %8.0f ms\n", what, f.min, f.median);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int n = argc > 2 ? std::max(2, atoi(argv[2])) : 5;
    const pdf::Options options = [] {
        pdf::Options o;
        o.program = qEnvironmentVariable("VELMORA_PDF_CONVERTER", QStringLiteral("soffice"));
        o.timeoutMs = 600000;
        return o;
    }();
    if (const QString why = pdf::unavailableReason(options); !why.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    const QString contract =
        QCoreApplication::applicationDirPath() + QStringLiteral("/Resources/Заказы/Договор проката.docx");
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty.txt"));
    QFile(empty).open(QIODevice::WriteOnly);
    QStringList copies;
    try {
        WordReport report;
        orderprint::fill(report, sampleOrder(), QStringLiteral("руб."));
        for (int i = 0; i < n; ++i) {
            copies << dir.filePath(QStringLiteral("Договор %1.docx").arg(i + 1));
            report.fill(contract, copies.last());
        }
    } catch (const DocError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    const QString out = dir.filePath(QStringLiteral("out"));
    const auto convert = [&](const QStringList &docs) { pdf::convert(docs, out, options); };
    try {
        std::printf("LibreOffice headless, a profile of its own per run; %d runs after a warm-up\n", runs);
        print("start-up (empty document)", timing::measure([&] { convert({empty}); }, runs));
        print("contract of 5 goods lines", timing::measure([&] { convert({copies.first()}); }, runs));
        const auto [together, apart] = timing::measurePair(
            [&] { convert(copies); },
            [&] {
                for (const QString &c : copies)
                    convert({c});
            },
            runs);
        print(qPrintable(QStringLiteral("%1 contracts in one run").arg(n)), together);
        print(qPrintable(QStringLiteral("%1 contracts in %1 runs").arg(n)), apart);
    } catch (const DocError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
