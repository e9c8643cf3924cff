#include "core/player/playback_options.h"
#include "core/storage/storage_keys.h"
#include "support/temp_store.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>

using namespace velora;

namespace {

// A stored record with every field away from its default, fitted as given.
Value storedChoices(const QString &fit)
{
    return Value(PlaybackPreferences{}
                     .copyWith({.subtitles = false,
                                .audioLanguage = QStringLiteral("de"),
                                .subtitleLanguage = QStringLiteral("fr"),
                                .speed = 1.5,
                                .videoFit = fit})
                     .toMap());
}

// Records what the options ask of the player; can fail one kind of call.
class RecordingBackend : public PlaybackOptionsBackend
{
public:
    QStringList calls;
    QString failOn;
    int delayMs = 0;

    QCoro::Task<void> record(QString call)
    {
        if (delayMs > 0) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(delayMs);
            co_await timer;
        }
        calls << call;
        if (!failOn.isEmpty() && call.startsWith(failOn))
            throw std::runtime_error("player refused");
    }
    QCoro::Task<void> languages(QString audio, QString subtitle) override
    {
        return record(QStringLiteral("alang=%1 slang=%2").arg(languageCodes(audio), languageCodes(subtitle)));
    }
    QCoro::Task<void> audio(QString track) override { return record(QStringLiteral("aid=") + track); }
    QCoro::Task<void> subtitle(QString track) override { return record(QStringLiteral("sid=") + track); }
    QCoro::Task<void> rate(double speed) override { return record(QStringLiteral("speed=") + QString::number(speed)); }
    QCoro::Task<void> aspect(QString fit) override { return record(QStringLiteral("aspect=") + fit); }
};

const QString kKey = QString::fromLatin1(keys::kPlaybackPreferences);

} // namespace

class TestPlaybackOptions : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        test::TempStore store;
        std::unique_ptr<AppStorage> storage = store.open();
        RecordingBackend *backend = new RecordingBackend;
        std::unique_ptr<PlaybackOptions> options;
        Fixture(const std::optional<Value> &stored = std::nullopt)
        {
            if (stored)
                test::await(storage->write(kKey, *stored));
            options = std::make_unique<PlaybackOptions>(std::unique_ptr<PlaybackOptionsBackend>(backend), storage.get());
        }
        PlaybackPreferences saved() const { return PlaybackPreferences::fromMap(storage->read(kKey)); }
    };

private slots:
    void storedRecordsReadLeniently_data()
    {
        QTest::addColumn<Value>("stored");
        QTest::addColumn<bool>("subtitles");
        QTest::addColumn<QString>("audio");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("fit");

        QTest::newRow("not a map") << Value(QStringLiteral("x")) << true << QString() << QString() << 1.0 << QStringLiteral("fit");
        QTest::newRow("speed as a word") << Value(ValueMap{{QStringLiteral("speed"), Value(QStringLiteral("fast"))}})
                                         << true << QString() << QString() << 1.0 << QStringLiteral("fit");
        QTest::newRow("speed as text") << Value(ValueMap{{QStringLiteral("speed"), Value(QStringLiteral("1.5"))}})
                                       << true << QString() << QString() << 1.5 << QStringLiteral("fit");
        QTest::newRow("speed off the list") << Value(ValueMap{{QStringLiteral("speed"), Value(3.0)}})
                                            << true << QString() << QString() << 1.0 << QStringLiteral("fit");
        QTest::newRow("upper-case language") << Value(ValueMap{{QStringLiteral("audio_language"), Value(QStringLiteral(" EN "))}})
                                             << true << QStringLiteral("en") << QString() << 1.0 << QStringLiteral("fit");
        QTest::newRow("language name") << Value(ValueMap{{QStringLiteral("audio_language"), Value(QStringLiteral("english"))}})
                                       << true << QString() << QString() << 1.0 << QStringLiteral("fit");
        QTest::newRow("region") << Value(ValueMap{{QStringLiteral("subtitle_language"), Value(QStringLiteral("pt-br"))}})
                                << true << QString() << QStringLiteral("pt-br") << 1.0 << QStringLiteral("fit");
        QTest::newRow("subtitles as text") << Value(ValueMap{{QStringLiteral("subtitles"), Value(QStringLiteral("false"))}})
                                           << true << QString() << QString() << 1.0 << QStringLiteral("fit");
        QTest::newRow("subtitles off") << Value(ValueMap{{QStringLiteral("subtitles"), Value(false)}})
                                       << false << QString() << QString() << 1.0 << QStringLiteral("fit");
        QTest::newRow("unknown fit") << Value(ValueMap{{QStringLiteral("video_fit"), Value(QStringLiteral("zoom"))}})
                                     << true << QString() << QString() << 1.0 << QStringLiteral("fit");
        QTest::newRow("known fit") << Value(ValueMap{{QStringLiteral("video_fit"), Value(QStringLiteral("4:3"))}})
                                   << true << QString() << QString() << 1.0 << QStringLiteral("4:3");
    }

    void storedRecordsReadLeniently()
    {
        QFETCH(Value, stored);
        const PlaybackPreferences p = PlaybackPreferences::fromMap(stored);
        QTEST(p.subtitles, "subtitles");
        QTEST(p.audioLanguage, "audio");
        QTEST(p.subtitleLanguage, "subtitle");
        QTEST(p.speed, "speed");
        QTEST(p.videoFit, "fit");
    }

    void recordHasExactlyFiveKeysAndCopyWithFallsBackToDefaults()
    {
        const PlaybackPreferences p =
            PlaybackPreferences{}.copyWith({.subtitles = false, .audioLanguage = QStringLiteral("fr"), .speed = 1.5});
        QCOMPARE(p.toMap().keys(), (QStringList{QStringLiteral("subtitles"), QStringLiteral("audio_language"),
                                                QStringLiteral("subtitle_language"), QStringLiteral("speed"),
                                                QStringLiteral("video_fit")}));
        QVERIFY(p.toMap().value(QStringLiteral("speed")).isDouble());
        // An invalid value falls back to the default, not to the previous value.
        const PlaybackPreferences q = p.copyWith({.speed = 3.0, .videoFit = QStringLiteral("zoom")});
        QCOMPARE(q.speed, 1.0);
        QCOMPARE(q.videoFit, QStringLiteral("fit"));
        QCOMPARE(q.audioLanguage, QStringLiteral("fr"));
    }

    void languageCodesAddPlayerCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("codes");
        QTest::newRow("fr") << QStringLiteral("fr") << QStringLiteral("fr,fra,fre");
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("en,eng");
        QTest::newRow("zh") << QStringLiteral("zh") << QStringLiteral("zh,zho,chi");
        QTest::newRow("unknown") << QStringLiteral("sv") << QStringLiteral("sv");
        QTest::newRow("empty") << QString() << QString();
    }

    void languageCodesAddPlayerCodes()
    {
        QFETCH(QString, code);
        QTEST(languageCodes(code), "codes");
    }

    void prepareAppliesTheSavedRecordInOrder()
    {
        Fixture f(storedChoices(QStringLiteral("16:9")));
        test::await(f.options->prepare(false));
        QCOMPARE(f.backend->calls, (QStringList{QStringLiteral("alang=de,deu,ger slang=fr,fra,fre"), QStringLiteral("aid=auto"),
                                                QStringLiteral("sid=no"), QStringLiteral("speed=1.5"), QStringLiteral("aspect=16:9")}));
        QVERIFY(!f.options->isLive());
    }

    void liveTvPlaysAtNormalSpeedAndKeepsTheSavedSpeed()
    {
        Fixture f(Value(PlaybackPreferences{}.copyWith({.speed = 1.5}).toMap()));
        test::await(f.options->prepare(true));
        QVERIFY(f.backend->calls.contains(QStringLiteral("speed=1")));
        f.backend->calls.clear();
        test::await(f.options->setSpeed(2.0));
        QVERIFY(f.backend->calls.isEmpty());
        QCOMPARE(f.saved().speed, 1.5);
        test::await(f.options->prepare(false));
        test::await(f.options->setSpeed(2.0));
        QCOMPARE(f.backend->calls.last(), QStringLiteral("speed=2"));
        QCOMPARE(f.saved().speed, 2.0);
    }

    void languagesWaitForTheNextStream()
    {
        Fixture f;
        test::await(f.options->setLanguage(std::nullopt, QStringLiteral("fr")));
        QVERIFY(f.backend->calls.isEmpty());
        QCOMPARE(f.saved().subtitleLanguage, QStringLiteral("fr"));
        test::await(f.options->prepare(false));
        QCOMPARE(f.backend->calls.first(), QStringLiteral("alang= slang=fr,fra,fre"));
    }

    void subtitleOffIsRememberedForTheNextStream()
    {
        Fixture f;
        test::await(f.options->selectSubtitle(QStringLiteral("no")));
        QCOMPARE(f.saved().subtitles, false);
        f.backend->calls.clear();
        test::await(f.options->prepare(false));
        QVERIFY(f.backend->calls.contains(QStringLiteral("sid=no")));
        // Choosing a track is applied but not stored; the on/off state is.
        test::await(f.options->selectAudio(QStringLiteral("2")));
        test::await(f.options->selectSubtitle(QStringLiteral("3")));
        QCOMPARE(f.saved().subtitles, true);
        QCOMPARE(f.backend->calls.mid(f.backend->calls.size() - 2), (QStringList{QStringLiteral("aid=2"), QStringLiteral("sid=3")}));
    }

    void resetRestoresDefaults()
    {
        Fixture f(storedChoices(QStringLiteral("fill")));
        test::await(f.options->reset());
        QCOMPARE(f.backend->calls, (QStringList{QStringLiteral("alang= slang="), QStringLiteral("aid=auto"), QStringLiteral("sid=auto"),
                                                QStringLiteral("speed=1"), QStringLiteral("aspect=fit")}));
        QCOMPARE(f.storage->read(kKey), Value(PlaybackPreferences{}.toMap()));
        QCOMPARE(f.options->videoFit(), QStringLiteral("fit"));
    }

    void invalidValuesDoNothing()
    {
        Fixture f;
        test::await(f.options->setFit(QStringLiteral("zoom")));
        test::await(f.options->setSpeed(3.0));
        QVERIFY(f.backend->calls.isEmpty());
        QVERIFY(!f.storage->contains(kKey));
    }

    void operationsRunInCallOrderEachSavingThePreviousChange()
    {
        Fixture f;
        f.backend->delayMs = 30;
        test::await(f.options->prepare(false));
        QSignalSpy changed(f.options.get(), &PlaybackOptions::changed);
        // Started together; the slow first one still finishes first.
        auto first = f.options->setFit(QStringLiteral("fill"));
        auto second = f.options->setSpeed(1.25);
        QVERIFY(f.options->busy());
        test::await(std::move(second));
        test::await(std::move(first));
        QCOMPARE(f.backend->calls.mid(f.backend->calls.size() - 2), (QStringList{QStringLiteral("aspect=fill"), QStringLiteral("speed=1.25")}));
        QCOMPARE(f.saved().videoFit, QStringLiteral("fill"));
        QCOMPARE(f.saved().speed, 1.25);
        QVERIFY(!f.options->busy());
        QCOMPARE(changed.size(), 4);
    }

    void aFailureSetsTheErrorAndTheQueueGoesOn()
    {
        Fixture f;
        f.backend->failOn = QStringLiteral("aspect");
        test::await(f.options->setFit(QStringLiteral("fill")));
        QCOMPARE(f.options->errorText(), QStringLiteral("Could not apply or save playback options. Please try again."));
        QVERIFY(!f.options->busy());
        QCOMPARE(f.saved().videoFit, QStringLiteral("fit"));
        test::await(f.options->setSpeed(1.5));
        QVERIFY(!f.options->error());
        QCOMPARE(f.saved().speed, 1.5);
    }

    void closeWaitsThenSkipsEverything()
    {
        Fixture f;
        f.backend->delayMs = 30;
        QSignalSpy changed(f.options.get(), &PlaybackOptions::changed);
        auto running = f.options->setFit(QStringLiteral("fill"));
        test::await(f.options->close());
        QCOMPARE(f.backend->calls, QStringList{QStringLiteral("aspect=fill")});
        test::await(std::move(running));
        const qsizetype told = changed.size();
        test::await(f.options->setSpeed(1.5));
        QCOMPARE(f.backend->calls.size(), 1);
        QCOMPARE(changed.size(), told);
    }
};

QTEST_MAIN(TestPlaybackOptions)
#include "tst_playback_options.moc"
