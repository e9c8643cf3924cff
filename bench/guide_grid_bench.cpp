// The programme guide grid of live TV on 5,000 channels over 4 days (a day of
// archive back, three days ahead), drawn in a real window (Xvfb): scrolled from
// the first channel to the last and back, then from the first day to the last
// and back, at 600 pixels a frame, while the rows that come into view load from
// a guide source that answers after a short wait with each channel's whole
// guide (programmes of 15 to 90 minutes, built off the UI thread as a provider's
// parsed answer is). Measures the longest stall of the UI thread's event loop
// (wall time) and the most UI-thread CPU time in one stall, with the grid's own
// figures and resident memory.
//
// Where a stall's wall time goes: the UI thread's CPU time, its wait for a CPU
// (the kernel's run-queue time, /proc/thread-self/schedstat: other programs on a
// shared machine), its wait in the scene graph's sync for the render thread to
// finish drawing the previous frame (Mesa's software OpenGL under Xvfb draws on
// the CPU), the sync itself (the scene graph taking the grid's changes), and the
// rest (the UI thread blocked on something else). The busiest stalls are listed
// with what the grid did in them (answers that landed, window refreshes, cells
// rebound and added) and the events of the UI thread that took their CPU time.
//
// Exits non-zero when one stall holds 16 ms or more of what the program controls
// on the UI thread (its CPU, the sync and any other blocking: the wall time less
// the waits for a CPU and for the previous frame's drawing), of UI-thread CPU, when
// more than 4 requests ran at once, or when the peak resident memory reaches the
// whole application's budget (400 MB). The raw wall-clock stall is printed on its own
// line too, not judged: it holds the software renderer's time.
#include "bench_support.h"
#include "features/guide/guide_grid_state.h"
#include "features/live/live_channel_list_model.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/syscall.h>

using namespace velora;
using namespace velora::bench;

namespace {

constexpr double kStallBudgetMs = 16.0;
constexpr double kResidentBudgetMb = 400.0;

// One clock for both threads.
QElapsedTimer clockSinceStart;
qint64 nowNs()
{
    return clockSinceStart.nsecsElapsed();
}

// The scheduler's figures of the thread that opened it: nanoseconds on a CPU and
// waiting on the run queue for one (zero where the kernel does not keep them).
class SchedStat
{
public:
    SchedStat() : _fd(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
    ~SchedStat()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    qint64 waitNs() const
    {
        char text[128];
        const ssize_t read = _fd >= 0 ? ::pread(_fd, text, sizeof text - 1, 0) : -1;
        if (read <= 0)
            return 0;
        text[read] = 0;
        unsigned long long run = 0, wait = 0;
        return std::sscanf(text, "%llu %llu", &run, &wait) == 2 ? qint64(wait) : 0;
    }

private:
    int _fd;
};

// Time spans of the scene graph, in nowNs() time.
struct Span
{
    qint64 from = 0;
    qint64 to = 0;
};

qint64 overlapNs(const std::vector<Span> &spans, qint64 from, qint64 to)
{
    qint64 total = 0;
    for (const Span &span : spans)
        total += std::max<qint64>(0, std::min(span.to, to) - std::max(span.from, from));
    return total;
}

// A stall of the UI thread with what its wall time was spent on.
struct Stall
{
    qint64 from = 0;
    qint64 to = 0;
    double cpuMs = 0;
    double runQueueMs = 0;
    double waitFrameMs = 0; // for the render thread to finish the previous frame
    double syncMs = 0;      // the scene graph's sync, the UI thread blocked
    double at = 0;          // where the pass had got to (pixels)
    // What happened in it: answers that landed, refreshes of the window, cells rebound or added.
    int answers = 0;
    int windows = 0;
    int rebinds = 0;
    int added = 0;
    double wallMs() const { return (to - from) / 1e6; }
    // What the program controls: the wall time less the waits for a CPU and for the
    // drawing (the UI thread sleeps through those; polishing before the wait is CPU time).
    double ownMs() const { return std::max(cpuMs, wallMs() - runQueueMs - waitFrameMs); }
    double otherMs() const { return std::max(0.0, wallMs() - cpuMs - runQueueMs - waitFrameMs - syncMs); }
};
// The UI thread's CPU time per top-level event (what ran it: the event's type and the
// receiver's class), kept for the events of half a millisecond or more, so a stall can
// be taken apart into the events that made it.
struct EventCost
{
    qint64 at = 0; // when it began, nowNs()
    double cpuMs = 0;
    int type = 0;
    const char *receiver = "";
};

class TimedApplication : public QGuiApplication
{
public:
    using QGuiApplication::QGuiApplication;
    bool timing = false;
    std::vector<EventCost> costs;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!timing || _depth > 0 || QThread::currentThread() != thread())
            return QGuiApplication::notify(receiver, event);
        ++_depth;
        const qint64 at = nowNs();
        const double cpuBefore = threadCpuMs();
        const int type = event->type(); // the event may be gone after delivery
        const char *name = receiver->metaObject()->className();
        const bool done = QGuiApplication::notify(receiver, event);
        const double cpu = threadCpuMs() - cpuBefore;
        --_depth;
        if (cpu >= 0.5)
            costs.push_back({at, cpu, type, name});
        return done;
    }

private:
    int _depth = 0;
};

constexpr int kChannels = 5000;
constexpr double kStepPx = 600;

// Each channel's guide from a day back to three days on, after a network-like wait.
class SyntheticGuideSource : public GuideSource
{
public:
    explicit SyntheticGuideSource(qint64 nowMs) : _nowMs(nowMs) {}
    int requests = 0;
    int cancelled = 0;
    int answered = 0; // guides handed back whole

    void cancel(const QString &channelId) override { _cancelled.insert(channelId); }

    QCoro::Task<QList<EpgProgramme>> channelGuide(Channel channel) override
    {
        ++requests;
        const qint64 now = _nowMs;
        _cancelled.remove(channel.id);
        // The wait ends early when the grid gives the request up, as an aborted reply does.
        for (int waited = 0; waited < 20 + channel.id.toInt() % 40; waited += 5) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            if (_cancelled.remove(channel.id)) {
                ++cancelled;
                co_return QList<EpgProgramme>();
            }
        }
        QFuture<QList<EpgProgramme>> making = QtConcurrent::run([channel, now] {
            static const qint64 lengths[] = {15, 30, 60, 90};
            const qint64 minute = 60 * 1000;
            const qint64 length = lengths[channel.id.toInt() % 4] * minute;
            QList<EpgProgramme> guide;
            qint64 t = (now / (30 * minute)) * (30 * minute) - 26 * 60 * minute;
            for (int n = 0; t < now + 4 * 24 * 60 * minute; ++n, t += length) {
                EpgProgramme p;
                p.id = channel.id + QLatin1Char('-') + QString::number(n);
                p.title = QStringLiteral("Programme %1 of %2").arg(n).arg(channel.name);
                p.description = QStringLiteral("A programme of the guide benchmark.");
                p.start = QDateTime::fromMSecsSinceEpoch(t);
                p.end = QDateTime::fromMSecsSinceEpoch(t + length);
                guide.append(std::move(p));
            }
            return guide;
        });
        QList<EpgProgramme> guide = co_await making;
        ++answered;
        co_return guide;
    }

private:
    qint64 _nowMs;
    QSet<QString> _cancelled;
};

constexpr char kWindow[] = "import QtQuick\n"
                           "import QtQuick.Window\n"
                           "import Velora\n"
                           "Window {\n"
                           "  width: 1440; height: 900; visible: true; color: \"#07080B\"\n"
                           "  GuideGrid { objectName: \"grid\"; anchors.fill: parent; guide: guideState; channels: channelModel }\n"
                           "}\n";

} // namespace

int main(int argc, char *argv[])
{
    TimedApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();

    QList<Channel> list;
    list.reserve(kChannels);
    for (int i = 0; i < kChannels; ++i) {
        Channel channel;
        channel.id = QString::number(1001 + i);
        channel.name = QStringLiteral("Channel %1").arg(i + 1);
        channel.tvArchive = true;
        channel.tvArchiveDuration = 1;
        list.append(channel);
    }
    const SharedList<Channel> channels = sharedChannels(std::move(list));
    IndexList positions;
    for (int i = 0; i < kChannels; ++i)
        positions.append(i);

    auto source = std::make_shared<SyntheticGuideSource>(now);
    GuideGridState guide;
    guide.setSource(source);
    LiveChannelListModel model;
    QObject::connect(&model, &QAbstractItemModel::modelReset, &guide,
                     [&] { guide.setChannels(model.source(), model.positions()); });
    model.reset(channels, positions);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(QStringLiteral("guideState"), &guide);
    engine.rootContext()->setContextProperty(QStringLiteral("channelModel"), &model);
    QQmlComponent component(&engine);
    component.setData(kWindow, QUrl(QStringLiteral("qrc:/guide_grid_bench.qml")));
    QObject *root = component.create();
    auto *window = qobject_cast<QQuickWindow *>(root);
    if (!window)
        qFatal("the grid did not load: %s", qPrintable(component.errorString()));
    guide.setShown(true);
    auto *grid = window->findChild<QQuickItem *>(QStringLiteral("grid"));
    auto *flick = grid ? grid->property("flickable").value<QQuickItem *>() : nullptr;
    if (!flick)
        qFatal("no grid in the window");

    // The scene graph's spans: the UI thread from asking for a sync until it is done
    // (waiting for the previous frame, then the sync), the render thread drawing a frame.
    std::mutex spansLock;
    std::vector<Span> waitFrameSpans, syncSpans, renderSpans;
    std::atomic<qint64> syncAsked{0}, syncBegan{0}, renderBegan{0};
    clockSinceStart.start();
    QObject::connect(window, &QQuickWindow::afterAnimating, window, [&] { syncAsked = nowNs(); }, Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, [&] { syncBegan = nowNs(); }, Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::afterSynchronizing, window, [&] {
        const qint64 now = nowNs();
        const std::lock_guard lock(spansLock);
        // Asked before the sync began: the UI thread waited for the render thread meanwhile.
        if (syncAsked && syncAsked < syncBegan)
            waitFrameSpans.push_back({syncAsked, syncBegan});
        syncSpans.push_back({syncBegan, now});
    }, Qt::DirectConnection);
    QString glRenderer = QStringLiteral("not OpenGL");
    QObject::connect(window, &QQuickWindow::beforeRendering, window, [&] {
        renderBegan = nowNs();
        static bool named = false;
        if (!named) {
            named = true;
            if (QOpenGLContext *context = QOpenGLContext::currentContext()) {
                const std::lock_guard lock(spansLock);
                glRenderer = QString::fromLatin1(reinterpret_cast<const char *>(context->functions()->glGetString(GL_RENDERER)));
            }
        }
    }, Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        const qint64 now = nowNs();
        const std::lock_guard lock(spansLock);
        renderSpans.push_back({renderBegan, now});
    }, Qt::DirectConnection);

    // What the grid did between two ticks of the probe.
    int answersSinceTick = 0, windowsSinceTick = 0, rebindsSinceTick = 0, addedSinceTick = 0;
    QObject::connect(&guide, &GuideGridState::windowChanged, [&] { ++windowsSinceTick; });
    QObject::connect(guide.cells(), &QAbstractItemModel::dataChanged, [&] { ++rebindsSinceTick; });
    QObject::connect(guide.cells(), &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex &, int first, int last) { addedSinceTick += last - first + 1; });

    // The probe: the gaps between ticks of a 1 ms timer.
    qint64 longestStallNs = 0;
    double busiestGapMs = 0;
    double cpuAtTick = 0;
    // Where the pass had got to at its busiest stall (pixels), for finding where time goes.
    double passAt = 0;
    double busiestAt = 0;
    bool measuring = false;
    int overBudget = 0;
    int ticks = 0;
    const SchedStat sched; // opened on the UI thread: its figures
    qint64 tickAt = 0;
    qint64 runQueueAtTick = 0;
    std::vector<Stall> stalls; // the gaps of a frame or more
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double cpuNow = threadCpuMs();
        const qint64 now = nowNs();
        const qint64 runQueueNow = sched.waitNs();
        if (measuring) {
            if (now - tickAt >= qint64(kStallBudgetMs * 1e6)) {
                Stall stall{tickAt, now, cpuNow - cpuAtTick, (runQueueNow - runQueueAtTick) / 1e6};
                stall.at = passAt;
                stall.answers = source->answered - answersSinceTick;
                stall.windows = windowsSinceTick;
                stall.rebinds = rebindsSinceTick;
                stall.added = addedSinceTick;
                stalls.push_back(stall);
            }
        }
        answersSinceTick = source->answered;
        windowsSinceTick = rebindsSinceTick = addedSinceTick = 0;
        tickAt = now;
        runQueueAtTick = runQueueNow;
        if (measuring) {
            longestStallNs = std::max(longestStallNs, sinceTick.nsecsElapsed());
            if (cpuNow - cpuAtTick > busiestGapMs)
                busiestAt = passAt;
            busiestGapMs = std::max(busiestGapMs, cpuNow - cpuAtTick);
            overBudget += cpuNow - cpuAtTick >= kStallBudgetMs ? 1 : 0;
            ++ticks;
        }
        cpuAtTick = cpuNow;
        sinceTick.restart();
    });
    qint64 longestFrameNs = 0;
    int frames = 0;
    QElapsedTimer sinceFrame;
    QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
        if (measuring && sinceFrame.isValid())
            longestFrameNs = std::max(longestFrameNs, sinceFrame.nsecsElapsed());
        sinceFrame.restart();
        ++frames;
    });

    // Settle: the first rows load and draw.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // One pass: a property of the grid from one end to the other, a step each frame.
    const auto pass = [&](const char *property, double from, double to) {
        QElapsedTimer timer;
        timer.start();
        double at = from;
        passAt = from;
        const double step = to > from ? kStepPx : -kStepPx;
        QTimer driver;
        driver.setTimerType(Qt::PreciseTimer);
        driver.setInterval(16);
        QEventLoop loop;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            at += step;
            passAt = at;
            if ((step > 0 && at >= to) || (step < 0 && at <= to)) {
                flick->setProperty(property, to);
                loop.quit();
                return;
            }
            flick->setProperty(property, at);
        });
        driver.start();
        loop.exec();
        return timer.elapsed();
    };
    const double maxY = guide.contentHeight() - flick->height();
    const double maxX = guide.contentWidth() - flick->width();
    const double nowX = std::clamp(guide.nowX() - flick->width() / 4, 0.0, maxX);
    flick->setProperty("contentX", nowX);

    // What the UI thread sleeps in, looked at every half millisecond from another
    // thread: the system call it is blocked in (futex: a lock or a wait for another
    // thread; poll/recvmsg: the event loop or the display server), or "running".
    struct Sample
    {
        qint64 at;
        QByteArray call;
    };
    std::vector<Sample> samples;
    std::atomic<bool> sampling{true};
    const QByteArray uiTask = "/proc/self/task/" + QByteArray::number(qlonglong(::syscall(SYS_gettid))) + "/syscall";
    std::thread sampler([&] {
        samples.reserve(200000);
        while (sampling) {
            QFile file(QString::fromLatin1(uiTask));
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray text = file.readLine().trimmed();
                const QByteArray call = text.split(' ').value(0);
                samples.push_back({nowNs(), call});
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    const double residentBeforeMb = statusKiB("VmRSS:") / 1024.0;
    sinceTick.start();
    cpuAtTick = threadCpuMs();
    tickAt = nowNs();
    runQueueAtTick = sched.waitNs();
    tick.start();
    measuring = true;
    app.timing = true;
    // The busiest stall of each pass, for finding where time goes.
    std::vector<double> passBusiest;
    std::vector<double> passBusiestAt;
    const auto measured = [&](const char *property, double from, double to) {
        busiestGapMs = 0;
        const qint64 ms = pass(property, from, to);
        passBusiest.push_back(busiestGapMs);
        passBusiestAt.push_back(busiestAt);
        return ms;
    };
    const qint64 down = measured("contentY", 0, maxY);
    const qint64 up = measured("contentY", maxY, 0);
    flick->setProperty("contentY", maxY / 2);
    const qint64 right = measured("contentX", 0, maxX);
    const qint64 left = measured("contentX", maxX, 0);
    busiestGapMs = *std::max_element(passBusiest.begin(), passBusiest.end());
    measuring = false;
    app.timing = false;
    // Let the last answers land.
    settle.restart();
    while (settle.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    std::printf("guide grid: %d channels x %.1f days (%.0f x %.0f px), render loop %s\n", guide.rowCount(),
                double(guide.timeline().endMs() - guide.timeline().startMs()) / GuideTimeline::kDayMs, guide.contentWidth(),
                guide.contentHeight(), qPrintable(qEnvironmentVariable("QSG_RENDER_LOOP", QStringLiteral("default"))));
    std::printf("scroll end to end at %.0f px a frame: down %lld ms, up %lld ms, right %lld ms, left %lld ms, %d frames\n", kStepPx,
                down, up, right, left, frames);
    std::printf("rows asked %d, given up %d, answers dropped %d, most requests at once %d, cached programmes %lld, cell delegates %d\n",
                source->requests, source->cancelled, guide.droppedAnswers(), guide.peakRequestsInFlight(),
                qlonglong(guide.cachedProgrammes()), guide.cells()->rowCount());
    std::printf("stalls with %.0f ms or more of UI-thread CPU: %d of %d\n", kStallBudgetMs, overBudget, ticks);
    std::printf("most UI-thread CPU in one stall per pass: down %.2f, up %.2f, right %.2f, left %.2f ms "
                "(at %.0f, %.0f, %.0f, %.0f px)\n",
                passBusiest[0], passBusiest[1], passBusiest[2], passBusiest[3], passBusiestAt[0], passBusiestAt[1],
                passBusiestAt[2], passBusiestAt[3]);
    std::printf("longest UI-thread stall %.2f ms, most UI-thread CPU in one stall %.2f ms (budget %.0f ms), "
                "longest gap between frames %.2f ms, resident %lld MB\n",
                longestStallNs / 1e6, busiestGapMs, kStallBudgetMs, longestFrameNs / 1e6, statusKiB("VmRSS:") / 1024);

    sampling = false;
    sampler.join();
    // Where the wall time of the stalls went.
    std::vector<Span> waits, syncs, renders;
    QString rendererName;
    {
        const std::lock_guard lock(spansLock);
        rendererName = glRenderer;
        waits = waitFrameSpans;
        syncs = syncSpans;
        renders = renderSpans;
    }
    for (Stall &stall : stalls) {
        stall.waitFrameMs = overlapNs(waits, stall.from, stall.to) / 1e6;
        stall.syncMs = overlapNs(syncs, stall.from, stall.to) / 1e6;
    }
    const auto byWall = std::max_element(stalls.begin(), stalls.end(),
                                         [](const Stall &a, const Stall &b) { return a.wallMs() < b.wallMs(); });
    const auto byOwn = std::max_element(stalls.begin(), stalls.end(),
                                        [](const Stall &a, const Stall &b) { return a.ownMs() < b.ownMs(); });
    const Stall worstWall = byWall == stalls.end() ? Stall{} : *byWall;
    const Stall worstOwn = byOwn == stalls.end() ? Stall{} : *byOwn;
    std::vector<double> renderMs;
    for (const Span &span : renders)
        renderMs.push_back((span.to - span.from) / 1e6);
    const double renderMedian = renderMs.empty() ? 0 : median(renderMs);
    const double renderLongest = renderMs.empty() ? 0 : *std::max_element(renderMs.begin(), renderMs.end());
    int wallOver = 0, ownOver = 0;
    double runQueueTotal = 0, waitTotal = 0, cpuTotal = 0, syncTotal = 0, wallTotal = 0;
    for (const Stall &stall : stalls) {
        wallOver += stall.wallMs() >= kStallBudgetMs ? 1 : 0;
        ownOver += stall.ownMs() >= kStallBudgetMs ? 1 : 0;
        wallTotal += stall.wallMs();
        cpuTotal += stall.cpuMs;
        runQueueTotal += stall.runQueueMs;
        waitTotal += stall.waitFrameMs;
        syncTotal += stall.syncMs;
    }
    const auto describe = [](const char *what, const Stall &stall) {
        std::printf("%s: %.2f ms wall = UI-thread CPU %.2f + waiting for a CPU %.2f + waiting for the render thread's "
                    "previous frame %.2f + the sync (UI thread blocked) %.2f + other blocking %.2f; the program's share %.2f ms\n",
                    what, stall.wallMs(), stall.cpuMs, stall.runQueueMs, stall.waitFrameMs, stall.syncMs, stall.otherMs(),
                    stall.ownMs());
    };
    std::printf("UI-thread stalls of %.0f ms or more (wall): %d; together %.0f ms wall, %.0f ms CPU, %.0f ms the sync, "
                "%.0f ms waiting for a CPU, %.0f ms waiting for the render thread\n",
                kStallBudgetMs, wallOver, wallTotal, cpuTotal, syncTotal, runQueueTotal, waitTotal);
    describe("longest wall-clock stall", worstWall);
    describe("stall with the largest share of the program's own", worstOwn);
    // The stalls with the most UI-thread CPU, taken apart into the events that ran in them.
    {
        std::vector<Stall> busiest = stalls;
        std::sort(busiest.begin(), busiest.end(), [](const Stall &a, const Stall &b) { return a.cpuMs > b.cpuMs; });
        busiest.resize(std::min<size_t>(busiest.size(), 6));
        std::printf("the busiest stalls (UI-thread CPU; answers landed, window refreshes, cells rebound, cells added; "
                    "events of 0.5 ms CPU or more: type/receiver CPU):\n");
        for (const Stall &stall : busiest) {
            std::printf("  %.2f ms CPU at %.0f px: %d answers, %d windows, %d rebinds, %d added;", stall.cpuMs, stall.at,
                        stall.answers, stall.windows, stall.rebinds, stall.added);
            const auto first = std::lower_bound(app.costs.begin(), app.costs.end(), stall.from,
                                                [](const EventCost &cost, qint64 at) { return cost.at < at; });
            for (auto it = first; it != app.costs.end() && it->at < stall.to; ++it)
                std::printf(" %d/%s %.1f", it->type, it->receiver, it->cpuMs);
            std::printf("\n");
        }
    }
    // What the UI thread was in during the stalls of a frame or more, by system call.
    const auto callsDuring = [&](const char *what, auto pick) {
        std::map<QByteArray, int> calls;
        int total = 0;
        for (const Stall &stall : stalls) {
            if (!pick(stall))
                continue;
            const auto first = std::lower_bound(samples.begin(), samples.end(), stall.from,
                                                [](const Sample &sample, qint64 at) { return sample.at < at; });
            for (auto it = first; it != samples.end() && it->at < stall.to; ++it) {
                ++calls[it->call];
                ++total;
            }
        }
        std::printf("%s, the UI thread's state by system call (number; \"running\"): ", what);
        for (const auto &[call, count] : calls)
            std::printf("%s %.0f%%  ", call.constData(), total ? 100.0 * count / total : 0.0);
        std::printf("\n");
    };
    callsDuring("all stalls of a frame or more", [](const Stall &) { return true; });
    callsDuring("stalls whose own share is a frame or more", [](const Stall &stall) { return stall.ownMs() >= kStallBudgetMs; });
    std::printf("render thread, a frame drawn and swapped (%s): median %.2f ms, longest %.2f ms, %zu frames\n",
                qPrintable(rendererName), renderMedian, renderLongest,
                renderMs.size());
    const double residentAfterMb = statusKiB("VmRSS:") / 1024.0;
    const double peakMb = statusKiB("VmHWM:") / 1024.0;
    std::printf("resident: %.0f MB before scrolling, %.0f MB after (the grid's rows and cells add %.0f MB), peak %.0f MB "
                "(whole-app budget %.0f MB)\n",
                residentBeforeMb, residentAfterMb, residentAfterMb - residentBeforeMb, peakMb, kResidentBudgetMb);

    velora::bench::tableRow("guide grid 5k channels x 4 days, scrolled both ways: most UI-thread CPU in one stall", busiestGapMs,
                            "ms", kStallBudgetMs);
    velora::bench::tableRow("guide grid scrolled: longest UI-thread stall, the program's share (less waits for a CPU and the "
                            "software renderer)",
                            worstOwn.ownMs(), "ms", kStallBudgetMs);
    // Shown, not judged: under Xvfb the previous frame is drawn by Mesa's software renderer
    // on the CPU, and the UI thread's wait for it is the renderer's time, not the program's.
    velora::bench::tableRow("guide grid scrolled: longest UI-thread stall, wall clock (software renderer; shown)", worstWall.wallMs(),
                            "ms", 0);
    velora::bench::tableRow("guide grid scrolled: peak resident memory", peakMb, "MB", kResidentBudgetMb);
    const bool wallWithin = worstWall.wallMs() < kStallBudgetMs;
    std::printf("wall clock: %s (%s)\n", wallWithin ? "no stall of a frame" : "a stall of a frame or more",
                wallWithin ? "judged by the program's share above" : "see where the longest stall's time went above; not judged");
    delete root;
    const bool within = busiestGapMs < kStallBudgetMs && worstOwn.ownMs() < kStallBudgetMs
                        && guide.peakRequestsInFlight() <= GuideGridState::kMaxRequests && peakMb < kResidentBudgetMb;
    return within ? 0 : 1;
}
