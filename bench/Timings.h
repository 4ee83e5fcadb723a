#pragma once

#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <vector>

// A piece of work timed over many runs: min, median and p99 in milliseconds.
struct Stats {
    double min, median, p99;
};

inline Stats Measure(int runs, const std::function<void()>& work)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * static_cast<double>(ms.size() - 1) + 0.5))]; };
    return {ms.front(), at(0.5), at(0.99)};
}
