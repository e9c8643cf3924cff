#include "app/image_cache.h"
#include "app/qml_plugins.h"
#include "app/velora_app.h"
#include "core/memory/freed_memory.h"
#include "core/player/player_library.h"
#include "core/storage/app_storage.h"

#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimeZone>
#include <QTimer>

#include <QCoroTask>

#include <cstdio>
#include <exception>
#include <memory>


namespace {

// Start-up has no fallback: one line on stderr and a non-zero exit.
[[noreturn]] void failStartup(const QString &reason)
{
    std::fprintf(stderr, "Velora Player could not start: %s\n", qPrintable(reason));
    std::fflush(stderr);
    std::_Exit(1);
}

void checkTimeZoneDatabase()
{
    const QTimeZone probe(QByteArrayLiteral("Europe/London"));
    if (QTimeZone::availableTimeZoneIds().isEmpty() || !probe.isValid())
        failStartup(QStringLiteral("no time-zone data was found (install the tzdata package)."));
}

QCoro::Task<void> openStoreAndShow(velora::AppStorage *storage, QQmlApplicationEngine *engine)
{
    try {
        co_await storage->initialize();
    } catch (const std::exception &e) {
        failStartup(QString::fromUtf8(e.what()));
    }
    const velora::VeloraApp app(storage);
    if (!app.start(*engine))
        failStartup(QStringLiteral("the window could not be created."));
}

} // namespace

int main(int argc, char *argv[])
{
    // 0. Two allocator heaps for every thread, before any thread starts.
    velora::limitAllocatorHeaps();
    // 1. Bind the UI toolkit to the platform (OpenGL, which the video item draws with).
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Velora Player"));
    QGuiApplication::setOrganizationName(QStringLiteral("Velora"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    // 2. Bound the decoded-picture cache for the whole run.
    velora::ImageCache::instance().setLimits(velora::ImageCache::kDefaultMaxImages, velora::ImageCache::kDefaultMaxBytes);

    // 3. The embedded player library.
    try {
        velora::initializePlayerLibrary();
    } catch (const std::exception &e) {
        failStartup(QString::fromUtf8(e.what()));
    }

    // 4. The time-zone database.
    checkTimeZoneDatabase();

    // 5 and 6. Open the store, then show the application.
    auto storage = std::make_unique<velora::AppStorage>();
    auto engine = std::make_unique<QQmlApplicationEngine>();
    QTimer::singleShot(0, &application, [&] { openStoreAndShow(storage.get(), engine.get()); });
    const int code = application.exec();
    engine.reset();
    return code;
}
