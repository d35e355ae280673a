#pragma once
#include "data/orderchanges.h"
#include "data/ordersave.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// The order editor's rules without a window: the order being edited, what the footer shows, the status and the
// period for all goods lines, the payments' order, the checks and the questions before saving, and the save in one
// unit. Everything it says to the operator, asks, or needs from the cash window goes through an Operator that the
// window implements (TZakaz through Messages and TOplata); tests drive it with a recording one.
class OrderEditor {
public:
    // What the operator has typed and chosen in the window, read when the order is saved.
    struct Form {
        QString number;            // "№ заказа"
        QDate date;                // "Дата"
        QTime time;                // "Время"
        int operation = 2;         // "Общая операция" 1..4
        bool archived = false;     // "Архив"
        QDateTime periodFrom;      // "Общие сроки аренды", composed from its date and time fields
        QDateTime periodTo;
        QString total;             // "Общая сумма:"
        QString toPay;             // "Нужно оплатить:"
        int depositState = 0;      // money deposit: 0 none, 1 "Взят", 2 "Отдан"
        QString deposit;           // "Сумма залога"
        int itemDepositState = 0;  // item deposit: 0 none, 1 "Взят", 2 "Отдан"
        QString itemDeposit;       // "Вещевой залог"
        QString itemDepositNote;
    };

    // The cash operations a question before saving may lead to.
    enum class CashStep { Payment, DepositReceived, DepositReturned };

    // The one at the window.
    class Operator {
    public:
        virtual ~Operator() = default;
        // A yes/no question with the caption "Внимание"; true for yes.
        virtual bool ask(const QString &question) = 0;
        // Why something is refused.
        virtual void warn(const QString &text) = 0;
        // A database failure.
        virtual void error(const QString &text) = 0;
        // A notice after a successful save.
        virtual void inform(const QString &text) = 0;
        // The cash window for the step, on the order's cash entries; true when the operator accepted an entry.
        virtual bool bookCash(CashStep step) = 0;
        // Fields changed here and on another workstation since the order was opened: the operator keeps mine or
        // theirs per field (sets keepMine); false gives the save up. Unless the window asks, nothing is decided
        // for the operator: the save is given up.
        virtual bool resolveConflicts(QVector<orderchanges::Difference> &differences)
        {
            Q_UNUSED(differences);
            return false;
        }
    };

    // What the footer and the header period show for the order as it is now.
    struct Footer {
        QDateTime periodStart;  // the earliest line start and the latest line end, with now inside
        QDateTime periodEnd;
        QString total;          // "Общая сумма:", "0" when the total is 0 or less
        QString toPay;          // "Нужно оплатить:"
        QString depositCaption; // the deposit advice
    };

    // What an order-wide change did.
    enum class Change {
        Nothing,  // the order has no goods lines: nothing asked, nothing changed
        Refused,  // refused with a warning
        Declined, // the operator answered no
        Done
    };

    // The texts the editor says.
    static const QString AllStatusQuestion;
    static const QString PaymentQuestion;
    static const QString DepositReceivedQuestion;
    static const QString DepositReturnedQuestion;
    static const QString NoClientText;
    static const QString NoGoodsText;
    static const QString InvalidInputText;
    static const QString PeriodReversedText;
    static const QString NoRoomText;
    static const QString ChooseClientFirstText;
    static const QString ChooseClientText;

    explicit OrderEditor(Operator &op) : m_op(op) {}

    // A new order (takes a number from ZAKAZ_ID) or a loaded one. openNew throws DbError.
    void openNew();
    void open(const ordersave::EditedOrder &loaded);

    // The order being edited: KLNT is the client, order.goods/services/cash the entries.
    ordersave::EditedOrder order;
    // A new order, not loaded from the database.
    bool INS = true;

    bool saved() const { return m_saved; }
    int savedKey() const { return m_savedKey; }

    // ---- client and entries ----
    void setClient(int kod, const ordersave::Client &client);
    enum class Entries { Goods, Services, Payments };
    // Whether a new entry may be added now; refused with a warning when no client is chosen or the list is full.
    bool mayAdd(Entries kind);
    // The goods line at index (-1: a new line at the end) as the line dialog returned it, with its item's texts.
    void putGoodsLine(int index, const rental::TTovar &line, const QString &name, const QString &barcode);
    // The service line at index (-1: a new line at the end) with the service's name.
    void putServiceLine(int index, const rental::TUslug &line, const QString &name);
    void removeEntry(Entries kind, int index);

    // ---- scanning ----
    // What a scanned code did to the goods lines; `text` is for the status line either way (a refusal is shown
    // with a sound, never a box that would catch the next scan).
    struct Scan {
        bool taken = false;
        int line = -1; // the goods line added or raised
        QString text;
    };
    // The item with this STRIHKOD: its line in the state a new line takes (the general operation, a hire on a
    // returning order) gets one unit more, else a new line of one unit over [from, to) at the client's discount,
    // priced as a line added by hand. Bounded by the units free over the line's period beside other orders and
    // this order's other lines. A database failure is a refusal with its text.
    Scan scanGoods(const QString &code, int generalOperation, const QDateTime &from, const QDateTime &to);

    // ---- totals ----
    Footer footer() const;
    // The client's accumulated discount follows what they have paid: written now, shown when the client is read
    // again. A failure is shown as an error.
    void refreshClientDiscount();

    // ---- order-wide operations on the goods lines ----
    // Asks AllStatusQuestion; on yes every line takes the state (1..4) and is priced again.
    Change changeAllStatus(int tip);
    // Every line takes the period and is priced again; a period that ends before it starts is refused.
    Change applyPeriodToAll(const QDateTime &from, const QDateTime &to);

    // ---- payments' order ----
    // The payments as first shown: by date, newest first.
    void resetPaymentsSort();
    // A click on a column: that column, the direction turned over; the column is kept while the program runs.
    void sortPayments(int column);
    // Sorts the cash entries by the remembered column and direction.
    void sortCash();

    // ---- saving ----
    // The checks (right, client, goods, typed numbers), the payment and deposit questions, the header from the form,
    // then the save in one unit. True when the order was saved.
    bool save(Form form);

private:
    struct Typed;
    bool knowItem(int kodTov);
    Scan raiseScanned(int index, const QString &name);
    Scan addScanned(const rental::TTovar &line, const QString &name, const QString &barcode);
    // The units free over the line's period for the line at index (-1: a new line), besides the order's others.
    int freeFor(const rental::TTovar &line, int index);
    void reprice(rental::TTovar &line);
    bool readTyped(const Form &form, Typed &t) const;
    void askPrompts(Form &form);
    bool book(CashStep step, Form &form);
    void fillHeader(const Form &form, const Typed &t);
    bool store();

    Operator &m_op;
    bool m_saved = false;
    int m_savedKey = 0;
    bool m_depositBooked = false; // the deposit question's entry was accepted: not asked again
    int m_storedDeposit = 0;      // ZALDENSOST as stored when the order was loaded
    int m_sortFlags[5] = {1, 0, 0, 0, 0};
};

// "Статья" of a cash entry of the order: its kind (TIP 0..2).
QString cashKindName(int tip);
