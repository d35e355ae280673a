#!/usr/bin/python3
"""Builds the shop's order templates and the goods receipt template (.docx, python-docx).

    tools/templates/make_order_templates.py [RESOURCES_DIR]

RESOURCES_DIR defaults to resources/Resources of the source tree. Writes
    Заказы/Договор проката.docx   the rental contract
    Заказы/Бланк заказа.docx      the order form
    CheckPic.docx                 the goods receipt

Tags are written <#Name>; a table row holding <#RENTAL.field> or <#USLUGI.field> is repeated once per goods line or
service line of the order (see the README, "Document templates").
"""
import datetime
import os
import sys

from docx import Document
from docx.enum.section import WD_ORIENT
from docx.enum.table import WD_TABLE_ALIGNMENT
from docx.enum.text import WD_ALIGN_PARAGRAPH
from docx.oxml import OxmlElement
from docx.oxml.ns import qn
from docx.shared import Cm, Pt

FONT = "Liberation Serif"

# Goods table columns (cm). Every word must fit its cell on one line in the printout: the line number up to 50, a
# 13-digit barcode, the headings "Штрих-код", "Кол-во", "Скидка, %", amounts up to 999999.99 in the bold totals row,
# and each line of the period ("по: 31.12.2026 23:59"); tests/documents/tst_template_layout.py measures them.
#                          №    name  barcode count period  estimate rent deposit
CONTRACT_GOODS_WIDTHS = [0.8, 3.0, 2.6, 1.5, 3.3, 2.2, 2.1, 1.9]
#                          №    name  barcode count period  hour  day   sale  estimate deposit sum
ORDER_FORM_GOODS_WIDTHS = [0.8, 5.6, 2.7, 1.5, 3.4, 1.8, 1.8, 1.7, 2.2, 1.9, 2.2]


def new_document(title, landscape=False):
    doc = Document()
    section = doc.sections[0]
    section.page_height, section.page_width = Cm(29.7), Cm(21.0)
    if landscape:
        section.orientation = WD_ORIENT.LANDSCAPE
        section.page_width, section.page_height = section.page_height, section.page_width
    for side in ("left_margin", "right_margin"):
        setattr(section, side, Cm(1.8))
    section.top_margin = section.bottom_margin = Cm(1.5)
    style = doc.styles["Normal"]
    style.font.name = FONT
    style.font.size = Pt(10.5)
    style.element.rPr.rFonts.set(qn("w:eastAsia"), FONT)
    style.element.rPr.rFonts.set(qn("w:cs"), FONT)
    style.paragraph_format.space_after = Pt(3)
    style.paragraph_format.space_before = Pt(0)
    props = doc.core_properties
    props.title = title
    props.author = "Вельмора"
    props.last_modified_by = "Вельмора"
    props.comments = ""
    props.created = props.modified = datetime.datetime(2026, 1, 1)
    props.revision = 1
    return doc


def para(doc_or_cell, text="", bold=False, size=None, align=None, italic=False, space_after=None):
    p = doc_or_cell.add_paragraph()
    if text:
        run = p.add_run(text)
        run.bold = bold
        run.italic = italic
        if size:
            run.font.size = Pt(size)
    if align:
        p.alignment = align
    if space_after is not None:
        p.paragraph_format.space_after = Pt(space_after)
    return p


def runs(p, parts):
    """Adds (text, bold) parts to a paragraph."""
    for text, bold in parts:
        r = p.add_run(text)
        r.bold = bold
    return p


def set_cell(cell, text, bold=False, align=None, size=None):
    cell.text = ""
    p = cell.paragraphs[0]
    r = p.add_run(text)
    r.bold = bold
    if size:
        r.font.size = Pt(size)
    if align:
        p.alignment = align
    p.paragraph_format.space_after = Pt(0)


def no_borders(table):
    tbl_pr = table._tbl.tblPr
    borders = OxmlElement("w:tblBorders")
    for edge in ("top", "left", "bottom", "right", "insideH", "insideV"):
        e = OxmlElement("w:" + edge)
        e.set(qn("w:val"), "nil")
        borders.append(e)
    tbl_pr.append(borders)


def repeat_header(row):
    tr_pr = row._tr.get_or_add_trPr()
    e = OxmlElement("w:tblHeader")
    e.set(qn("w:val"), "true")
    tr_pr.append(e)


def set_widths(table, widths):
    """Column widths in the table grid (what LibreOffice lays out by) and in every cell (what Word uses)."""
    for col, w in zip(table._tbl.tblGrid.gridCol_lst, widths):
        col.w = Cm(w)
    for row in table.rows:
        for cell, w in zip(row.cells, widths):
            cell.width = Cm(w)


def grid(doc, columns, rows, widths, total=None):
    """A bordered table: a header row, data rows (lists of texts), an optional bold totals row."""
    table = doc.add_table(rows=1, cols=len(columns))
    table.style = "Table Grid"
    table.alignment = WD_TABLE_ALIGNMENT.CENTER
    table.autofit = False
    for i, title in enumerate(columns):
        set_cell(table.rows[0].cells[i], title, bold=True, align=WD_ALIGN_PARAGRAPH.CENTER, size=9.5)
    repeat_header(table.rows[0])
    for values in rows:
        cells = table.add_row().cells
        for i, v in enumerate(values):
            set_cell(cells[i], v, size=9.5)
    if total:
        cells = table.add_row().cells
        for i, v in enumerate(total):
            set_cell(cells[i], v, bold=True, size=9.5)
    set_widths(table, widths)
    return table


def two_columns(doc, left, right, widths=(8.7, 8.7)):
    """A table without borders holding two blocks of paragraphs side by side (details, signatures)."""
    table = doc.add_table(rows=1, cols=2)
    no_borders(table)
    table.autofit = False
    set_widths(table, widths)
    for cell, block in zip(table.rows[0].cells, (left, right)):
        first = True
        for item in block:
            parts = item if isinstance(item, list) else [(item, False)]
            p = cell.paragraphs[0] if first else cell.add_paragraph()
            first = False
            p.paragraph_format.space_after = Pt(1)
            runs(p, parts)
    return table


def company_block():
    return [
        [("Наймодатель:", True)],
        "<#FullName>",
        "Адрес: <#MainAdres>",
        "ИНН: <#INN>",
        "Р/с: <#RC>",
        "Банк: <#Bank>",
        "К/с: <#KC>",
        "БИК: <#BIK>",
        "Тел.: <#Tel>, факс: <#Faks>",
        "E-mail: <#Email>",
    ]


def client_block():
    return [
        [("Наниматель:", True)],
        "<#ClientName>",
        "Дата рождения: <#Klgr>",
        "Документ: <#Kdoc>, серия <#Kser> № <#Knum>",
        "Выдан: <#Kvyd>",
        "Зарегистрирован: <#Kreg>",
        "Адрес проживания: <#Kadres>",
        "Тел.: <#Ktel>",
    ]


def signatures(doc):
    para(doc)
    two_columns(doc,
                ["Наймодатель", "", "____________________ / ________________ /", [("М.П.", False)]],
                ["Наниматель", "", "____________________ / <#ClientName> /"])


def contract(path):
    doc = new_document("Договор проката")
    para(doc, "ДОГОВОР ПРОКАТА № <#Number>", bold=True, size=14, align=WD_ALIGN_PARAGRAPH.CENTER, space_after=6)
    head = doc.add_table(rows=1, cols=2)
    no_borders(head)
    set_widths(head, (8.7, 8.7))
    set_cell(head.rows[0].cells[0], "г. <#City>")
    set_cell(head.rows[0].cells[1], "<#Data>", align=WD_ALIGN_PARAGRAPH.RIGHT)
    para(doc)
    p = para(doc, align=WD_ALIGN_PARAGRAPH.JUSTIFY)
    runs(p, [("<#FullName>", True),
             (", действующий на основании <#Lic>, именуемый в дальнейшем «Наймодатель», с одной стороны, и ", False),
             ("<#ClientName>", True),
             (", именуемый в дальнейшем «Наниматель», с другой стороны, заключили настоящий договор "
              "о нижеследующем.", False)])

    para(doc, "1. Предмет договора", bold=True, space_after=2)
    para(doc, "1.1. Наймодатель передаёт Нанимателю во временное пользование за плату следующее имущество:",
         align=WD_ALIGN_PARAGRAPH.JUSTIFY)
    grid(doc,
         ["№", "Наименование", "Штрих-код", "Кол-во", "Срок проката", "Оценочная стоимость, руб.",
          "Стоимость проката, руб.", "Залог, руб."],
         [["<#RENTAL.num>", "<#RENTAL.name>", "<#RENTAL.shtrihkod>", "<#RENTAL.count>", "<#RENTAL.period>",
           "<#RENTAL.estimation>", "<#RENTAL.rentalprice>", "<#RENTAL.recommended>"]],
         CONTRACT_GOODS_WIDTHS,
         total=["", "Итого", "", "<#rentalsumcount> шт.", "", "<#sumestimation>", "<#sumrentalprice>",
                "<#sumrecommended>"])
    para(doc, "1.2. Наймодатель оказывает Нанимателю дополнительные услуги:", align=WD_ALIGN_PARAGRAPH.JUSTIFY)
    grid(doc,
         ["Услуга", "Кол-во", "Цена, руб.", "Сумма, руб.", "Скидка, %", "Итого, руб."],
         [["<#USLUGI.name>", "<#USLUGI.count>", "<#USLUGI.price>", "<#USLUGI.sumprice>", "<#USLUGI.sale>",
           "<#USLUGI.sum>"]],
         [6.4, 1.6, 2.3, 2.3, 2.0, 2.8],
         total=["Итого за услуги", "", "", "", "", "<#sumitogo>"])

    para(doc)
    para(doc, "2. Срок проката", bold=True, space_after=2)
    para(doc, "2.1. Имущество передаётся <#DataBegin> на срок по <#DatEnd>.", align=WD_ALIGN_PARAGRAPH.JUSTIFY)
    para(doc, "2.2. Наниматель возвращает имущество в исправном состоянии не позднее <#TimeEnd> <#DataEnd>.",
         align=WD_ALIGN_PARAGRAPH.JUSTIFY)

    para(doc, "3. Стоимость и порядок расчётов", bold=True, space_after=2)
    para(doc, "3.1. Стоимость проката составляет <#Sum>.", align=WD_ALIGN_PARAGRAPH.JUSTIFY)
    para(doc, "3.2. Стоимость дополнительных услуг составляет <#ServiseItog>.", align=WD_ALIGN_PARAGRAPH.JUSTIFY)
    para(doc, "3.3. При заключении договора Наниматель оплатил <#SumPlat>; остаток к оплате: <#SummDolg>",
         align=WD_ALIGN_PARAGRAPH.JUSTIFY)

    para(doc, "4. Залог", bold=True, space_after=2)
    para(doc, "4.1. Оценочная стоимость имущества составляет <#PropSaleItog>.", align=WD_ALIGN_PARAGRAPH.JUSTIFY)
    para(doc, "4.2. Рекомендуемая сумма денежного залога составляет <#SumZalog>.", align=WD_ALIGN_PARAGRAPH.JUSTIFY)
    para(doc, "4.3. В обеспечение исполнения договора Наниматель передаёт Наймодателю залог: <#Pawn>",
         align=WD_ALIGN_PARAGRAPH.JUSTIFY)
    para(doc, "4.4. Залог возвращается Нанимателю при возврате имущества в исправном состоянии и полной оплате "
              "проката.", align=WD_ALIGN_PARAGRAPH.JUSTIFY)

    para(doc, "5. Ответственность сторон", bold=True, space_after=2)
    for text in (
            "5.1. Наниматель несёт полную материальную ответственность за сохранность имущества с момента его "
            "получения до момента возврата.",
            "5.2. В случае утраты или повреждения имущества, не подлежащего восстановлению, Наниматель возмещает "
            "его оценочную стоимость, указанную в п. 1.1.",
            "5.3. За каждые сутки просрочки возврата имущества Наниматель оплачивает прокат по действующим ценам "
            "Наймодателя.",
            "5.4. Наниматель с условиями проката ознакомлен, имущество получил в исправном состоянии, претензий "
            "не имеет."):
        para(doc, text, align=WD_ALIGN_PARAGRAPH.JUSTIFY)

    para(doc, "6. Реквизиты и подписи сторон", bold=True, space_after=2)
    two_columns(doc, company_block(), client_block())
    signatures(doc)
    doc.save(path)


def order_form(path):
    doc = new_document("Бланк заказа", landscape=True)
    para(doc, "<#FullName>", bold=True, size=12, align=WD_ALIGN_PARAGRAPH.CENTER, space_after=0)
    para(doc, "<#City>, <#MainAdres>; тел.: <#Tel>; факс: <#Faks>; e-mail: <#Email>", size=9,
         align=WD_ALIGN_PARAGRAPH.CENTER, space_after=8)
    para(doc, "БЛАНК ЗАКАЗА № <#Number> от <#Data>", bold=True, size=14, align=WD_ALIGN_PARAGRAPH.CENTER,
         space_after=6)
    p = para(doc)
    runs(p, [("Клиент: ", True), ("<#ClientName>", False), ("   Телефон: ", True), ("<#Ktel>", False),
             ("   Адрес: ", True), ("<#Kadres>", False)])
    p = para(doc)
    runs(p, [("Заказ принят: ", True), ("<#DataBegin>", False), ("   Возврат не позднее: ", True),
             ("<#DatEnd>", False)])

    para(doc, "Товары", bold=True, space_after=2)
    grid(doc,
         ["№", "Наименование", "Штрих-код", "Кол-во", "Срок проката", "Цена за час, руб.",
          "Цена за сутки, руб.", "Скидка, %", "Оценочная стоимость, руб.", "Залог, руб.", "Сумма, руб."],
         [["<#RENTAL.num>", "<#RENTAL.name>", "<#RENTAL.shtrihkod>", "<#RENTAL.count>", "<#RENTAL.period>",
           "<#RENTAL.cench>", "<#RENTAL.cend>", "<#RENTAL.sale>", "<#RENTAL.estimation>", "<#RENTAL.recommended>",
           "<#RENTAL.rentalprice>"]],
         ORDER_FORM_GOODS_WIDTHS,
         total=["", "Итого", "", "<#rentalsumcount> шт.", "", "", "", "", "<#sumestimation>", "<#sumrecommended>",
                "<#sumrentalprice>"])
    para(doc)
    para(doc, "Дополнительные услуги", bold=True, space_after=2)
    grid(doc,
         ["Услуга", "Кол-во", "Цена, руб.", "Сумма, руб.", "Скидка, %", "Итого, руб."],
         [["<#USLUGI.name>", "<#USLUGI.count>", "<#USLUGI.price>", "<#USLUGI.sumprice>", "<#USLUGI.sale>",
           "<#USLUGI.sum>"]],
         [10.8, 2.0, 3.0, 3.0, 3.0, 4.0],
         total=["Итого за услуги", "", "", "", "", "<#sumitogo>"])
    para(doc)
    for label, value in (("Итого за прокат: ", "<#PropItogItog>"),
                         ("Итого за услуги: ", "<#ServiseItog>"),
                         ("Оценочная стоимость товаров: ", "<#PropSaleItog>"),
                         ("Рекомендуемый денежный залог: ", "<#PropSummaPawnItog>"),
                         ("Залог: ", "<#Pawn>"),
                         ("Оплачено: ", "<#SumPlat>"),
                         ("Остаток к оплате: ", "<#SummDolg>")):
        runs(para(doc, space_after=1), [(label, True), (value, False)])
    para(doc)
    two_columns(doc, ["Заказ принял: ____________________", "Лицензия: <#Lic>"],
                ["С условиями проката согласен, товар получил:", "",
                 "____________________ / <#ClientName> /"], widths=(12.5, 12.5))
    doc.save(path)


def receipt(path):
    doc = new_document("Товарный чек")
    para(doc, "<#MainName>", bold=True, size=12, align=WD_ALIGN_PARAGRAPH.CENTER, space_after=0)
    para(doc, "<#MainAdresU>", size=9, align=WD_ALIGN_PARAGRAPH.CENTER, space_after=10)
    para(doc, "ТОВАРНЫЙ ЧЕК от <#Data>", bold=True, size=14, align=WD_ALIGN_PARAGRAPH.CENTER, space_after=8)
    runs(para(doc), [("Покупатель: ", True), ("<#CliName>", False)])
    grid(doc, ["Наименование товара", "Цена, руб.", "Кол-во", "Сумма, руб."],
         [["<#TowName>", "<#Price>", "<#Count>", "<#Sum>"]],
         [9.4, 2.6, 2.0, 3.4],
         total=["Итого", "", "", "<#Sum>"])
    para(doc)
    runs(para(doc), [("Сумма прописью: ", True), ("<#SumProp>", False)])
    para(doc)
    para(doc, "Продавец ____________________ / ________________ /")
    para(doc, "М.П.")
    doc.save(path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "resources", "Resources")
    orders = os.path.join(out, "Заказы")
    os.makedirs(orders, exist_ok=True)
    contract(os.path.join(orders, "Договор проката.docx"))
    order_form(os.path.join(orders, "Бланк заказа.docx"))
    receipt(os.path.join(out, "CheckPic.docx"))


if __name__ == "__main__":
    main()
