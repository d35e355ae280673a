#!/usr/bin/python3
"""The shipped templates' tables print every word on one line.

    tst_template_layout.py RESOURCES_DIR

For every table of every shipped template (nested ones too), each cell is filled with the longest values its tags
take (a barcode of 13 digits, amounts, dates, counts; free text with long words) and every word of it (what lies
between spaces or line breaks; a hyphenated "Штрих-код" is one word) is measured in the font the cell prints with:
Liberation Serif or Sans (LibreOffice's fonts, with the advance widths of Times New Roman and Arial), at the run's
size and weight. A word wider than the cell's width less its margins and border lines would be broken ("000000000" /
"1", "Штрих-" / "код"): that is a failure. Each table must also fit the page's text width or its cell.
Widths come from tests/documents/liberation_widths.json (tools/templates/liberation_widths.py).
"""
import json
import os
import re
import sys

from docx import Document
from docx.oxml.ns import qn

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "liberation_widths.json"), encoding="utf-8") as f:
    WIDTHS = json.load(f)

TEMPLATES = ["Заказы/Договор проката.docx", "Заказы/Бланк заказа.docx", "CheckPic.docx",
             "Касса/Приходный кассовый ордер.docx", "Касса/Расходный кассовый ордер.docx", "Возврат/Акт возврата.docx"]

FACES = {"liberation serif": "serif", "times new roman": "serif", "liberation sans": "sans", "arial": "sans"}

# The longest value each tag met in a table takes when filled, as the program writes it. Barcodes: EAN-13, the
# longest a shop scans (the shop's own counter gives 10 digits). Amounts: "0.##" without digit grouping, up to
# 99999.99 on a line and 999999.99 in a total. Free texts: words as long as they come in names and addresses.
LINE_AMOUNT = "99999.99"
TOTAL_AMOUNT = "999999.99"
SAMPLES = {
    "RENTAL.num": "50",
    "RENTAL.name": "Велосипед двухподвесный горнолыжный",
    "RENTAL.shtrihkod": "4607001234567",
    "RENTAL.count": "100 шт.",
    "RENTAL.period": "с: 28.02.2026 23:59\vпо: 31.12.2026 23:59",
    "RENTAL.estimation": LINE_AMOUNT,
    "RENTAL.rentalprice": LINE_AMOUNT,
    "RENTAL.recommended": LINE_AMOUNT,
    "RENTAL.sale": "100",
    "RENTAL.cench": LINE_AMOUNT,
    "RENTAL.cend": LINE_AMOUNT,
    "rentalsumcount": "5000",
    "sumestimation": TOTAL_AMOUNT,
    "sumrentalprice": TOTAL_AMOUNT,
    "sumrecommended": TOTAL_AMOUNT,
    "USLUGI.name": "Предпрокатная подготовка снаряжения",
    "USLUGI.count": "100",
    "USLUGI.price": LINE_AMOUNT,
    "USLUGI.sumprice": LINE_AMOUNT,
    "USLUGI.sale": "100",
    "USLUGI.sum": LINE_AMOUNT,
    "sumitogo": TOTAL_AMOUNT,
    "RETURNED.num": "50",
    "RETURNED.name": "Велосипед двухподвесный горнолыжный",
    "RETURNED.shtrihkod": "4607001234567",
    "RETURNED.count": "100 шт.",
    "RETURNED.period": "с: 28.02.2026 23:59\vпо: 31.12.2026 23:59",
    "RETURNED.sum": LINE_AMOUNT,
    "RETURNED.SOST": "Незначительные потёртости, отсутствуют крепёжные элементы",
    "returnedcount": "5000",
    "returnedsum": TOTAL_AMOUNT,
    "FEES.name": "Просрочка возврата",
    "FEES.note": "3 сут. 4 ч. по 99999.99 руб./сут. = 99999.99 руб.; снижено: Константинопольская А. В.",
    "FEES.sum": LINE_AMOUNT,
    "feessum": TOTAL_AMOUNT,
    "TowName": "Велосипед двухподвесный горнолыжный",
    "Price": LINE_AMOUNT,
    "Count": "100",
    "Sum": TOTAL_AMOUNT,
    "City": "Санкт-Петербург",
    "Data": "28.02.2026",
    "FullName": "Общество с ограниченной ответственностью «Вельмора»",
    "MainAdres": "191186, Санкт-Петербург, Большая Конюшенная, д. 27",
    "INN": "7801234567",
    "RC": "40702810900000012345",
    "Bank": "ПАО «Сбербанк»",
    "KC": "30101810500000000653",
    "BIK": "044030653",
    "Tel": "+7 (812) 555-12-34",
    "Faks": "+7 (812) 555-12-35",
    "Email": "prokat@velmora-prokat.ru",
    "ClientName": "Константинопольская Александра Владиславовна",
    "Klgr": "28.02.1990 г.р.",
    "Kdoc": "Паспорт",
    "Kser": "4012",
    "Knum": "123456",
    "Kvyd": "ТП № 12 отдела УФМС России по Санкт-Петербургу 28.02.2010",
    "Kreg": "Санкт-Петербург, Большая Конюшенная, д. 27, кв. 115",
    "Kadres": "Санкт-Петербург, Большая Конюшенная, д. 27, кв. 115",
    "Ktel": "+7 (921) 555-12-34",
    "Lic": "Устава",
    "MainName": "ООО «Вельмора»",
    "Kdata": "28.02.2026",
    "Osumma": TOTAL_AMOUNT,
    "Ksumma": "999999 руб. 99 коп.",
    "KsummaP": "Девятьсот девяносто девять тысяч девятьсот девяносто девять рублей 99 копеек",
    "Knds": "без налога (НДС).",
    "Oosn": "Оплата заказа № 123456",
    "Ruk": "Константинопольская А. В.",
    "Obux": "Константинопольская А. В.",
}
TAG = re.compile(r"<#([^>]*)>")
BREAKS = re.compile(r"[ \t\n\v\r]+")
BORDER_ALLOWANCE = 1.0  # pt: the left and right border lines, 0.5 pt each, taken from the text width


def points(el):
    """A w:w measure in twentieths of a point, in points; None when absent."""
    v = el.get(qn("w:w")) if el is not None else None
    return int(v) / 20.0 if v is not None else None


def style_chain(style):
    while style is not None:
        yield style
        style = style.base_style


class Layout:
    def __init__(self, doc):
        self.doc = doc
        styles = doc.styles.element
        self.default_table_style = None
        for s in styles.findall(qn("w:style")):
            if s.get(qn("w:type")) == "table" and s.get(qn("w:default")) in ("1", "true"):
                self.default_table_style = s
        self.styles_by_id = {s.get(qn("w:styleId")): s for s in styles.findall(qn("w:style"))}

    def table_style_margins(self, tbl):
        """Left and right cell margins (pt) from the table, its style and the styles it is based on."""
        left = right = None
        sources = [tbl.tblPr]
        style_el = tbl.tblPr.find(qn("w:tblStyle"))
        style = self.styles_by_id.get(style_el.get(qn("w:val"))) if style_el is not None else self.default_table_style
        while style is not None:
            sources.append(style.find(qn("w:tblPr")))
            based = style.find(qn("w:basedOn"))
            style = self.styles_by_id.get(based.get(qn("w:val"))) if based is not None else None
        if self.default_table_style is not None:
            sources.append(self.default_table_style.find(qn("w:tblPr")))
        for pr in sources:
            mar = pr.find(qn("w:tblCellMar")) if pr is not None else None
            if mar is None:
                continue
            if left is None:
                left = points(mar.find(qn("w:left"))) or points(mar.find(qn("w:start")))
            if right is None:
                right = points(mar.find(qn("w:right"))) or points(mar.find(qn("w:end")))
        # Word's and LibreOffice's default: 108 twips.
        return (5.4 if left is None else left), (5.4 if right is None else right)

    def run_font(self, paragraph, run):
        """(face, size in pt) a run prints with."""
        name, size, bold = run.font.name, run.font.size, run.bold
        for style in style_chain(paragraph.style):
            name = name or style.font.name
            size = size or style.font.size
            bold = style.font.bold if bold is None else bold
        for style in style_chain(self.doc.styles["Normal"]):
            name = name or style.font.name
            size = size or style.font.size
        face = FACES.get((name or "").lower())
        if face is None:
            raise ValueError("a run in font %r, which the test has no widths for" % name)
        return face + ("-bold" if bold else ""), size.pt if size else 10.0


MEASURED = set()  # the tags met in tables


def fill(text):
    def value(m):
        if m.group(1) not in SAMPLES:
            raise KeyError(m.group(1))
        MEASURED.add(m.group(1))
        return SAMPLES[m.group(1)]
    return TAG.sub(value, text)


def text_width(chars):
    return sum(WIDTHS[face][c] * size for c, face, size in chars)


def words(layout, paragraph):
    """The words of a filled paragraph, each a list of (character, face, size)."""
    chars = []
    for run in paragraph.runs:
        face, size = layout.run_font(paragraph, run)
        chars += [(c, face, size) for c in fill(run.text)]
    word, out = [], []
    for ch in chars:
        if BREAKS.fullmatch(ch[0]):
            if word:
                out.append(word)
            word = []
        else:
            word.append(ch)
    if word:
        out.append(word)
    return out


def check_table(layout, name, table, room, where, problems):
    tbl = table._tbl
    columns = [int(c.get(qn("w:w"))) / 20.0 for c in tbl.tblGrid.findall(qn("w:gridCol"))]
    if sum(columns) > room + 0.5:
        problems.append("%s: %s is %.1f pt wide, the room is %.1f pt" % (name, where, sum(columns), room))
    left, right = layout.table_style_margins(tbl)
    for r, row in enumerate(table.rows):
        col = 0
        for tc in row._tr.tc_lst:
            span = tc.grid_span
            width = sum(columns[col:col + span])
            text_room = width - left - right - BORDER_ALLOWANCE
            cell = table.cell(r, col)
            for p in cell.paragraphs:
                try:
                    ws = words(layout, p)
                except KeyError as e:
                    problems.append("%s: %s, row %d: no sample value for the tag <#%s>" % (name, where, r + 1, e.args[0]))
                    continue
                for w in ws:
                    need = text_width(w)
                    if need > text_room:
                        problems.append("%s: %s, row %d, column %d (%.2f cm): \"%s\" needs %.1f pt, the cell has "
                                        "%.1f pt" % (name, where, r + 1, col + 1, width / 72 * 2.54,
                                                     "".join(c for c, _, _ in w), need, text_room))
            for k, inner in enumerate(cell.tables):
                check_table(layout, name, inner, text_room + BORDER_ALLOWANCE,
                            "%s, row %d, column %d, table %d" % (where, r + 1, col + 1, k + 1), problems)
            col += span


def main():
    resources = sys.argv[1]
    problems = []
    for name in TEMPLATES:
        doc = Document(os.path.join(resources, name))
        layout = Layout(doc)
        section = doc.sections[0]
        room = (section.page_width - section.left_margin - section.right_margin) / 12700.0
        for i, table in enumerate(doc.tables):
            check_table(layout, name, table, room, "table %d" % (i + 1), problems)
    # The barcode is what this is most about: a template that lost its column would pass unmeasured.
    if "RENTAL.shtrihkod" not in MEASURED:
        problems.append("no table cell holds <#RENTAL.shtrihkod>")
    for p in problems:
        print("FAIL: " + p)
    if problems:
        sys.exit(1)
    print("every word of every table fits its cell in %d templates" % len(TEMPLATES))


if __name__ == "__main__":
    main()
