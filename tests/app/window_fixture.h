// What the window tests share: a home folder for the real executable, the demo
// provider on a free port, and helpers that find, grab and drive items of the scene.
#pragma once

#include "app/qml_plugins.h"
#include "app/velora_app.h"
#include "core/network/network_privacy.h"
#include "core/player/player_service.h"
#include "core/storage/memory_credential_backend.h"
#include "core/storage/storage_keys.h"
#include "core/storage/storage_lists.h"
#include "core/storage/store_file.h"
#include "core/storage/value_codec.h"
#include "demo_server.h"
#include "features/home/direct_stream_test_state.h"
#include "features/home/hub_screen_state.h"
#include "features/live/live_tv_screen_state.h"
#include "features/live/live_tv_preferences.h"
#include "features/movies/movie_preferences.h"
#include "features/search/global_search_state.h"
#include "features/series/series_preferences.h"
#include "providers/xtream/xtream_provider.h"
#include "features/playlists/playlist_manager_state.h"
#include "features/root/root_screen_state.h"
#include "features/settings/app_settings.h"
#include "features/settings/content_organisation_screen_state.h"
#include "features/settings/network_setup_state.h"
#include "features/setup/add_xtream_state.h"
#include "support/fake_provider.h"
#include "support/temp_store.h"

#include <QAccessible>
#include <QCoroSignal>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QElapsedTimer>
#include <QJSValue>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>


using namespace velora;

namespace {

// A home folder for the real executable: its Documents folder holds the store.
struct FakeHome
{
    QTemporaryDir dir;
    QString documents() const { return dir.filePath(QStringLiteral("Documents")); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        const QString runtime = dir.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        return env;
    }
};

// The demo provider on a free port, its media cached for this test only.
struct DemoProvider
{
    QTemporaryDir mediaCache;
    demo::DemoServer server{demo::CatalogueSize{12, 21, 8, 3}, mediaCache.path()};
    quint16 port = server.start(0);
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
};

// TextInput.Normal and TextInput.Password (the enum is not public C++ API).
constexpr int kEchoNormal = 0;
constexpr int kEchoPassword = 2;

// Secure-store writes wait while held, so a save can be caught while it runs.
class HeldCredentialBackend : public MemoryCredentialBackend
{
public:
    HeldCredentialBackend() { _release.setSingleShot(true); }
    void hold() { _held = true; }
    void release() { _held = false; _release.start(0); }

    QCoro::Task<void> write(QString key, QString value) override
    {
        if (_held)
            co_await qCoro(&_release, &QTimer::timeout);
        QCoro::Task<void> stored = MemoryCredentialBackend::write(std::move(key), std::move(value));
        co_await std::move(stored);
    }

private:
    bool _held = false;
    QTimer _release;
};

// Starts the real window on storage and waits for the first-playlist form;
// the form, or null when it did not come.
inline QQuickItem *startAtFirstForm(QQmlApplicationEngine &engine, AppStorage *storage, QQuickWindow **window)
{
    if (!VeloraApp(storage).start(engine) || engine.rootObjects().isEmpty())
        return nullptr;
    *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!*window || !QTest::qWaitForWindowExposed(*window))
        return nullptr;
    QQuickItem *form = nullptr;
    if (!QTest::qWaitFor([&] { return (form = (*window)->findChild<QQuickItem *>(QStringLiteral("addXtreamScreen"))) != nullptr; }))
        return nullptr;
    return form;
}

// An item's rectangle in window coordinates.
inline QRectF sceneRect(const QQuickItem *item)
{
    return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
}

// What an item draws on its own, rendered off screen.
inline QImage grabItem(QQuickItem *item)
{
    const QSharedPointer<QQuickItemGrabResult> result = item->grabToImage();
    if (!result)
        return {};
    QSignalSpy ready(result.data(), &QQuickItemGrabResult::ready);
    return ready.wait(5000) ? result->image() : QImage();
}

// An item of the scene by its object name, also inside list delegates.
inline QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// Every item of the scene below root with that object name, list delegates included.
inline QList<QQuickItem *> findItems(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    if (!root)
        return found;
    if (root->objectName() == name)
        found.append(root);
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children)
        found += findItems(child, name);
    return found;
}

inline QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// The row of the category or channel called name in an organising list.
inline int rowNamed(const OrganisedListModel *model, const QString &name)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->nameAt(row) == name)
            return row;
    }
    return -1;
}

// Pushes the page at url on the window's navigation stack, as a screen of the
// program does, with properties and the stack itself as its navigation.
// Saves the window's picture into the build folder after waitMs (animations and
// tooltips settle); with pointerAside the pointer first rests in a corner, so no
// tooltip covers the picture.
inline void saveScreenshot(QQuickWindow *window, const char *name, int waitMs, bool pointerAside = false)
{
    QDir().mkpath(QStringLiteral(VELORA_SCREENSHOT_DIR));
    if (pointerAside)
        QTest::mouseMove(window, QPoint(window->width() - 2, window->height() - 2));
    QTest::qWait(waitMs);
    window->grabWindow().save(QStringLiteral(VELORA_SCREENSHOT_DIR "/") + QLatin1String(name));
}

inline QQuickItem *pushPage(QQmlApplicationEngine &engine, QQuickItem *navigation, const QString &url, QJSValue properties)
{
    QJSValue stack = engine.newQObject(navigation);
    properties.setProperty(QStringLiteral("navigation"), stack);
    const QJSValue pushed = stack.property(QStringLiteral("push")).callWithInstance(stack, {QJSValue(url), properties});
    if (pushed.isError())
        qWarning("%s", qPrintable(pushed.toString()));
    return qobject_cast<QQuickItem *>(pushed.toQObject());
}

// Opens the content organisation screen for the active playlist, as the
// settings screen will: pushed on the window's navigation stack.
inline QQuickItem *openOrganisation(QQmlApplicationEngine &engine, QQuickWindow *window, AppStorage *storage)
{
    auto *root = window->findChild<RootScreenState *>();
    const PlaylistSession *session = root ? root->_activeSession() : nullptr;
    auto *navigation = window->findChild<QQuickItem *>(QStringLiteral("navigation"));
    if (!session || !navigation)
        return nullptr;
    QQmlEngine::setObjectOwnership(storage, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(session->provider.get(), QQmlEngine::CppOwnership);
    QJSValue properties = engine.newObject();
    properties.setProperty(QStringLiteral("storage"), engine.newQObject(storage));
    properties.setProperty(QStringLiteral("provider"), engine.newQObject(session->provider.get()));
    properties.setProperty(QStringLiteral("playlistName"), session->profile.name);
    return pushPage(engine, navigation, QStringLiteral("qrc:/Velora/ContentOrganisationScreen.qml"), properties);
}

// Pushes the page at url as the hub does for a page of the active playlist:
// given storage and the root screen's open playlists, besides properties.
inline QQuickItem *pushForOpenPlaylists(QQmlApplicationEngine &engine, QQuickWindow *window, AppStorage *storage,
                                        const QString &url, QJSValue properties)
{
    auto *root = window->findChild<RootScreenState *>();
    auto *navigation = window->findChild<QQuickItem *>(QStringLiteral("navigation"));
    if (!root || !root->_activeSession() || !navigation)
        return nullptr;
    QQmlEngine::setObjectOwnership(storage, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(root, QQmlEngine::CppOwnership);
    properties.setProperty(QStringLiteral("storage"), engine.newQObject(storage));
    properties.setProperty(QStringLiteral("playlists"), engine.newQObject(root));
    return pushPage(engine, navigation, url, properties);
}

// Opens live TV for the active playlist as the hub does: the page pushed on
// the window's navigation stack with the root screen's open playlists.
inline QQuickItem *openLiveTv(QQmlApplicationEngine &engine, QQuickWindow *window, AppStorage *storage,
                              const QString &section = QStringLiteral("live"), const QString &query = {})
{
    QJSValue properties = engine.newObject();
    properties.setProperty(QStringLiteral("initialSection"), section);
    properties.setProperty(QStringLiteral("initialSearchQuery"), query);
    return pushForOpenPlaylists(engine, window, storage, QStringLiteral("qrc:/Velora/LiveTvScreen.qml"), properties);
}

} // namespace
