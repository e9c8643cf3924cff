/*
 * Asks the desktop's screen-saver service over the session bus to keep the display awake. The
 * request is asynchronous: its reply brings a cookie, which is kept and later sent back to end the
 * inhibition. Without a bus, or when the call fails, inhibiting stays false while active is true.
 */
#include "core/player/display_sleep_inhibitor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace velora {

namespace {
constexpr QLatin1String kService("org.freedesktop.ScreenSaver");
constexpr QLatin1String kPath("/org/freedesktop/ScreenSaver");
constexpr QLatin1String kInterface("org.freedesktop.ScreenSaver");
} // namespace

void DisplaySleepInhibitor::platformInhibit()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("Velora Player") << QStringLiteral("Playing video");
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    // Ties the reply to this request. After on (1), off (2) and on (3), the reply to request 1
    // finds generation 3 and returns its cookie, although active is true again; the reply to
    // request 3 is kept.
    const quint64 generation = _generation;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<quint32> reply = *w;
        if (reply.isError())
            return;
        if (generation != _generation || !_active) {
            // Released while the request was on its way: hand the cookie back.
            QDBusMessage release = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
            release << reply.value();
            QDBusConnection::sessionBus().asyncCall(release);
            return;
        }
        _cookie = reply.value();
        setInhibiting(true);
    });
}

void DisplaySleepInhibitor::platformRelease()
{
    // No cookie is held yet. When setActive(false) overtakes the reply, the handler above gives
    // the cookie back instead.
    if (!_inhibiting)
        return;
    QDBusMessage release = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    release << _cookie;
    QDBusConnection::sessionBus().asyncCall(release);
    _cookie = 0;
    setInhibiting(false);
}

} // namespace velora
