/*
 * Turns a list of labels into an A4 PDF. gridFault checks the sheet's grid, and codeFault runs
 * each code through libzint's Code 128 encoder. Once every check passes, writePdf lays out one
 * label per cell, row by row and page after page, drawing the name, the vector bars, the code and
 * the price. Positions are worked out in dots at 600 per inch from the grid's millimetres.
 * savedGrid and saveGrid keep the grid in the user's QSettings group "labels".
 */
#include "documents/labels.h"

#include <QFile>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSettings>
#include <QTextOption>
#include <memory>
#include <zint.h>

namespace labels {

namespace {

constexpr double A4WidthMm = 210, A4HeightMm = 297;
constexpr int Dpi = 600;
// The empty space around a code, in modules, that a reader needs to find its start and end.
constexpr double QuietZone = 10;

// 25.4 mm is one inch, so 25.4 mm gives 600 dots and 10 mm gives about 236.2 dots.
double mmToDots(double mm)
{
    return mm / 25.4 * Dpi;
}

struct SymbolDeleter {
    void operator()(zint_symbol *s) const { ZBarcode_Delete(s); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

// The code encoded as Code 128 into vectors, or nothing with libzint's reason in *fault.
Symbol encode(const QString &code, QString *fault)
{
    Symbol s(ZBarcode_Create());
    s->symbology = BARCODE_CODE128;
    s->input_mode = UNICODE_MODE;
    // The text under the bars is switched off because drawLabel writes the code in its own row.
    s->show_hrt = 0;
    const QByteArray utf8 = code.toUtf8();
    // Vector output leaves the bars as rectangles in symbol units, which drawBars scales to any
    // cell.
    const int rc = ZBarcode_Encode_and_Buffer_Vector(s.get(), reinterpret_cast<const unsigned char *>(utf8.constData()),
                                                     int(utf8.size()), 0);
    // Results below ZINT_ERROR, such as warnings, still give a symbol; only errors refuse the
    // code.
    if (rc >= ZINT_ERROR) {
        *fault = QString::fromUtf8(s->errtxt);
        return nullptr;
    }
    return s;
}

// The bars of the symbol scaled into the rectangle (the quiet zone left free on both sides).
void drawBars(QPainter &p, const zint_symbol &s, const QRectF &area)
{
    const zint_vector *v = s.vector;
    if (!v || v->width <= 0 || v->height <= 0)
        return;
    // The symbol's width plus 10 modules on each side fills the area. Example: a 68-module code in
    // 1000 dots gives modules of 1000 / 88 ≈ 11.36 dots, and the first bar starts 113.6 dots in.
    const double module = area.width() / (v->width + 2 * QuietZone);
    const double left = area.left() + QuietZone * module;
    // Height is scaled on its own, so the bars always fill the rectangle's height whatever the
    // symbol's height.
    const double yScale = area.height() / v->height;
    for (const zint_vector_rect *r = v->rectangles; r; r = r->next)
        p.fillRect(QRectF(left + r->x * module, area.top() + r->y * yScale, r->width * module, r->height * yScale),
                   Qt::black);
}

void drawLabel(QPainter &p, const Label &label, const zint_symbol &symbol, const QRectF &cell)
{
    const double pad = mmToDots(1.5);
    const QRectF inner = cell.adjusted(pad, pad, -pad, -pad);
    const double h = inner.height();
    // Name, bars, code and price take 24, 46, 15 and 15 per cent of the padded cell's height,
    // stacked from the top with no gaps.
    const QRectF nameRect(inner.left(), inner.top(), inner.width(), h * 0.24);
    const QRectF barsRect(inner.left(), nameRect.bottom(), inner.width(), h * 0.46);
    const QRectF codeRect(inner.left(), barsRect.bottom(), inner.width(), h * 0.15);
    const QRectF priceRect(inner.left(), codeRect.bottom(), inner.width(), h * 0.15);

    QFont font(QStringLiteral("Liberation Sans"));
    // The font is a little under half the name row, leaving room for about two wrapped lines. It
    // is at least 1 pixel, so a tiny cell still gets a valid size.
    font.setPixelSize(std::max(1, int(nameRect.height() / 2.6)));
    p.setFont(font);
    QTextOption wrap(Qt::AlignHCenter | Qt::AlignTop);
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    p.drawText(nameRect, label.name, wrap);
    drawBars(p, symbol, barsRect);
    font.setPixelSize(std::max(1, int(codeRect.height() * 0.75)));
    p.setFont(font);
    p.drawText(codeRect, Qt::AlignCenter, label.code);
    // Bold is set only after the code has been drawn, so only the price is bold.
    font.setBold(true);
    p.setFont(font);
    p.drawText(priceRect, Qt::AlignCenter, label.price);
}

QString itemFault(const Label &label, const QString &reason)
{
    return QStringLiteral("Штрих-код товара «%1» не годится для этикетки: %2").arg(label.name, reason);
}

} // namespace

Grid savedGrid()
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("velmora"), QStringLiteral("velmora"));
    s.beginGroup(QStringLiteral("labels"));
    Grid g;
    g.columns = s.value(QStringLiteral("columns"), g.columns).toInt();
    g.rows = s.value(QStringLiteral("rows"), g.rows).toInt();
    g.marginTop = s.value(QStringLiteral("marginTop"), g.marginTop).toDouble();
    g.marginBottom = s.value(QStringLiteral("marginBottom"), g.marginBottom).toDouble();
    g.marginLeft = s.value(QStringLiteral("marginLeft"), g.marginLeft).toDouble();
    g.marginRight = s.value(QStringLiteral("marginRight"), g.marginRight).toDouble();
    // A stored grid that fails gridFault, for example one with 0 columns, is replaced by all the
    // defaults rather than corrected field by field.
    return gridFault(g).isEmpty() ? g : Grid{};
}

void saveGrid(const Grid &grid)
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("velmora"), QStringLiteral("velmora"));
    s.beginGroup(QStringLiteral("labels"));
    s.setValue(QStringLiteral("columns"), grid.columns);
    s.setValue(QStringLiteral("rows"), grid.rows);
    s.setValue(QStringLiteral("marginTop"), grid.marginTop);
    s.setValue(QStringLiteral("marginBottom"), grid.marginBottom);
    s.setValue(QStringLiteral("marginLeft"), grid.marginLeft);
    s.setValue(QStringLiteral("marginRight"), grid.marginRight);
}

QString gridFault(const Grid &g)
{
    if (g.columns < 1 || g.rows < 1 || g.columns > 10 || g.rows > 30)
        return QStringLiteral("Столбцов может быть от 1 до 10, строк — от 1 до 30.");
    const bool negative = g.marginTop < 0 || g.marginBottom < 0 || g.marginLeft < 0 || g.marginRight < 0;
    // A cell narrower than 15 mm or lower than 8 mm has no room for a readable code.
    const double cellW = (A4WidthMm - g.marginLeft - g.marginRight) / g.columns;
    const double cellH = (A4HeightMm - g.marginTop - g.marginBottom) / g.rows;
    if (negative || cellW < 15 || cellH < 8)
        return QStringLiteral("Поля не оставляют места для этикеток.");
    return {};
}

QString codeFault(const Label &label)
{
    QString fault;
    // A code made only of spaces is refused here with its own reason, before libzint sees it.
    if (label.code.trimmed().isEmpty())
        return itemFault(label, QStringLiteral("штрих-код не задан"));
    if (!encode(label.code, &fault))
        return itemFault(label, fault);
    return {};
}

QString writePdf(const QString &path, const QVector<Label> &items, const Grid &grid)
{
    if (const QString fault = gridFault(grid); !fault.isEmpty())
        return fault;
    // Every code is checked before QPdfWriter is created, so a refused code stops the run before
    // the PDF is opened.
    std::vector<Symbol> symbols;
    for (const Label &label : items) {
        if (const QString fault = codeFault(label); !fault.isEmpty())
            return fault;
        QString unused;
        // The code is encoded again to keep its symbol, so symbols[i] always belongs to items[i].
        symbols.push_back(encode(label.code, &unused));
    }

    QPdfWriter pdf(path);
    pdf.setResolution(Dpi);
    // The page itself has no margins; the grid's margins place the cells measured from the paper's
    // edge.
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    pdf.setTitle(QStringLiteral("Этикетки"));
    QPainter p(&pdf);
    if (!p.isActive())
        return QStringLiteral("Не удалось записать файл ") + path;
    const double cellW = mmToDots((A4WidthMm - grid.marginLeft - grid.marginRight) / grid.columns);
    const double cellH = mmToDots((A4HeightMm - grid.marginTop - grid.marginBottom) / grid.rows);
    const int perPage = grid.columns * grid.rows;
    for (int i = 0; i < items.size(); ++i) {
        // A new page starts every perPage items. With the default 24 cells, item 24 opens page 2
        // in column 0, row 0, and item 5 sits in column 2, row 1.
        if (i > 0 && i % perPage == 0)
            pdf.newPage();
        const int onPage = i % perPage;
        const QRectF cell(mmToDots(grid.marginLeft) + onPage % grid.columns * cellW,
                          mmToDots(grid.marginTop) + onPage / grid.columns * cellH, cellW, cellH);
        drawLabel(p, items[i], *symbols[i], cell);
    }
    // Ending the painter finishes the PDF before the empty result is returned.
    p.end();
    return {};
}

} // namespace labels
