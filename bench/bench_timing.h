#pragma once

// Timing for the benchmarks: medians of several runs, in wall time and in the
// thread's CPU time (on a busy machine the second shows what the code costs).
#include <QElapsedTimer>

#include <algorithm>
#include <ctime>
#include <vector>

namespace velora::bench {

constexpr int kRuns = 9;

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct Figure
{
    double wallMs;
    double cpuMs;
};

// Medians of fn over kRuns runs; before runs ahead of each run, untimed.
template<typename Before, typename Fn>
Figure medianMs(Before &&before, Fn &&fn)
{
    std::vector<double> wall, cpu;
    for (int run = 0; run < kRuns; ++run) {
        before();
        QElapsedTimer timer;
        const double cpuStart = threadCpuMs();
        timer.start();
        fn();
        wall.push_back(timer.nsecsElapsed() / 1e6);
        cpu.push_back(threadCpuMs() - cpuStart);
    }
    return {median(wall), median(cpu)};
}

template<typename Fn>
Figure medianMs(Fn &&fn)
{
    return medianMs([] {}, fn);
}

} // namespace velora::bench
