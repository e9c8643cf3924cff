// A local Xtream-compatible provider with a synthetic catalogue, for trying the
// player and for benchmarks. Listens on 127.0.0.1 only.
//
//   velora-demo-provider [--port 8787] [--channels N] [--movies N] [--series N] [--seed N] [--m3u-extras]
//
// Besides the Xtream API it serves get.php (M3U) and xmltv.php (XMLTV, gzip when asked).
#include "demo_server.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Pictures are drawn with fonts, which need a GUI application but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Velora demo provider (credentials demo / demo)"));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0 picks a free one)."), QStringLiteral("port"), QStringLiteral("8787"));
    const QCommandLineOption channels(QStringLiteral("channels"), QStringLiteral("Number of live channels."), QStringLiteral("n"), QStringLiteral("36"));
    const QCommandLineOption movies(QStringLiteral("movies"), QStringLiteral("Number of movies."), QStringLiteral("n"), QStringLiteral("48"));
    const QCommandLineOption series(QStringLiteral("series"), QStringLiteral("Number of series."), QStringLiteral("n"), QStringLiteral("18"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the generator."), QStringLiteral("n"), QStringLiteral("7"));
    const QCommandLineOption m3uExtras(QStringLiteral("m3u-extras"),
                                       QStringLiteral("Add the hard cases of real M3U playlists to get.php (unquoted values, udp, headers, DRM, CRLF)."));
    parser.addOptions({port, channels, movies, series, seed, m3uExtras});
    parser.process(app);

    velora::demo::CatalogueSize size;
    size.channels = std::max(0, parser.value(channels).toInt());
    size.movies = std::max(0, parser.value(movies).toInt());
    size.series = std::max(0, parser.value(series).toInt());
    size.seed = parser.value(seed).toUInt();

    velora::demo::DemoServer server(size);
    server.setM3uExtras(parser.isSet(m3uExtras));
    const quint16 bound = server.start(quint16(parser.value(port).toUInt()));
    if (!bound) {
        std::fprintf(stderr, "velora-demo-provider: cannot listen on 127.0.0.1:%s\n", qPrintable(parser.value(port)));
        return 1;
    }
    std::printf("Velora demo provider on http://127.0.0.1:%u (username demo, password demo)\n", bound);
    std::fflush(stdout);
    return app.exec();
}
