#include "core/player/display_sleep_inhibitor.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

using namespace velora;

namespace {

// The freedesktop screen-saver service as a desktop offers it, on the test's session bus.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QStringList inhibitedBy;
    QList<uint> released;
    uint nextCookie = 41;

public slots:
    uint Inhibit(const QString &application, const QString &reason)
    {
        inhibitedBy << application + QStringLiteral(": ") + reason;
        return ++nextCookie;
    }
    void UnInhibit(uint cookie) { released << cookie; }
};

} // namespace

class TestDisplaySleep : public QObject
{
    Q_OBJECT

    FakeScreenSaver _service;

private slots:
    void initTestCase()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("no session bus (the test script runs the tests inside one)");
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &_service, QDBusConnection::ExportAllSlots));
    }

    void playingKeepsTheDisplayAwakeUntilItStops()
    {
        DisplaySleepInhibitor inhibitor;
        inhibitor.setActive(true);
        QTRY_VERIFY(inhibitor.inhibiting());
        QCOMPARE(_service.inhibitedBy.last(), QStringLiteral("Velora Player: Playing video"));
        const uint cookie = _service.nextCookie;
        inhibitor.setActive(false);
        QVERIFY(!inhibitor.inhibiting());
        QTRY_COMPARE(_service.released.last(), cookie);
    }

    void aCookieThatArrivesAfterStoppingIsHandedBack()
    {
        DisplaySleepInhibitor inhibitor;
        const qsizetype before = _service.released.size();
        inhibitor.setActive(true);
        inhibitor.setActive(false);
        QTRY_COMPARE(_service.released.size(), before + 1);
        QCOMPARE(_service.released.last(), _service.nextCookie);
        QVERIFY(!inhibitor.inhibiting());
    }

    void destroyingWhileActiveReleases()
    {
        const qsizetype before = _service.released.size();
        {
            DisplaySleepInhibitor inhibitor;
            inhibitor.setActive(true);
            QTRY_VERIFY(inhibitor.inhibiting());
        }
        QTRY_COMPARE(_service.released.size(), before + 1);
    }
};

QTEST_MAIN(TestDisplaySleep)
#include "tst_display_sleep.moc"
