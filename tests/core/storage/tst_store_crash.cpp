#include "core/storage/app_storage.h"
#include "support/temp_store.h"

#include <QProcess>
#include <QTest>

#include <csignal>

using namespace velora;
using velora::test::TempStore;

class TestStoreCrash : public QObject
{
    Q_OBJECT

private slots:
    // A writer killed in the middle of a stream of appends loses nothing it
    // had acknowledged; a torn last frame is dropped at the next opening.
    void killedWriterLosesNoAcknowledgedWrite_data()
    {
        QTest::addColumn<int>("killAfter");
        QTest::newRow("early") << 40;
        QTest::newRow("after compactions") << 1500;
    }

    void killedWriterLosesNoAcknowledgedWrite()
    {
        QFETCH(int, killAfter);
        TempStore store;
        QProcess writer;
        writer.setProcessChannelMode(QProcess::SeparateChannels);
        writer.start(QStringLiteral(VELORA_STORE_WRITER), {store.path()});
        QVERIFY(writer.waitForStarted());

        int lastAck = -1;
        QByteArray pending;
        QElapsedTimer timer;
        timer.start();
        while (lastAck < killAfter && timer.elapsed() < 30000) {
            if (!writer.waitForReadyRead(5000))
                break;
            pending += writer.readAllStandardOutput();
            qsizetype newline;
            while ((newline = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(newline);
                pending.remove(0, newline + 1);
                if (line.startsWith("ack "))
                    lastAck = line.mid(4).toInt();
            }
        }
        ::kill(pid_t(writer.processId()), SIGKILL);
        writer.waitForFinished();
        // Anything still in the pipe was acknowledged before the kill, too.
        pending += writer.readAllStandardOutput();
        for (const QByteArray &line : pending.split('\n')) {
            if (line.startsWith("ack "))
                lastAck = std::max(lastAck, line.mid(4).toInt());
        }
        QVERIFY2(lastAck >= killAfter, "the writer did not get far enough");

        auto storage = store.open();
        const QString padding(200, QLatin1Char('x'));
        // Each key holds its newest acknowledged value, or a newer one that
        // reached the file before the kill.
        for (int i = std::max(0, lastAck - 499); i <= lastAck; ++i) {
            const QString key = QStringLiteral("key-%1").arg(i % 500);
            const QString value = storage->readString(key).value_or(QString());
            const int written = value.section(QLatin1Char('-'), 1, 1).toInt();
            QVERIFY2(value.endsWith(padding) && written >= i,
                     qPrintable(QStringLiteral("%1 holds %2, acknowledged %3").arg(key, value.left(20)).arg(i)));
        }
    }
};

QTEST_GUILESS_MAIN(TestStoreCrash)
#include "tst_store_crash.moc"
