#pragma once
#include "data/dataset.h"

#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>

class QPushButton;

// The pick protocol of the catalogue windows (clients, goods, services, storage places).
//
// A window that needs a record opens the catalogue in a pick mode: a text naming the opener (the catalogue's
// From_Mod: "Zakaz", "MainFind", ...) and a receiver. The catalogue shows its pick bar; "ВЫБРАТЬ" hands the
// catalogue's current row to the receiver, which fills the opener's own fields, and the catalogue closes.
// So a catalogue knows nothing of the windows that open it, and a new opener needs only its receiver:
//
//     TKlient::Execute(this, "Zakaz", [this](const pick::Row &r) {
//         KLNT.Kod = r.value("KOD").toInt();
//         clientEdit->setText(r.value("NAME").toString());
//         return true;
//     });
//
// The mode "Menu" is plain browsing from the main menu: no pick bar.
namespace pick {

// The chosen row: every field of the catalogue's dataset (upper-case names, calculated fields included).
using Row = QVariantMap;
// Fills the opener's fields. Returns false when the opener cannot take this row (it has told the operator
// why); the catalogue then stays open for another choice.
using Receiver = std::function<bool(const Row &)>;

inline const QString Menu = QStringLiteral("Menu");

// The current row of a dataset; empty when it has none.
Row currentRow(const DataSet &ds);

} // namespace pick

// The pick bar of a catalogue window: one full-width bold button "ВЫБРАТЬ", shown only in a pick mode.
class PickBar : public QWidget {
    Q_OBJECT
public:
    explicit PickBar(QWidget *parent = nullptr);

    QPushButton *button() const { return m_button; }

    // Where the chosen row comes from: usually pick::currentRow of the catalogue's dataset.
    void setSource(std::function<pick::Row()> source) { m_source = std::move(source); }
    // The mode and the opener's receiver. The bar is shown when both a mode other than "Menu" and a receiver
    // are given, hidden otherwise.
    void setMode(const QString &mode, pick::Receiver receiver);
    QString mode() const { return m_mode; }
    bool picking() const { return static_cast<bool>(m_receiver); }

    // "ВЫБРАТЬ": hands the current row over. True and picked() when the opener took it; nothing happens
    // when not picking or when there is no row.
    bool choose();

signals:
    void picked();

private:
    QPushButton *m_button;
    QString m_mode = pick::Menu;
    pick::Receiver m_receiver;
    std::function<pick::Row()> m_source;
};
