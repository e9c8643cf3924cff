#include "velora_app.h"

#include "core/memory/freed_memory.h"

#include "core/storage/app_storage.h"
#include "network_image_provider.h"

#include <QQmlApplicationEngine>

namespace velora {

VeloraApp::VeloraApp(AppStorage *storage) : _storage(storage) {}

bool VeloraApp::start(QQmlApplicationEngine &engine) const
{
    // (Also done first thing in main; here for every other way the window is started.)
    limitAllocatorHeaps();
    engine.addImageProvider(QLatin1String(NetworkImageProvider::kProviderId), new NetworkImageProvider);
    engine.setInitialProperties({{QStringLiteral("storage"), QVariant::fromValue<QObject *>(_storage)}});
    engine.load(QUrl(QStringLiteral("qrc:/Velora/Main.qml")));
    return !engine.rootObjects().isEmpty();
}

} // namespace velora
