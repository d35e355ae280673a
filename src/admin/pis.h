#pragma once
#include "ui/listwindow.h"

#include <QList>

class DataGrid;
class QComboBox;
class QPushButton;
class QToolButton;

// "Справочник шаблонов писем": the letter templates of DM->Pis (by subject), filtered by kind. Adding, saving
// and deleting need SSP "Изменение"; looking and picking need only the window.
//
// The letter window opens it in a pick mode ("SendMes"): "ВЫБРАТЬ" hands the current template (TEMA, PISMO ...)
// to the letter window, which fills its subject and text with letters::Fill. An empty list hands an empty row
// (an empty subject and text).
class TPis : public TListWindow {
    Q_OBJECT
public:
    explicit TPis(QWidget *parent = nullptr);

    QList<int> SL_K; // kind keys parallel to kindCombo's items after "Все"

    QComboBox *kindCombo;      // "Вид письма": "Все" and every kind
    QToolButton *kindsButton;  // "..." hint "Изменить": the kinds window
    DataGrid *templatesGrid;   // "Вид письма", "Тема", "Текст письма"

    // From the menu (fromMod "Menu", no receiver) or from the letter window. Every kind listed.
    static int Execute(QWidget *parent, const QString &fromMod = pick::Menu, pick::Receiver receiver = {});

    // Reads every template and the kinds ("Все" chosen). Throws DbError.
    void Load();
    void SetPickMode(const QString &fromMod, pick::Receiver receiver) override;
    // The kind filter of kindCombo.
    void filterByKind();
    void addTemplate();
    void editTemplate();
    void deleteTemplate();
    // "...": the kinds window; afterwards the kind list is rebuilt and the kind shown before chosen again.
    void editKinds();
    // An empty list still hands over an empty template.
    void choose() override;

private:
    void fillKinds(); // kindCombo and SL_K from DM->VidPis (reopened)
    pick::Receiver m_receiver;
};
