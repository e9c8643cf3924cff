#pragma once

// What the benchmarks share: medians, the thread's CPU time, the process's memory
// figures and the demo provider started on a free port.
#include "bench_table.h"
#include "demo_catalogue.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace velora::bench {

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// On a machine shared with other work, the thread's CPU time shows what the code costs.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

constexpr int kRuns = 9;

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

// The benchmark catalogue (50,000 channels, 100,000 movies, 20,000 series), or the
// sizes given as --channels N, --movies N, --series N.
inline demo::CatalogueSize catalogueSizeFrom(const QStringList &args)
{
    demo::CatalogueSize size{50000, 100000, 20000, 7};
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--channels"))
            size.channels = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--movies"))
            size.movies = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--series"))
            size.series = args[i + 1].toInt();
    }
    return size;
}

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), or -1.
inline qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Starts the demo provider program with a catalogue of size; its address.
inline QString startDemoProvider(QProcess &server, const QString &program, const demo::CatalogueSize &size)
{
    // It draws its pictures without a display: a bench run headless (without Xvfb)
    // must not hand it the window system's platform.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    server.setProcessEnvironment(environment);
    server.start(program, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--channels"),
                           QString::number(size.channels), QStringLiteral("--movies"), QString::number(size.movies),
                           QStringLiteral("--series"), QString::number(size.series)});
    // Its first start makes the demo streams with ffmpeg, which takes a few minutes.
    if (!server.waitForReadyRead(600000))
        qFatal("the demo provider did not start");
    const QByteArray banner = server.readAllStandardOutput();
    const qsizetype at = banner.indexOf("http://");
    return QString::fromLatin1(banner.mid(at, banner.indexOf(' ', at) - at));
}

} // namespace velora::bench
