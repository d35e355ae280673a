#pragma once
#include <QChartView>

class DataSet;

// The ranking of a popularity report as horizontal bars: the first rows of the report (it is sorted by count),
// the best one on top.
class PopularityChart : public QChartView {
    Q_OBJECT
public:
    static constexpr int TopRows = 20;
    explicit PopularityChart(const QString &accessibleName, QWidget *parent = nullptr);
    // Draws the first TopRows rows of ds (in its query order): the bar label from labelField, the length from
    // valueField.
    void showRanking(const DataSet &ds, const QString &labelField, const QString &valueField);
    // What is drawn, top bar first (for tests and screen readers).
    QStringList labels() const { return m_labels; }
    QList<double> values() const { return m_values; }

private:
    QStringList m_labels;
    QList<double> m_values;
};
