#include "core/player/playback_options_dialog_state.h"
#include "core/storage/storage_keys.h"
#include "support/media_server.h"
#include "support/temp_store.h"

#include <QTest>

using namespace velora;

namespace {

QStringList values(const QVariantList &choices, const char *field)
{
    QStringList list;
    for (const QVariant &choice : choices)
        list << choice.toMap().value(QLatin1String(field)).toString();
    return list;
}

} // namespace

class TestPlaybackDialog : public QObject
{
    Q_OBJECT

private slots:
    void trackLabels_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("label");
        QTest::newRow("automatic") << "auto" << "x" << "en" << "Automatic";
        QTest::newRow("off") << "no" << "" << "" << "Off";
        QTest::newRow("all parts") << "2" << "Commentary" << "en" << "English · Commentary · Track 2";
        QTest::newRow("upper-case code") << "3" << "" << "FR" << "French · Track 3";
        QTest::newRow("three-letter code as reported") << "4" << "" << "eng" << "eng · Track 4";
        QTest::newRow("blank parts") << "5" << "  " << " " << "Track 5";
    }

    void trackLabels()
    {
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QString, language);
        QTEST(playbackTrackLabel(id, title, language), "label");
    }

    void languageChoicesAddTrackLanguagesAndTheCurrentOne()
    {
        const auto choices = playbackLanguageChoices(QStringLiteral("sv"), {QStringLiteral("eng"), QStringLiteral("FRA"),
                                                                           QStringLiteral("en"), QStringLiteral("not a code")});
        QCOMPARE(choices.size(), 16 + 3);
        QCOMPARE(choices.first(), std::make_pair(QString(), QStringLiteral("Automatic")));
        QCOMPARE(choices.at(16), std::make_pair(QStringLiteral("eng"), QStringLiteral("eng")));
        QCOMPARE(choices.at(17), std::make_pair(QStringLiteral("fra"), QStringLiteral("FRA")));
        QCOMPARE(choices.at(18), std::make_pair(QStringLiteral("sv"), QStringLiteral("sv")));
    }

    void dialogFollowsARealStream()
    {
        const QString media = test::TestMedia::directory();
        QVERIFY(!media.isEmpty());
        test::MediaServer server(media);
        test::TempStore store;
        auto storage = store.open();
        // Subtitles saved off, preferred subtitle language English.
        test::await(storage->write(QString::fromLatin1(keys::kPlaybackPreferences),
                                  Value(PlaybackPreferences{}.copyWith({.subtitles = false, .subtitleLanguage = QStringLiteral("en")}).toMap())));
        std::unique_ptr<PlayerService> player(PlayerService::create(storage.get()));
        test::await(player->setMpvProperty(QStringLiteral("ao"), QStringLiteral("null")));
        PlaybackOptionsDialogState dialog;
        dialog.setPlayer(player.get());

        // Nothing known yet: only the automatic and off entries.
        QCOMPARE(values(dialog.subtitleChoices(), "label"), (QStringList{QStringLiteral("Off"), QStringLiteral("Automatic")}));
        QCOMPARE(dialog.subtitlesNote(), QStringLiteral("No subtitle tracks reported by this stream."));
        QVERIFY(!dialog.hasAudioTracks());

        test::await(player->open(server.url(test::TestMedia::multiTrack())));
        QTRY_COMPARE_WITH_TIMEOUT(dialog.audioTracks().size(), 2, 5000);
        QCOMPARE(values(dialog.audioChoices(), "label"),
                 (QStringList{QStringLiteral("Automatic"), QStringLiteral("eng · Track 1"), QStringLiteral("fra · Track 2")}));
        const QStringList audioLanguages = values(dialog.audioLanguageChoices(), "value");
        QVERIFY(audioLanguages.contains(QStringLiteral("eng")));
        QVERIFY(audioLanguages.contains(QStringLiteral("fra")));
        QCOMPARE(dialog.subtitlesNote(), QStringLiteral("Remember on/off for future playback."));
        // Saved off: the switch shows off although the stream has subtitles.
        QVERIFY(!dialog.subtitlesOn());
        QCOMPARE(dialog.subtitleValue(), QStringLiteral("no"));

        // Switching on picks the track in the preferred language and remembers "on".
        dialog.setSubtitlesOn(true);
        QTRY_COMPARE(player->currentSubtitleTrack(), QStringLiteral("1"));
        QTRY_VERIFY(dialog.subtitlesOn());
        QCOMPARE(dialog.subtitleValue(), QStringLiteral("1"));

        dialog.chooseAudio(QStringLiteral("2"));
        QTRY_COMPARE(dialog.audioValue(), QStringLiteral("2"));
        dialog.chooseFit(QStringLiteral("16:9"));
        QTRY_COMPARE(dialog.fitValue(), QStringLiteral("16:9"));
        QTRY_COMPARE(player->readMpvProperty(QStringLiteral("video-aspect-override")), QStringLiteral("1.777778"));
        dialog.chooseSpeed(QStringLiteral("1.25"));
        QTRY_COMPARE(dialog.speedValue(), QStringLiteral("1.25"));
        QCOMPARE(values(dialog.speedChoices(), "label"),
                 (QStringList{QStringLiteral("0.5×"), QStringLiteral("0.75×"), QStringLiteral("1× · Normal"), QStringLiteral("1.25×"),
                              QStringLiteral("1.5×"), QStringLiteral("1.75×"), QStringLiteral("2.0×")}));

        // A live stream: normal speed shown and nothing changes it.
        test::await(player->open(server.url(test::TestMedia::transportStream()), std::nullopt, true));
        QVERIFY(dialog.isLive());
        QCOMPARE(dialog.speedValue(), QStringLiteral("1"));
        QTRY_COMPARE(player->readMpvProperty(QStringLiteral("speed")), QStringLiteral("1.000000"));
        test::await(player->dispose());
    }
};

QTEST_MAIN(TestPlaybackDialog)
#include "tst_playback_dialog.moc"
