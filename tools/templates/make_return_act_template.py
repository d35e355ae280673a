#!/usr/bin/python3
"""Builds the return act template "Акт возврата" (.docx, python-docx) in the look of the order templates.

    tools/templates/make_return_act_template.py [RESOURCES_DIR]

RESOURCES_DIR defaults to resources/Resources of the source tree. Writes
    Возврат/Акт возврата.docx   the act signed when the goods of an order come back and the deposit is settled

It has a folder of its own so that the orders list's "Печать" (every template of Заказы/) does not offer it. A table
row holding <#RETURNED.field> is repeated once per returned goods line (with its condition note <#RETURNED.SOST>),
one holding <#FEES.field> once per fee line of the order (see the README, "Document templates").
"""
import os
import sys

from docx.enum.text import WD_ALIGN_PARAGRAPH

from make_order_templates import grid, new_document, para, runs, two_columns

#                     №    name  barcode count period  sum   condition
RETURNED_WIDTHS = [0.8, 3.6, 2.6, 1.5, 3.3, 2.1, 3.5]
#                  fee  how computed  sum
FEE_WIDTHS = [4.2, 10.3, 2.9]


def return_act(path):
    doc = new_document("Акт возврата")
    para(doc, "<#FullName>", bold=True, size=12, align=WD_ALIGN_PARAGRAPH.CENTER, space_after=0)
    para(doc, "<#City>, <#MainAdres>; тел.: <#Tel>", size=9, align=WD_ALIGN_PARAGRAPH.CENTER, space_after=8)
    para(doc, "АКТ ВОЗВРАТА ИМУЩЕСТВА", bold=True, size=14, align=WD_ALIGN_PARAGRAPH.CENTER, space_after=0)
    para(doc, "по заказу № <#Number> от <#Data>", bold=True, align=WD_ALIGN_PARAGRAPH.CENTER, space_after=6)
    runs(para(doc), [("Дата возврата: ", True), ("<#ReturnDate>", False)])
    runs(para(doc), [("Наниматель: ", True), ("<#ClientName>", False), ("   Телефон: ", True), ("<#Ktel>", False)])

    para(doc, "1. Наниматель вернул, Наймодатель принял следующее имущество:", bold=True, space_after=2)
    grid(doc,
         ["№", "Наименование", "Штрих-код", "Кол-во", "Срок проката", "Сумма, руб.", "Состояние при возврате"],
         [["<#RETURNED.num>", "<#RETURNED.name>", "<#RETURNED.shtrihkod>", "<#RETURNED.count>",
           "<#RETURNED.period>", "<#RETURNED.sum>", "<#RETURNED.SOST>"]],
         RETURNED_WIDTHS,
         total=["", "Итого", "", "<#returnedcount> шт.", "", "<#returnedsum>", ""])
    para(doc)
    para(doc, "2. Начислено за просрочку возврата:", bold=True, space_after=2)
    grid(doc,
         ["Начисление", "Как рассчитано", "Сумма, руб."],
         [["<#FEES.name>", "<#FEES.note>", "<#FEES.sum>"]],
         FEE_WIDTHS,
         total=["Итого начислено", "", "<#feessum>"])
    para(doc)
    para(doc, "3. Расчёт по заказу и залогу", bold=True, space_after=2)
    for label, value in (("Сумма заказа: ", "<#OrderSum>"),
                         ("Оплачено до возврата: ", "<#PaidBefore>"),
                         ("Долг по заказу: ", "<#Owed>"),
                         ("Денежный залог: ", "<#Deposit>"),
                         ("Оплачено из залога: ", "<#FromDeposit>"),
                         ("Возвращено Нанимателю из залога: ", "<#GivenBack>"),
                         ("Остаток долга: ", "<#StillOwed>"),
                         ("Вещевой залог: ", "<#ItemDeposit>")):
        runs(para(doc, space_after=1), [(label, True), (value, False)])
    para(doc)
    para(doc, "Стороны подтверждают, что расчёт по заказу и залогу произведён в указанных суммах.",
         align=WD_ALIGN_PARAGRAPH.JUSTIFY)
    para(doc)
    two_columns(doc,
                ["Имущество принял", "", "____________________ / ________________ /", [("М.П.", False)]],
                ["Залог получил, с расчётом согласен", "", "____________________ / <#ClientName> /"])
    doc.save(path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "resources", "Resources")
    folder = os.path.join(out, "Возврат")
    os.makedirs(folder, exist_ok=True)
    return_act(os.path.join(folder, "Акт возврата.docx"))


if __name__ == "__main__":
    main()
