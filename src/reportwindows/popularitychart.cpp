/*
 * Draws a report's top rows as a single horizontal bar series. showRanking copies the first
 * TopRows labels and values into m_labels and m_values in report order. It then rebuilds the chart
 * from them: the old series and axes are removed, and one bar set is added with a category axis on
 * the left and a value axis at the bottom.
 */
#include "reportwindows/popularitychart.h"

#include "data/dataset.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QHorizontalBarSeries>
#include <QValueAxis>

PopularityChart::PopularityChart(const QString &accessibleName, QWidget *parent) : QChartView(parent)
{
    setAccessibleName(accessibleName);
    setRenderHint(QPainter::Antialiasing);
    setMinimumWidth(360);
    auto *c = new QChart;
    c->legend()->hide();
    c->setMargins(QMargins(4, 4, 4, 4));
    setChart(c);
}

void PopularityChart::showRanking(const DataSet &ds, const QString &labelField, const QString &valueField)
{
    m_labels.clear();
    m_values.clear();
    const int label = ds.fieldIndex(labelField), value = ds.fieldIndex(valueField);
    // A field that is not found gives index -1; its labels become empty and its values 0, but the
    // rows are still drawn.
    for (int r = 0; r < ds.rowCount() && r < TopRows; ++r) {
        QString text = label < 0 ? QString() : ds.physValue(r, label).toString();
        // Long labels are cut to 30 characters: a 35-character name keeps its first 29 characters
        // and gets an ellipsis.
        if (text.size() > 30)
            text = text.left(29) + QChar(0x2026);
        // Equal labels would share one bar: the rank keeps them apart.
        m_labels << QStringLiteral("%1. %2").arg(r + 1).arg(text);
        m_values << (value < 0 ? 0.0 : ds.physValue(r, value).toDouble());
    }
    QChart *c = chart();
    // Clearing first keeps repeated calls from stacking series and axes on the chart.
    c->removeAllSeries();
    for (QAbstractAxis *a : c->axes())
        c->removeAxis(a);
    auto *set = new QBarSet(QString());
    set->setColor(QColor(0x3b, 0x7d, 0xc4));
    QStringList categories;
    double top = 0;
    // Categories run bottom-up: the first of the ranking goes last to stand on top.
    for (int i = int(m_labels.size()) - 1; i >= 0; --i) {
        categories << m_labels[i];
        *set << m_values[i];
        top = std::max(top, m_values[i]);
    }
    auto *series = new QHorizontalBarSeries;
    series->append(set);
    series->setBarWidth(0.7);
    c->addSeries(series);
    auto *names = new QBarCategoryAxis;
    names->append(categories);
    auto *counts = new QValueAxis;
    // Whole numbers on the axis: one tick per unit for small counts, round steps beyond.
    counts->setRange(0, top > 0 ? top : 1);
    counts->setLabelFormat(QStringLiteral("%d"));
    // For example, a top value of 4 gives the range 0 to 4 with five ticks, one per unit; a top of
    // 0 gives the range 0 to 1 with two ticks.
    if (top <= 10)
        counts->setTickCount(int(top > 0 ? top : 1) + 1);
    else
        counts->applyNiceNumbers();
    c->addAxis(names, Qt::AlignLeft);
    c->addAxis(counts, Qt::AlignBottom);
    series->attachAxis(names);
    series->attachAxis(counts);
}
