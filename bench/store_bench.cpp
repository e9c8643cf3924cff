// Figures of the local store: opening a log with 10,000 live keys and 100,000
// obsolete frames, before and after compaction (time and peak memory, each
// measured in a fresh process), the compaction itself, and the latency of
// appending a 1 KB value. Prints medians of several runs.
#include "bench_table.h"
#include "core/storage/app_storage.h"
#include "core/storage/store_file.h"
#include "core/storage/value_codec.h"
#include "support/await.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace velora;

namespace {

constexpr int kLiveKeys = 10000;
// Spread at random over the 10,000 keys, so a key gets about ten stale frames on average before
// its live one.
constexpr int kObsoleteFrames = 100000;
constexpr int kRuns = 5;

// Reads the kernel's high-water mark of resident memory, which does not fall when memory is freed.
// A phase therefore needs its own process, or it would report an earlier phase's peak. Returns -1
// when the figure cannot be read.
qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Pads the number to five digits, so 42 gives key-00042 and all keys in the range have the same
// length.
QString keyOf(int i)
{
    return QStringLiteral("live-tv.favourites.key-%1").arg(i, 5, 10, QLatin1Char('0'));
}

// Writes encoded frames straight to the log file instead of going through the store, so the stale
// frames stay in it. The order matters: the last loop writes each key once more, after all its
// stale frames.
void buildLog(const QString &dir)
{
    QFile log(QDir(dir).filePath(QStringLiteral("velora-player") + QLatin1String(StoreFile::kLogExtension)));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the benchmark log");
    // The fixed seed gives the same sequence of keys on every run, keeping logs comparable.
    QRandomGenerator random(42);
    QByteArray buffer;
    const QString filler(180, QLatin1Char('o'));
    for (int i = 0; i < kObsoleteFrames; ++i) {
        buffer += codec::encodeFrame(keyOf(int(random.bounded(kLiveKeys))), Value(filler + QString::number(i)));
        // Flushes at about 1 MiB to bound memory; what is left over goes out with the live frames
        // in the final write.
        if (buffer.size() > (1 << 20)) {
            log.write(buffer);
            buffer.clear();
        }
    }
    const QString live(180, QLatin1Char('l'));
    for (int i = 0; i < kLiveKeys; ++i)
        buffer += codec::encodeFrame(keyOf(i), Value(QStringList{live, QString::number(i)}));
    log.write(buffer);
}

// Sorts its own copy and needs at least one value. Five runs give index 2, the true middle; an
// even count gives the upper of the two middle values.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One measurement in this process; prints "<ms> <peak KiB>".
int runPhase(const QString &phase, const QString &dir)
{
    if (phase == QLatin1String("open")) {
        AppStorage storage(dir);
        QElapsedTimer timer;
        timer.start();
        test::await(storage.initialize());
        const double ms = timer.nsecsElapsed() / 1e6;
        // This key's frame is the last in the log, so finding it shows that loading reached the
        // end.
        if (!storage.contains(keyOf(kLiveKeys - 1)))
            qFatal("the store lost a key");
        std::printf("%.3f %lld\n", ms, peakResidentKiB());
        return 0;
    }
    if (phase == QLatin1String("compact")) {
        StoreFile file(dir, QStringLiteral("velora-player"));
        // Opening stays outside the timed span, though its memory still counts towards the printed
        // peak.
        file.open();
        QElapsedTimer timer;
        timer.start();
        file.compact();
        std::printf("%.3f %lld\n", timer.nsecsElapsed() / 1e6, peakResidentKiB());
        return 0;
    }
    // An unknown phase gives a non-zero exit code, which the parent treats as fatal.
    return 2;
}

// Runs this same program again once per measurement and parses the line it prints. Times are
// reduced to their median, but memory to the highest peak of the runs.
std::pair<double, qint64> measureInChild(const QString &phase, const QString &dir)
{
    std::vector<double> times;
    qint64 peak = 0;
    for (int run = 0; run < kRuns; ++run) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--phase"), phase, dir});
        if (!child.waitForFinished(120000) || child.exitCode() != 0)
            qFatal("benchmark phase %s failed: %s", qPrintable(phase), child.readAllStandardError().constData());
        const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
        times.push_back(parts.value(0).toDouble());
        peak = std::max(peak, parts.value(1).toLongLong());
    }
    return {median(times), peak};
}

// Cycles 500 writes over 50 keys, so each key is written ten times and most writes replace an
// earlier value.
void measureAppends(const QString &dir)
{
    AppStorage storage(dir);
    test::await(storage.initialize());
    const QString value(1024, QLatin1Char('v'));
    std::vector<double> latencies;
    for (int i = 0; i < 500; ++i) {
        QElapsedTimer timer;
        timer.start();
        // Awaiting each write before starting the next measures the latency of a single write, not
        // the throughput of a queue.
        test::await(storage.write(QStringLiteral("append-%1").arg(i % 50), Value(value)));
        latencies.push_back(timer.nsecsElapsed() / 1e3);
    }
    // With 500 samples the median is index 250 and p95 is index 475.
    std::sort(latencies.begin(), latencies.end());
    std::printf("append 1 KB value: median %.1f us, p95 %.1f us (500 awaited writes, compactions included)\n",
                latencies[latencies.size() / 2], latencies[latencies.size() * 95 / 100]);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Must come before the log is built: a child only measures the folder it is given and never
    // starts children of its own.
    if (args.size() == 4 && args[1] == QLatin1String("--phase"))
        return runPhase(args[2], args[3]);

    QTemporaryDir dir;
    buildLog(dir.path());
    const qint64 size = QFile(QDir(dir.path()).filePath(QStringLiteral("velora-player.vlog"))).size();
    std::printf("log: %d live keys, %d obsolete frames, %.1f MB\n", kLiveKeys, kObsoleteFrames, size / 1e6);

    const auto before = measureInChild(QStringLiteral("open"), dir.path());
    std::printf("open before compaction: median %.1f ms, peak resident %.1f MB\n", before.first, before.second / 1024.0);

    // Each compaction run starts from a fresh copy of the uncompacted log.
    std::vector<double> compactTimes;
    for (int run = 0; run < kRuns; ++run) {
        QTemporaryDir copy;
        QFile::copy(QDir(dir.path()).filePath(QStringLiteral("velora-player.vlog")),
                    QDir(copy.path()).filePath(QStringLiteral("velora-player.vlog")));
        compactTimes.push_back(measureInChild(QStringLiteral("compact"), copy.path()).first);
    }
    std::printf("compaction: median %.1f ms\n", median(compactTimes));

    StoreFile file(dir.path(), QStringLiteral("velora-player"));
    file.open();
    file.compact();
    // Closed before the children below open the same folder.
    file.close();
    const qint64 compacted = QFile(QDir(dir.path()).filePath(QStringLiteral("velora-player.vlog"))).size();
    const auto after = measureInChild(QStringLiteral("open"), dir.path());
    std::printf("open after compaction (%.1f MB): median %.1f ms, peak resident %.1f MB (budget 50 ms)\n",
                compacted / 1e6, after.first, after.second / 1024.0);

    velora::bench::tableRow("store open after compaction", after.first, "ms", 50);
    QTemporaryDir appendDir;
    measureAppends(appendDir.path());
    // Only the open time after compaction decides the exit code; the other figures are just
    // reported. A median of exactly 50 ms fails.
    return after.first < 50 ? 0 : 1;
}
