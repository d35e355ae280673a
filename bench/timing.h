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

// The works in turn, so that a drift of the machine (cache, other load) favours none. `prepare` runs before each
// measured call with the index of the work it prepares and is not timed.
inline std::vector<Figures> measureInTurn(const std::vector<std::function<void()>> &works, int runs,
                                          const std::function<void(size_t)> &prepare = {})
{
    const auto one = [&](size_t i) {
        if (prepare)
            prepare(i);
        return timed(works[i]);
    };
    for (size_t i = 0; i < works.size(); ++i) // warm-up
        one(i);
    std::vector<std::vector<double>> ms(works.size());
    for (int run = 0; run < runs; ++run)
        for (size_t i = 0; i < works.size(); ++i)
            ms[i].push_back(one(i));
    std::vector<Figures> out;
    for (std::vector<double> &m : ms)
        out.push_back(figures(m));
    return out;
}

// The two in turn (measureInTurn); `prepare` runs before each measured call of either.
inline std::pair<Figures, Figures> measurePair(const std::function<void()> &a, const std::function<void()> &b,
                                               int runs, const std::function<void()> &prepare = {})
{
    const std::vector<Figures> f =
        measureInTurn({a, b}, runs, prepare ? std::function<void(size_t)>([&](size_t) { prepare(); }) : nullptr);
    return {f[0], f[1]};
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
