#pragma once
#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

// Timing of the benchmarks: min and median in ms of repeated runs after a warm-up.
namespace timing {

struct Figures {
    double min = 0, median = 0;
};

inline double timed(const std::function<void()> &work)
{
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

inline Figures figures(std::vector<double> &ms)
{
    std::sort(ms.begin(), ms.end());
    return Figures{ms.front(), ms[ms.size() / 2]};
}

inline Figures measure(const std::function<void()> &work, int runs)
{
    work(); // warm-up
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i)
        ms.push_back(timed(work));
    return figures(ms);
}

// The two in turn, so that a drift of the machine (cache, other load) favours neither. `prepare` runs before each
// measured call of either and is not timed.
inline std::pair<Figures, Figures> measurePair(const std::function<void()> &a, const std::function<void()> &b,
                                               int runs, const std::function<void()> &prepare = {})
{
    const auto one = [&](const std::function<void()> &work) {
        if (prepare)
            prepare();
        return timed(work);
    };
    one(a); // warm-up
    one(b);
    std::vector<double> msA, msB;
    for (int i = 0; i < runs; ++i) {
        msA.push_back(one(a));
        msB.push_back(one(b));
    }
    return {figures(msA), figures(msB)};
}

} // namespace timing

#include <QByteArray>
#include <QFile>

namespace timing {

// A figure of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when not found.
inline long procStatusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray k = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(k))
            return line.mid(k.size()).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace timing
