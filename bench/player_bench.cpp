// Player figures: live TV's zap (the screen resolving the next channel and opening
// it in its player) to the first drawn frame, for a TS and an HLS channel served on
// loopback, beside bare libmpv opening the same address and drawing its first frame
// in the same run; and CPU and memory while a 720p stream plays for 20 s through the
// OpenGL item and through the software item.
// Run under a display: xvfb-run -s '-screen 0 1600x1000x24' build/bench/player_bench

#include "bench_table.h"
#include "app/qml_plugins.h"
#include "core/player/player_service.h"
#include "features/live/live_tv_screen_state.h"
#include "providers/m3u/m3u_provider.h"
#include "support/media_server.h"
#include "support/temp_store.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThread>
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

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <mpv/client.h>
#include <mpv/render_gl.h>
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

// The same without our player: bare libmpv with its own defaults rendering into
// an off-screen OpenGL framebuffer, from loadfile to the first video frame drawn
// and finished. This is the work a zap has to do; -1 when no frame came in 10 s.
double bareMpvFirstFrameMs(const QString &file)
{
    std::setlocale(LC_NUMERIC, "C");
    QOpenGLContext gl;
    QOffscreenSurface surface;
    surface.create();
    if (!gl.create() || !gl.makeCurrent(&surface))
        qFatal("no OpenGL context for the baseline");
    QOpenGLExtraFunctions *f = gl.extraFunctions();
    GLuint texture = 0, framebuffer = 0;
    f->glGenTextures(1, &texture);
    f->glBindTexture(GL_TEXTURE_2D, texture);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1280, 720, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    f->glGenFramebuffers(1, &framebuffer);
    f->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    f->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);

    mpv_handle *mpv = mpv_create();
    mpv_set_option_string(mpv, "vo", "libmpv");
    mpv_set_option_string(mpv, "ao", "null");
    mpv_initialize(mpv);
    mpv_opengl_init_params init{[](void *, const char *name) -> void * {
                                    return reinterpret_cast<void *>(QOpenGLContext::currentContext()->getProcAddress(name));
                                },
                                nullptr};
    mpv_render_param create[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
                                 {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context *render = nullptr;
    if (mpv_render_context_create(&render, mpv, create) < 0)
        qFatal("libmpv refused the OpenGL render context");

    const QByteArray path = file.toUtf8();
    const char *command[] = {"loadfile", path.constData(), nullptr};
    QElapsedTimer clock;
    clock.start();
    mpv_command(mpv, command);
    double ms = -1;
    while (ms < 0 && clock.elapsed() < 10000) {
        mpv_wait_event(mpv, 0.001);
        if (!(mpv_render_context_update(render) & MPV_RENDER_UPDATE_FRAME))
            continue;
        mpv_opengl_fbo target{int(framebuffer), 1280, 720, 0};
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target}, {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(render, params);
        f->glFinish();
        int64_t width = 0;
        if (mpv_get_property(mpv, "video-params/w", MPV_FORMAT_INT64, &width) >= 0 && width > 0)
            ms = clock.nsecsElapsed() / 1e6;
    }
    mpv_render_context_free(render);
    mpv_terminate_destroy(mpv);
    f->glDeleteFramebuffers(1, &framebuffer);
    f->glDeleteTextures(1, &texture);
    gl.doneCurrent();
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

// -1 when any run never finished, so that a timeout is not hidden by the others.
double median(QList<double> values)
{
    if (std::any_of(values.cbegin(), values.cend(), [](double value) { return value < 0; }))
        return -1;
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

    // 1. Live TV's zap to the first drawn frame: a playlist of a TS and an HLS channel
    // served on loopback, the screen's own player drawing into the OpenGL item. The
    // player is stopped before each zap, so the frames counted are the new channel's.
    {
        // The server answers from its own thread: the bare libmpv runs below wait on
        // libmpv without turning this thread's event loop.
        QThread serving;
        QObject servingContext;
        servingContext.moveToThread(&serving);
        serving.start();
        std::unique_ptr<test::MediaServer> server;
        if (!QMetaObject::invokeMethod(
                &servingContext, [&] { server = std::make_unique<test::MediaServer>(dir); }, Qt::BlockingQueuedConnection)
            || !server)
            qFatal("the media server did not start");
        const QUrl tsAddress = server->url(QStringLiteral("720p.ts"));
        const QUrl hlsAddress = server->url(QStringLiteral("hls/index.m3u8"));
        const auto stopServing = qScopeGuard([&] {
            QMetaObject::invokeMethod(&servingContext, [&] { server.reset(); }, Qt::BlockingQueuedConnection);
            serving.quit();
            serving.wait();
        });
        const QString playlist = dir + QStringLiteral("/zap.m3u");
        {
            QFile file(playlist);
            if (!file.open(QIODevice::WriteOnly))
                qFatal("cannot write the playlist");
            file.write("#EXTM3U\n#EXTINF:-1 tvg-id=\"ts\" group-title=\"Bench\",Local TS\n" + tsAddress.toEncoded()
                       + "\n#EXTINF:-1 tvg-id=\"hls\" group-title=\"Bench\",Local HLS\n" + hlsAddress.toEncoded() + "\n");
        }
        M3uProvider provider(playlist);
        XtreamProfile profile;
        profile.id = QStringLiteral("bench");
        profile.name = QStringLiteral("Benchmark");
        XtreamAccount account;
        account.status = QStringLiteral("Active");
        LiveTvScreenState screen;
        screen.setStorage(storage.get());
        screen.setSession(profile, account, &provider);
        screen.start();
        if (!waitUntil([&] { return !screen.loadingCategories() && !screen.loadingChannels(); }, 20000))
            qFatal("live TV did not load the playlist");
        screen.showAllChannels();
        if (!waitUntil([&] { return !screen.loadingChannels() && screen.channels()->rowCount() == 2; }, 20000))
            qFatal("live TV did not list the two channels");
        PlayerService *player = screen.player();
        if (!player)
            qFatal("live TV has no player");
        test::await(player->setMpvProperty("ao", "null"));
        Scene scene(player, false);
        if (!waitUntil([&] { return player->videoAttached(); }, 5000))
            qFatal("the video output did not attach");
        QList<double> zapTs, zapHls;
        // Next from no channel is the first (TS), then the second (HLS), and round again.
        for (int run = 0; run < 10; ++run) {
            test::await(player->stop());
            if (!waitUntil([&] { return !player->playing(); }, 5000))
                qFatal("the player did not stop");
            waitUntil([] { return false; }, 100); // a last redraw of the stopped picture lands first
            const int before = scene.frames();
            QElapsedTimer clock;
            clock.start();
            screen.zap(1);
            double frameMs = -1;
            while (clock.elapsed() < 10000 && frameMs < 0) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                if (scene.frames() > before && player->hasVideo())
                    frameMs = double(clock.nsecsElapsed()) / 1e6;
            }
            (run % 2 == 0 ? zapTs : zapHls) << frameMs;
        }
        test::await(player->stop());
        for (const bool ts : {true, false}) {
            const QString address = (ts ? tsAddress : hlsAddress).toString();
            QList<double> bare, bareDrawn;
            for (int run = 0; run < 5; ++run) {
                bare << bareMpvStartMs(address);
                bareDrawn << bareMpvFirstFrameMs(address);
            }
            const QList<double> &zaps = ts ? zapTs : zapHls;
            std::printf("%-10s zap to first frame median %.1f ms; bare libmpv: first frame drawn median %.1f ms, playback "
                        "start without video output median %.1f ms (5 runs each)\n",
                        ts ? "local TS" : "local HLS", median(zaps), median(bareDrawn), median(bare));
            // The goal: within 1.2x of bare libmpv opening the same stream and drawing its first frame.
            bench::tableRow(ts ? "zap to first drawn frame, local TS" : "zap to first drawn frame, local HLS", median(zaps),
                            "ms", 1.2 * median(bareDrawn), "bare libmpv to first drawn frame", median(bareDrawn));
        }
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
