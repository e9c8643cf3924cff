// A session bus that lets clients connect and then never answers their
// questions about names: the way a stuck or overloaded bus daemon looks to a
// client. Prints its address on the first line of its output and runs until
// it is killed.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

class SilentDaemon : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus")

public slots:
    // What a client needs to finish connecting is answered.
    QString Hello() { return QStringLiteral(":1.%1").arg(++_clients); }
    void AddMatch(const QString &) {}
    void RemoveMatch(const QString &) {}

    // Questions about names stay unanswered.
    bool NameHasOwner(const QString &)
    {
        hold();
        return false;
    }
    QStringList ListActivatableNames()
    {
        hold();
        return {};
    }
    QString GetNameOwner(const QString &)
    {
        hold();
        return {};
    }

private:
    void hold()
    {
        setDelayedReply(true);
        _held.append(message());
    }

    int _clients = 0;
    QList<QDBusMessage> _held;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QDBusServer server(QStringLiteral("unix:dir=") + dir.path());
    if (!server.isConnected())
        return 1;
    SilentDaemon daemon;
    QObject::connect(&server, &QDBusServer::newConnection, &daemon, [&daemon](const QDBusConnection &connection) {
        QDBusConnection peer(connection);
        peer.registerObject(QStringLiteral("/org/freedesktop/DBus"), &daemon, QDBusConnection::ExportAllSlots);
    });
    std::printf("%s\n", qPrintable(server.address()));
    std::fflush(stdout);
    return app.exec();
}

#include "silent_session_bus.moc"
