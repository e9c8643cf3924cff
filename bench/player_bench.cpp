// Player figures: time from open() to the first drawn frame and to a moving
// position for a local TS and HLS stream, and CPU and memory while a 720p
// stream plays for 20 s through the OpenGL item and through the software item.
// Run under a display: xvfb-run -s '-screen 0 1600x1000x24' build/bench/player_bench

#include "bench_table.h"
#include "app/qml_plugins.h"
#include "core/player/player_service.h"
#include "support/temp_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <mpv/client.h>
#include <sys/resource.h>

#include <algorithm>
#include <clocale>
#include <cstdio>


using namespace velora;

namespace {

bool ffmpeg(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    return process.waitForFinished(300000) && process.exitCode() == 0;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long statusKb(const char *field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    file.open(QIODevice::ReadOnly);
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    return 0;
}

// Spins the event loop until ready() or the limit; false when it timed out.
// The baseline of a zap: bare libmpv (no video output, no audio) from loadfile to the
// start of playback, when its first frame is ready; -1 when it did not start in 10 s.
double bareMpvStartMs(const QString &file)
{
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *mpv = mpv_create();
    mpv_set_option_string(mpv, "vo", "null");
    mpv_set_option_string(mpv, "ao", "null");
    mpv_initialize(mpv);
    const QByteArray path = file.toUtf8();
    const char *command[] = {"loadfile", path.constData(), nullptr};
    QElapsedTimer clock;
    clock.start();
    mpv_command(mpv, command);
    double ms = -1;
    while (clock.elapsed() < 10000) {
        const mpv_event *event = mpv_wait_event(mpv, 0.5);
        if (event->event_id == MPV_EVENT_PLAYBACK_RESTART) {
            ms = clock.nsecsElapsed() / 1e6;
            break;
        }
    }
    mpv_terminate_destroy(mpv);
    return ms;
}

template<typename F>
bool waitUntil(F ready, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

struct Scene
{
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window{new QQuickWindow};
    QQuickItem *item = nullptr;

    Scene(PlayerService *player, bool software)
    {
        window->resize(1280, 720);
        QQmlComponent component(&engine);
        component.setData(software ? "import Velora\nMpvSoftwareVideoItem {}"
                                   : "import Velora\nMpvVideoItem {}",
                          QUrl());
        item = qobject_cast<QQuickItem *>(component.create());
        if (!item)
            qFatal("%s", qPrintable(component.errorString()));
        item->setParentItem(window->contentItem());
        item->setSize(QSizeF(1280, 720));
        item->setProperty("player", QVariant::fromValue(player));
        window->show();
    }
    int frames() const { return item->property("framesRendered").toInt(); }
};

} // namespace

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QTemporaryDir media;
    const QString dir = media.path();
    std::printf("making media with ffmpeg...\n");
    const QStringList source{"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=25", "-f", "lavfi", "-i",
                             "sine=frequency=440:duration=25"};
    const QStringList encode{"-c:v", "libx264", "-preset", "veryfast", "-g", "30", "-c:a", "aac", "-shortest"};
    if (!ffmpeg(source + encode + QStringList{dir + "/720p.ts"}))
        return 1;
    QDir(dir).mkpath("hls");
    if (!ffmpeg({"-i", dir + "/720p.ts", "-c", "copy", "-f", "hls", "-hls_time", "2", "-hls_playlist_type", "vod", dir + "/hls/index.m3u8"}))
        return 1;

    test::TempStore store;
    auto storage = store.open();

    // 0. Creating a player runs on the UI thread: libmpv's own start-up.
    {
        QList<double> creation;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer clock;
            clock.start();
            std::unique_ptr<PlayerService> player(PlayerService::create(storage.get()));
            creation << double(clock.nsecsElapsed()) / 1e6;
            test::await(player->dispose());
        }
        std::printf("create a player: median %.1f ms (5 runs)\n", median(creation));
    }

    // 1. Time to first frame and to a moving position (local files, OpenGL item).
    for (const QString &file : {dir + "/720p.ts", dir + "/hls/index.m3u8"}) {
        QList<double> firstFrame, firstPosition;
        for (int run = 0; run < 5; ++run) {
            std::unique_ptr<PlayerService> player(PlayerService::create(storage.get()));
            test::await(player->setMpvProperty("ao", "null"));
            Scene scene(player.get(), false);
            if (!waitUntil([&] { return player->videoAttached(); }, 5000))
                qFatal("the video output did not attach");
            const int before = scene.frames();
            QElapsedTimer clock;
            clock.start();
            auto opened = player->open(QUrl::fromLocalFile(file));
            double frameMs = -1, positionMs = -1;
            while (clock.elapsed() < 10000 && (frameMs < 0 || positionMs < 0)) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                if (frameMs < 0 && scene.frames() > before && player->hasVideo())
                    frameMs = double(clock.nsecsElapsed()) / 1e6;
                if (positionMs < 0 && player->position() > 0)
                    positionMs = double(clock.nsecsElapsed()) / 1e6;
            }
            test::await(std::move(opened));
            firstFrame << frameMs;
            firstPosition << positionMs;
            test::await(player->dispose());
        }
        QList<double> bare;
        for (int run = 0; run < 5; ++run)
            bare << bareMpvStartMs(file);
        const bool ts = file.endsWith(".ts");
        std::printf("%-10s first frame median %.1f ms, time-pos > 0 median %.1f ms; bare libmpv to playback start median %.1f ms "
                    "(5 runs each)\n",
                    ts ? "local TS" : "local HLS", median(firstFrame), median(firstPosition), median(bare));
        // The goal: within 1.2x of bare libmpv opening the same stream.
        bench::tableRow(ts ? "zap to first drawn frame, local TS" : "zap to first drawn frame, local HLS", median(firstFrame), "ms",
                        1.2 * median(bare), "bare libmpv to playback start", median(bare));
    }

    // 2. CPU and memory while 720p plays for 20 s.
    for (bool software : {false, true}) {
        std::unique_ptr<PlayerService> player(PlayerService::create(storage.get()));
        test::await(player->setMpvProperty("ao", "null"));
        Scene scene(player.get(), software);
        if (!waitUntil([&] { return player->videoAttached(); }, 5000))
            qFatal("the video output did not attach");
        test::await(player->open(QUrl::fromLocalFile(dir + "/720p.ts")));
        if (!waitUntil([&] { return player->position() > 0; }, 10000))
            qFatal("the stream did not play");
        const double cpuBefore = cpuSeconds();
        const int framesBefore = scene.frames();
        QElapsedTimer clock;
        clock.start();
        long peakRss = 0;
        while (clock.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            peakRss = std::max(peakRss, statusKb("VmRSS:"));
        }
        const double wall = double(clock.elapsed()) / 1000.0;
        const double cpu = cpuSeconds() - cpuBefore;
        bench::tableRow(software ? "CPU while 720p plays, software video item" : "CPU while 720p plays, OpenGL video item",
                        100.0 * cpu / wall, "% of a core", 0);
        std::printf("%-9s item: CPU %.0f%% of one core (%.1f s in %.1f s), %.1f frames/s drawn, resident %ld MB (peak %ld MB)\n",
                    software ? "software" : "OpenGL", 100.0 * cpu / wall, cpu, wall, double(scene.frames() - framesBefore) / wall,
                    statusKb("VmRSS:") / 1024, peakRss / 1024);
        test::await(player->dispose());
    }
    return 0;
}
