#pragma once
#include "reportwindows/reportwindow.h"

#include <QDialog>
#include <QVector>

class QDateEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

// "Итоговый отчёт": seventeen figures of a period, each a count and a money total: orders, goods lines and
// services by the order date, cash operations by their own date.
class TOtchItog : public QDialog {
    Q_OBJECT
public:
    explicit TOtchItog(QWidget *parent = nullptr);
    static int Execute(QWidget *parent);

    static const QStringList &Labels(); // the seventeen row labels
    struct Figure {
        qint64 count = 0;
        QVariant sum; // null when no row counts
    };
    // The seventeen figures in one query (conditional counts and sums over three grouped tables). Throws DbError.
    static QVector<Figure> Compute(const reportwindows::Period &period);
    // The single query of Compute and its parameters (for the benchmark).
    static QString ComputeSQL();
    static QVariantMap ComputeParams(const reportwindows::Period &period);

    QDateEdit *periodFrom, *periodTo; // "Период отчёта: c" / "по"
    QPushButton *findButton;          // "Сформировать"
    QToolButton *exportButton;        // "Вывод отчёта"
    QPushButton *pdfButton;           // "PDF": the same sheet made PDF
    QTableWidget *figuresGrid;        // "Название", "Количество", "Сумма"

    void resetFilters();
    // "Сформировать": every figure cleared first, then the new ones; an error leaves them empty with the message
    // "Ошибка при формировании отчёта!". False then, or for a reversed period.
    bool find();
    void exportReport();
    void exportPdf();
    // A cell's text (row 1..17 as on the sheet, column 0 label, 1 count, 2 sum).
    QString cell(int row, int column) const;

private:
    static reports::ExportLayout exportLayout();
    reports::RowSource exportRows() const; // the figures as on the sheet, row by row
};
