#!/usr/bin/python3
"""Builds the two cash order templates shipped under resources/Resources/Касса/.

    python3 tools/templates/make_cash_templates.py [OUTPUT_DIR]

Приходный кассовый ордер (form КО-1 with its tear-off receipt) and Расходный кассовый ордер (form КО-2), laid out
as the unified Russian forms are. The program fills the tags <#MainName>, <#Ruk>, <#Obux>, <#Kdata>, <#Oosn>,
<#Osumma>, <#Ksumma>, <#KsummaP>, <#Knds>; the number, the person and the signatures are written by hand.
Needs python3-docx.
"""
import os
import sys

from docx import Document
from docx.enum.section import WD_ORIENT
from docx.enum.table import WD_TABLE_ALIGNMENT
from docx.enum.text import WD_ALIGN_PARAGRAPH
from docx.oxml import OxmlElement
from docx.oxml.ns import qn
from docx.shared import Cm, Pt

FONT = "Times New Roman"


def new_document(landscape):
    doc = Document()
    style = doc.styles["Normal"]
    style.font.name = FONT
    style.font.size = Pt(9)
    style.element.rPr.rFonts.set(qn("w:eastAsia"), FONT)
    style.paragraph_format.space_after = Pt(0)
    style.paragraph_format.space_before = Pt(0)
    section = doc.sections[0]
    section.page_width, section.page_height = Cm(21.0), Cm(29.7)
    if landscape:
        section.orientation = WD_ORIENT.LANDSCAPE
        section.page_width, section.page_height = Cm(29.7), Cm(21.0)
    section.left_margin = section.right_margin = Cm(1.5)
    section.top_margin = section.bottom_margin = Cm(1.2)
    # The default document's first empty paragraph.
    body = doc.element.body
    for p in list(body.findall(qn("w:p"))):
        body.remove(p)
    return doc


def para(container, text="", bold=False, size=None, align=None, underline=False, space_before=0):
    """A paragraph of runs; text may be a list of (text, bold, underline) pieces."""
    p = container.add_paragraph()
    if align is not None:
        p.alignment = align
    if space_before:
        p.paragraph_format.space_before = Pt(space_before)
    pieces = text if isinstance(text, list) else [(text, bold, underline)]
    for piece, b, u in pieces:
        r = p.add_run(piece)
        r.bold = b
        r.underline = u
        if size:
            r.font.size = Pt(size)
    return p


def set_widths(table, widths):
    """Column widths both in the table grid (which LibreOffice reads) and in every cell (which Word reads)."""
    table.autofit = False
    tbl = table._tbl
    tbl_pr = tbl.tblPr
    layout = OxmlElement("w:tblLayout")
    layout.set(qn("w:type"), "fixed")
    tbl_pr.append(layout)
    grid_el = tbl.tblGrid
    for col, w in zip(grid_el.findall(qn("w:gridCol")), widths):
        col.set(qn("w:w"), str(int(w.twips if hasattr(w, "twips") else w / 635)))
    for row in table.rows:
        for cell, w in zip(row.cells, widths):
            cell.width = w


def borders(table, size=4):
    tbl_pr = table._tbl.tblPr
    el = OxmlElement("w:tblBorders")
    for edge in ("top", "left", "bottom", "right", "insideH", "insideV"):
        b = OxmlElement("w:" + edge)
        b.set(qn("w:val"), "single" if size else "nil")
        b.set(qn("w:sz"), str(size))
        b.set(qn("w:space"), "0")
        b.set(qn("w:color"), "000000")
        el.append(b)
    tbl_pr.append(el)


def cell_border(cell, edge, val="single", size=4):
    tc_pr = cell._tc.get_or_add_tcPr()
    borders_el = tc_pr.find(qn("w:tcBorders"))
    if borders_el is None:
        borders_el = OxmlElement("w:tcBorders")
        tc_pr.append(borders_el)
    b = OxmlElement("w:" + edge)
    b.set(qn("w:val"), val)
    b.set(qn("w:sz"), str(size))
    b.set(qn("w:space"), "0")
    b.set(qn("w:color"), "000000")
    borders_el.append(b)


def set_text(cell, text, bold=False, size=None, align=WD_ALIGN_PARAGRAPH.CENTER):
    cell.text = ""
    p = cell.paragraphs[0]
    p.alignment = align
    r = p.add_run(text)
    r.bold = bold
    if size:
        r.font.size = Pt(size)


def grid(container, rows, widths, header_rows=1, size=8):
    """A bordered table; rows is a list of lists of texts, the first header_rows in a smaller font."""
    t = container.add_table(rows=len(rows), cols=len(widths))
    t.alignment = WD_TABLE_ALIGNMENT.CENTER
    borders(t)
    for i, row in enumerate(rows):
        for j, text in enumerate(row):
            c = t.cell(i, j)
            set_text(c, text, size=(size - 1) if i < header_rows else size, bold=False)
    set_widths(t, widths)
    return t


def form_head(container, form, okud):
    para(container, "Унифицированная форма № " + form, size=7, align=WD_ALIGN_PARAGRAPH.RIGHT)
    para(container, "Утверждена постановлением Госкомстата России от 18.08.98 № 88", size=7,
         align=WD_ALIGN_PARAGRAPH.RIGHT)
    t = container.add_table(rows=3, cols=3)
    borders(t, 0)
    set_text(t.cell(0, 2), "Код", size=7)
    set_text(t.cell(1, 1), "Форма по ОКУД", size=7, align=WD_ALIGN_PARAGRAPH.RIGHT)
    set_text(t.cell(1, 2), okud, size=8)
    set_text(t.cell(2, 0), "<#MainName>", bold=True, size=9, align=WD_ALIGN_PARAGRAPH.LEFT)
    set_text(t.cell(2, 1), "по ОКПО", size=7, align=WD_ALIGN_PARAGRAPH.RIGHT)
    for r in range(3):
        cell_border(t.cell(r, 2), "top")
        cell_border(t.cell(r, 2), "bottom")
        cell_border(t.cell(r, 2), "left")
        cell_border(t.cell(r, 2), "right")
    cell_border(t.cell(2, 0), "bottom")
    set_widths(t, (Cm(9.0), Cm(3.0), Cm(2.2)))
    para(container, "(организация)", size=6, align=WD_ALIGN_PARAGRAPH.LEFT)
    para(container, "(структурное подразделение)", size=6, align=WD_ALIGN_PARAGRAPH.LEFT, space_before=6)


def title_block(container, title):
    t = container.add_table(rows=2, cols=3)
    t.alignment = WD_TABLE_ALIGNMENT.CENTER
    set_text(t.cell(0, 0), "")
    set_text(t.cell(1, 0), title, bold=True, size=11, align=WD_ALIGN_PARAGRAPH.LEFT)
    set_text(t.cell(0, 1), "Номер документа", size=7)
    set_text(t.cell(0, 2), "Дата составления", size=7)
    set_text(t.cell(1, 1), "", size=9)
    set_text(t.cell(1, 2), "<#Kdata>", size=9)
    for r in range(2):
        for j in (1, 2):
            for edge in ("top", "bottom", "left", "right"):
                cell_border(t.cell(r, j), edge)
    set_widths(t, (Cm(7.5), Cm(3.0), Cm(3.0)))
    para(container, "")


def line(container, label, value, note=None, value_bold=False):
    para(container, [(label + " ", False, False), (value, value_bold, True)], size=9, space_before=3)
    if note:
        para(container, note, size=6, align=WD_ALIGN_PARAGRAPH.CENTER)


def signature(container, role, name_tag=None):
    pieces = [(role + "  ", False, False), ("______________", False, False), ("   ", False, False)]
    pieces.append((name_tag if name_tag else "______________________", False, bool(name_tag)))
    para(container, pieces, size=9, space_before=8)
    para(container, "(подпись)                                    (расшифровка подписи)", size=6,
         align=WD_ALIGN_PARAGRAPH.CENTER)


def receipt_order(path):
    """КО-1: the order on the left, a cut line, the receipt on the right (landscape)."""
    doc = new_document(landscape=True)
    outer = doc.add_table(rows=1, cols=3)
    borders(outer, 0)
    left, cut, right = outer.cell(0, 0), outer.cell(0, 1), outer.cell(0, 2)
    set_widths(outer, (Cm(17.0), Cm(0.8), Cm(8.8)))
    cell_border(cut, "right", "dashed", 6)
    set_text(cut, "Л\nи\nн\nи\nя\n \nо\nт\nр\nе\nз\nа", size=6)
    left.paragraphs[0].text = ""

    form_head(left, "КО-1", "0310001")
    title_block(left, "ПРИХОДНЫЙ КАССОВЫЙ ОРДЕР")
    grid(left, [["Дебет", "Кредит", "", "", "", "Сумма, руб. коп.", "Код целевого назначения", ""],
                ["", "код структурного подразделения", "корреспондирующий счёт, субсчёт",
                 "код аналитического учёта", "", "", "", ""],
                ["50", "", "62", "", "", "<#Osumma>", "", ""]],
         # "корреспондирующий" needs 2.7 cm at 7 pt to print on one line.
         [Cm(1.4), Cm(2.4), Cm(2.8), Cm(2.4), Cm(0.6), Cm(2.8), Cm(2.4), Cm(0.6)], header_rows=2)
    line(left, "Принято от", "_" * 70)
    line(left, "Основание:", "<#Oosn>")
    line(left, "Сумма", "<#KsummaP>", "(прописью)", value_bold=True)
    line(left, "В том числе", "<#Knds>")
    line(left, "Приложение", "_" * 70)
    signature(left, "Руководитель организации", "<#Ruk>")
    signature(left, "Главный бухгалтер", "<#Obux>")
    signature(left, "Получил кассир")

    right.paragraphs[0].text = ""
    para(right, "<#MainName>", bold=True, size=9)
    para(right, "(организация)", size=6, align=WD_ALIGN_PARAGRAPH.CENTER)
    para(right, "КВИТАНЦИЯ", bold=True, size=11, align=WD_ALIGN_PARAGRAPH.CENTER, space_before=6)
    para(right, "к приходному кассовому ордеру № ______", size=9, align=WD_ALIGN_PARAGRAPH.CENTER)
    para(right, [("от ", False, False), ("<#Kdata>", False, True)], size=9, align=WD_ALIGN_PARAGRAPH.CENTER)
    line(right, "Принято от", "_" * 36)
    line(right, "Основание:", "<#Oosn>")
    line(right, "Сумма", "<#Ksumma>", value_bold=True)
    para(right, [("<#KsummaP>", True, True)], size=9, space_before=3)
    para(right, "(прописью)", size=6, align=WD_ALIGN_PARAGRAPH.CENTER)
    line(right, "В том числе", "<#Knds>")
    para(right, [("«____» ______________ 20___ г.", False, False)], size=9, space_before=6)
    para(right, "М. П. (штампа)", size=8, space_before=6)
    signature(right, "Главный бухгалтер", "<#Obux>")
    signature(right, "Кассир")
    doc.save(path)


def expense_order(path):
    """КО-2 (portrait)."""
    doc = new_document(landscape=False)
    form_head(doc, "КО-2", "0310002")
    title_block(doc, "РАСХОДНЫЙ КАССОВЫЙ ОРДЕР")
    grid(doc, [["Дебет", "", "", "Кредит", "Сумма, руб. коп.", "Код целевого назначения", ""],
               ["код структурного подразделения", "корреспондирующий счёт, субсчёт", "код аналитического учёта",
                "", "", "", ""],
               ["", "62", "", "50", "<#Osumma>", "", ""]],
         [Cm(2.8), Cm(2.8), Cm(2.8), Cm(1.8), Cm(3.0), Cm(2.6), Cm(0.8)], header_rows=2)
    line(doc, "Выдать", "_" * 80, "(фамилия, имя, отчество)")
    line(doc, "Основание:", "<#Oosn>")
    line(doc, "Сумма", "<#KsummaP>", "(прописью)", value_bold=True)
    line(doc, "", "<#Ksumma>")
    line(doc, "В том числе", "<#Knds>")
    line(doc, "Приложение", "_" * 80)
    signature(doc, "Руководитель организации", "<#Ruk>")
    signature(doc, "Главный бухгалтер", "<#Obux>")
    para(doc, [("Получил ", False, False), ("<#KsummaP>", False, True)], size=9, space_before=10)
    para(doc, "(сумма прописью)", size=6, align=WD_ALIGN_PARAGRAPH.CENTER)
    para(doc, [("<#Ksumma>", True, False)], size=9, space_before=3)
    para(doc, "«____» ______________ 20___ г.                                 Подпись ______________", size=9,
         space_before=6)
    line(doc, "По", "_" * 80, "(наименование, номер, дата и место выдачи документа, удостоверяющего личность получателя)")
    signature(doc, "Выдал кассир")
    doc.save(path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(here, "..", "..", "resources", "Resources", "Касса")
    out = sys.argv[1] if len(sys.argv) > 1 else default
    os.makedirs(out, exist_ok=True)
    receipt_order(os.path.join(out, "Приходный кассовый ордер.docx"))
    expense_order(os.path.join(out, "Расходный кассовый ордер.docx"))


if __name__ == "__main__":
    main()
