/*
 * Drives the replay screen from the hub to a past programme and back, comparing what it shows with
 * channels read straight from the provider. The steps form one chain: a category fills the channel
 * list, a channel fills its programmes, and a programme starts the player. Each click is followed
 * by a wait on the screen's state object, and the next list is read after that. The last part
 * changes the stored playback engine, so the next programme goes to a fake VLC while the built-in
 * player empties. The same window, storage and player serve all the steps.
 */
#include "window_fixture.h"

#include "features/replay/replay_screen_state.h"
#include "support/fake_vlc.h"

// The replay screen in the real window against the demo provider.
class TestWindowReplay : public QObject
{
    Q_OBJECT

private slots:
    // The style has to be chosen before an engine loads any Qt Quick Controls.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }

    // Hub, "REPLAY", a catch-up category, a channel, a past programme that plays.
    void replayPlaysAPastProgrammeFromTheHub()
    {
        auto secrets = std::make_shared<MemoryCredentialBackend>();
        CredentialVault::setDefaultBackend(secrets);
        DemoProvider provider;
        QVERIFY(provider.port != 0);
        test::TempStore store;
        auto storage = store.open();
        const auto shot = [](QQuickWindow *window, const char *name) { saveScreenshot(window, name, 700, true); };

        // The engine is declared after the storage, provider and credentials, so it is destroyed
        // before them and the app never outlives what it uses.
        QQmlApplicationEngine engine;
        QQuickWindow *window = nullptr;
        QQuickItem *form = startAtFirstForm(engine, storage.get(), &window);
        QVERIFY(form);
        window->resize(1440, 900);
        auto *connect = form->property("screen").value<AddXtreamState *>();
        connect->setFields(QStringLiteral("Demo"), provider.address(), QLatin1String(demo::DemoServer::kUsername),
                           QLatin1String(demo::DemoServer::kPassword), false);
        test::await(connect->_connect());
        QQuickItem *hub = nullptr;
        QTRY_VERIFY((hub = window->findChild<QQuickItem *>(QStringLiteral("hubFrame"))));
        auto *hubState = hub->findChild<HubScreenState *>();
        // The replay screen is opened from a hub that has finished loading, so the two loads do
        // not overlap.
        QTRY_VERIFY(hubState->libraryLoaded() && !hubState->loading());

        // The demo's own catch-up channels and the categories they are in.
        PlaylistProvider *demo = window->findChild<RootScreenState *>()->activeProvider();
        const auto channels = test::await(demo->getLiveChannels());
        // A set, because several catch-up channels may share a category. It is the expected result
        // that the screen's own category list is checked against.
        QSet<QString> catchupCategories;
        for (const Channel &channel : *channels) {
            if (channel.tvArchive)
                catchupCategories.insert(channel.categoryId);
        }
        QVERIFY(!catchupCategories.isEmpty());

        // "REPLAY" opens the screen.
        QQuickItem *tile = findItem(hub, QStringLiteral("replayTile"));
        QVERIFY(tile);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(tile));
        QQuickItem *page = nullptr;
        QTRY_VERIFY((page = window->findChild<QQuickItem *>(QStringLiteral("replayScreen"))));
        auto *navigation = window->findChild<QQuickItem *>(QStringLiteral("navigation"));
        QTRY_VERIFY(!navigation->property("busy").toBool());
        auto *state = page->findChild<ReplayScreenState *>();
        QVERIFY(state);
        QTRY_VERIFY(!state->loadingCategories() && !state->loadingChannels());
        QCOMPARE(state->message(), QString());
        // At least two categories are needed, one with catch-up channels and one without.
        QVERIFY(state->categories().size() > 1);

        // A category without catch-up channels is listed and says so.
        QString emptyCategory;
        QString catchupCategory;
        // One pass takes the first category of each kind, and an empty id means "none yet". With A
        // lacking catch-up and B and C having it, the result is A as the empty one and B as the
        // other.
        for (const ContentCategory &category : state->categories()) {
            if (catchupCategories.contains(category.id)) {
                if (catchupCategory.isEmpty())
                    catchupCategory = category.id;
            } else if (emptyCategory.isEmpty()) {
                emptyCategory = category.id;
            }
        }
        QVERIFY(!catchupCategory.isEmpty() && !emptyCategory.isEmpty());
        shot(window, "replay-first-view-1440x900.png");
        QQuickItem *emptyTile = nullptr;
        // The tile's object name ends in the category id, so it is found without knowing its
        // place. It is polled for because the list makes its tiles in its own time.
        QTRY_VERIFY((emptyTile = findItem(page, QStringLiteral("replayCategory-") + emptyCategory)));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(emptyTile));
        // The id is checked together with the flag: the flag alone could still be down from the
        // earlier load, before the click has taken effect.
        QTRY_VERIFY(state->categoryIdText() == emptyCategory && !state->loadingChannels());
        QQuickItem *none = findItem(page, QStringLiteral("noCatchupChannels"));
        QTRY_VERIFY(none->isVisible());
        QCOMPARE(none->property("text").toString(), QStringLiteral("No catch-up channels were supplied in this category."));
        QVERIFY(findItem(page, QStringLiteral("replayGuideHint"))->isVisible());
        shot(window, "replay-empty-category-1440x900.png");

        // A catch-up category, then its first channel.
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                          centreOf(findItem(page, QStringLiteral("replayCategory-") + catchupCategory)));
        QTRY_VERIFY(state->categoryIdText() == catchupCategory && !state->loadingChannels());
        QVERIFY(state->channels()->count() > 0);
        // Taken as a value, so the id and archive length stay at hand for the checks below.
        const Channel channel = state->channels()->channelAt(0);
        QVERIFY(channel.tvArchive);
        QQuickItem *channelTile = nullptr;
        QTRY_VERIFY((channelTile = findItem(page, QStringLiteral("replayChannel-") + channel.id)));
        // The line is the plain number of days and a fixed ending: 7 gives "7 day archive".
        QCOMPARE(findItem(channelTile, QStringLiteral("archiveLine"))->property("text").toString(),
                 QString::number(channel.tvArchiveDuration) + QStringLiteral(" day archive"));
        QQuickItem *logo = findItem(channelTile, QStringLiteral("replayChannelLogo"));
        QCOMPARE(logo->width(), 42.0);
        QCOMPARE(logo->height(), 42.0);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(channelTile));
        QTRY_COMPARE(state->selectedId(), channel.id);
        // The guide is fetched once the channel is selected, and the list is not complete before
        // this flag drops.
        QTRY_VERIFY(!state->loadingGuide());
        QCOMPARE(state->message(), QString());
        QVERIFY(state->programmes()->count() > 0);
        // Newest first, every one ended.
        const QList<EpgProgramme> &offered = state->programmeList();
        // Both ends of the list are compared. The strict comparison of the starts needs at least
        // two programmes, and the second one is played later.
        QVERIFY(*offered.constFirst().end < QDateTime::currentDateTime());
        QVERIFY(*offered.constFirst().start > *offered.constLast().start);

        // The first past programme plays in the window from the provider's archive.
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = findItem(page, QStringLiteral("replayProgramme-0"))));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(row));
        QTRY_VERIFY(state->hasSelectedProgramme());
        QCOMPARE(state->selectedProgramme()->id, offered.constFirst().id);
        PlayerService *player = state->player();
        QVERIFY(player);
        const QString archive = QStringLiteral("/timeshift/demo/demo/30/");
        // The path is read back from mpv itself, so it shows which address was really opened and
        // not just what the screen asked for.
        QTRY_VERIFY_WITH_TIMEOUT(player->readMpvProperty(QStringLiteral("path")).contains(archive), 10000);
        // The slash and the dot pin the whole id: for channel 12, "/12." matches but "/112." does
        // not.
        QVERIFY(player->readMpvProperty(QStringLiteral("path")).contains(QLatin1Char('/') + channel.id + QLatin1Char('.')));
        // Positions are in microseconds: half a second of playback proves that the archive stream
        // delivers.
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 500000, 30000);
        auto *view = page->findChild<QQuickItem *>(QStringLiteral("playerView"));
        QVERIFY(view);
        QTRY_VERIFY(view->property("videoItem").value<QQuickItem *>()->property("framesRendered").toInt() > 5);
        QTRY_VERIFY(!state->opening());
        QCOMPARE(state->message(), QString());
        QVERIFY(row->property("selected").toBool());

        // The layout: 230 and 330 wide columns, the picture over the list at 5 : 4.
        QCOMPARE(findItem(page, QStringLiteral("replayCategoryPanel"))->width(), 230.0);
        QCOMPARE(findItem(page, QStringLiteral("replayChannelPanel"))->width(), 330.0);
        const qreal video = findItem(page, QStringLiteral("replayVideoArea"))->height();
        const qreal list = findItem(page, QStringLiteral("replayProgrammePanel"))->height();
        // 5 : 4 is 1.25, as with 500 over 400. The tolerance of 0.01 leaves room for heights
        // rounded to whole pixels.
        QVERIFY2(qAbs(video / list - 1.25) < 0.01, qPrintable(QString::number(video / list)));
        QVERIFY(!findItem(page, QStringLiteral("chooseChannelHint"))->isVisible());
        shot(window, "replay-1440x900.png");

        // The banner shows a failure until "Dismiss".
        test::await(state->_play(EpgProgramme{}));
        QQuickItem *banner = findItem(page, QStringLiteral("replayMessageBanner"));
        QTRY_VERIFY(banner->isVisible());
        QVERIFY(state->message().startsWith(QStringLiteral("Could not play catch-up programme: ")));
        shot(window, "replay-message-1440x900.png");
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(findItem(banner, QStringLiteral("dismissMessageButton"))));
        QTRY_VERIFY(!banner->isVisible());
        // Dismissing clears the message and leaves the programme list as it was.
        QCOMPARE(state->programmes()->count(), offered.size());

        // With VLC chosen, the next programme goes to VLC: the picture stops and says so.
        {
            // The fake lives for this block and must be ready before the setting changes, since
            // the next click starts it.
            test::FakeVlc vlc(true);
            QVERIFY(vlc.ready());
            // The stored settings are loaded and just the engine is replaced, so the others
            // survive. The open screen is not told by the test: it has to take the change from
            // what was saved.
            test::await(VeloraSettings::load(*storage).copyWith({.playbackEngine = QStringLiteral("vlc")}).save(*storage));
            QQuickItem *second = nullptr;
            QTRY_VERIFY((second = findItem(page, QStringLiteral("replayProgramme-1"))));
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(second));
            QTRY_VERIFY(state->playingExternally());
            QTRY_VERIFY(vlc.ran());
            QVERIFY(vlc.arguments().contains("/timeshift/demo/demo/30/"));
            // The search starts at the video area, so a box of the same name elsewhere on the page
            // would not count.
            QQuickItem *vlcBox = findItem(findItem(page, QStringLiteral("replayVideoArea")), QStringLiteral("playingInVlc"));
            QTRY_VERIFY(vlcBox->isVisible());
            // mpv has no path when nothing is loaded, so an empty string means the earlier
            // programme was really stopped and does not play on behind VLC.
            QTRY_VERIFY(player->readMpvProperty(QStringLiteral("path")).isEmpty());
            QCOMPARE(state->selectedProgramme()->id, offered.at(1).id);
            shot(window, "replay-vlc-1440x900.png");
        }

        // Back to the hub.
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(findItem(page, QStringLiteral("replayBackButton"))));
        // Depth 1 is the hub alone, so the replay page has left the stack.
        QTRY_COMPARE(navigation->property("depth").toInt(), 1);
        CredentialVault::setDefaultBackend(nullptr);
    }
};

QTEST_MAIN(TestWindowReplay)
#include "tst_window_replay.moc"
