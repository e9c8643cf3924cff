// The programme guide grid of live TV on 5,000 channels over 4 days (a day of
// archive back, three days ahead), drawn in a real window (Xvfb): scrolled from
// the first channel to the last and back, then from the first day to the last
// and back, at 600 pixels a frame, while the rows that come into view load from
// a guide source that answers after a short wait with each channel's whole
// guide (programmes of 15 to 90 minutes, built off the UI thread as a provider's
// parsed answer is). Measures the longest stall of the UI thread's event loop
// (wall time) and the most UI-thread CPU time in one stall (what the code costs
// on a shared machine), with the grid's own figures and resident memory.
// Prints the figures and exits non-zero over budget (16 ms of UI-thread CPU in one stall).
#include "bench_support.h"
#include "features/guide/guide_grid_state.h"
#include "features/live/live_channel_list_model.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTimer>

#include <cstdio>

using namespace velora;
using namespace velora::bench;

namespace {

constexpr double kStallBudgetMs = 16.0;
constexpr int kChannels = 5000;
constexpr double kStepPx = 600;

// Each channel's guide from a day back to three days on, after a network-like wait.
class SyntheticGuideSource : public GuideSource
{
public:
    explicit SyntheticGuideSource(qint64 nowMs) : _nowMs(nowMs) {}
    int requests = 0;
    int cancelled = 0;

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
    QGuiApplication app(argc, argv);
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
    const SharedList<Channel> channels = std::make_shared<const QList<Channel>>(std::move(list));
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
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double cpuNow = threadCpuMs();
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

    sinceTick.start();
    cpuAtTick = threadCpuMs();
    tick.start();
    measuring = true;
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
    velora::bench::tableRow("guide grid 5k channels x 4 days, scrolled both ways: most UI-thread CPU in one stall", busiestGapMs,
                            "ms", kStallBudgetMs);
    delete root;
    return busiestGapMs < kStallBudgetMs && guide.peakRequestsInFlight() <= GuideGridState::kMaxRequests ? 0 : 1;
}
