// The movies and series screens in the real window against the demo provider.
#include "window_fixture.h"

#include "features/movies/movies_screen_state.h"
#include "features/series/series_screen_state.h"

namespace {
// Opening a stream, drawing its first frames and switching tracks wait on libmpv and the
// demo provider, which a machine busy with other tests (or a sanitized build) slows a lot.
constexpr int kPlaybackTimeoutMs = 30000;
}

// One long slot walks a single window through both screens, so a later step relies on what earlier
// steps left behind: the selected movie, the saved progress, the navigation depth and the player.
// A failed check returns from the slot at once, and the steps after it do not run.
class TestWindowMedia : public QObject
{
    Q_OBJECT

private slots:
    // Qt Quick Controls reads the style when its QML module is first loaded, so it is set before
    // any engine exists.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }

    // From the startup section "movies" to a movie resumed and an episode played;
    // the hub's "Continue Watching" shows both afterwards.
    void moviesAndSeriesJourney()
    {
        // The backend is the default before the app starts, so the login given below is handled by
        // it and not by the system's credential store.
        auto secrets = std::make_shared<MemoryCredentialBackend>();
        CredentialVault::setDefaultBackend(secrets);
        DemoProvider provider;
        QVERIFY(provider.port != 0);
        test::TempStore store;
        auto storage = store.open();
        const auto shot = [](QQuickWindow *window, const char *name) { saveScreenshot(window, name, 700, true); };

        // Saved before the engine starts, because the startup section is read from storage on the
        // way in. The other settings keep their defaults.
        test::await(VeloraSettings().copyWith({.startupSection = QStringLiteral("movies")}).save(*storage));
        QQmlApplicationEngine engine;
        QQuickWindow *window = nullptr;
        QQuickItem *form = startAtFirstForm(engine, storage.get(), &window);
        QVERIFY(form);
        window->resize(1440, 900);
        // The form is filled through its state object and not by typing: the journey under test
        // begins after the login.
        auto *connect = form->property("screen").value<AddXtreamState *>();
        connect->setFields(QStringLiteral("Demo"), provider.address(), QLatin1String(demo::DemoServer::kUsername),
                           QLatin1String(demo::DemoServer::kPassword), false);
        test::await(connect->_connect());
        auto *navigation = window->findChild<QQuickItem *>(QStringLiteral("navigation"));
        QVERIFY(navigation);

        // The startup section opens movies above live TV, without a transition of its own.
        QQuickItem *page = nullptr;
        // The assignment sits inside the macro, so the lookup is repeated on each poll until the
        // page exists, and the pointer is set once the wait succeeds.
        QTRY_VERIFY((page = window->findChild<QQuickItem *>(QStringLiteral("moviesScreen"))));
        // Depth counts the stacked pages: hub, live TV and movies make 3. Leaving the media screen
        // brings it to 2, and "Home" to 1.
        QTRY_COMPARE(navigation->property("depth").toInt(), 3);
        QVERIFY(window->findChild<QQuickItem *>(QStringLiteral("liveTvScreen")));
        auto *movies = page->findChild<MoviesScreenState *>();
        QVERIFY(movies);
        // Categories and items have separate flags, and both must be down before the view or the
        // error text means anything.
        QTRY_VERIFY(!movies->loadingCategories() && !movies->loadingItems());
        // Clicks go to window coordinates worked out beforehand, so a page still sliding in would
        // be missed.
        QTRY_VERIFY(!navigation->property("busy").toBool());
        QCOMPARE(movies->loadError(), QString());
        QCOMPARE(findItem(page, QStringLiteral("mediaTopBar"))->height(), 72.0);
        QCOMPARE(findItem(page, QStringLiteral("mediaCategoryPanel"))->width(), 225.0);
        QVERIFY(findItem(page, QStringLiteral("chooseMessage"))->isVisible());

        // "All movies", then the grid's search.
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(findItem(page, QStringLiteral("allTile"))));
        QTRY_VERIFY(movies->allView() && !movies->loadingItems());
        // The count has to cover index 1, since the second card's name becomes the search text
        // below.
        const int all = movies->viewCount();
        QVERIFY(all > 2);
        QCOMPARE(findItem(page, QStringLiteral("titleCount"))->property("text").toString(), QStringLiteral("%1 titles").arg(all));
        // A name taken from the grid is sure to match at least one title, whatever the demo
        // provider supplies.
        const QString wanted = movies->grid()->cardAt(1).name;
        findItem(page, QStringLiteral("mediaSearchField"))->setProperty("text", wanted);
        QTRY_COMPARE(movies->query(), wanted);
        QVERIFY(movies->grid()->count() >= 1);
        // Searching narrows the grid but leaves the view's own total alone: with 12 titles and one
        // match, the grid may hold 1 while this count stays 12.
        QCOMPARE(movies->viewCount(), all);
        QVERIFY(findItem(page, QStringLiteral("clearSearchButton"))->isVisible());
        shot(window, "movies-search-1440x900.png");

        // The first card: details, then play.
        QQuickItem *grid = findItem(page, QStringLiteral("mediaGrid"));
        // The grid makes its cards after the model changes. Without the wait, constFirst() could
        // be called on an empty list.
        QTRY_VERIFY(!findItems(grid, QStringLiteral("cardPoster")).isEmpty());
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(findItems(grid, QStringLiteral("cardPoster")).constFirst()));
        QTRY_VERIFY(movies->hasSelection() && !movies->loadingDetails());
        // Id and name are copied from what was really selected, as the first match need not be the
        // card whose name was searched. They identify the movie in the stored progress and in the
        // hub at the end.
        const QString movieId = movies->selected()->id;
        const QString movieName = movies->selected()->name;
        QCOMPARE(movies->detailsError(), QString());
        QQuickItem *play = findItem(page, QStringLiteral("playFromStartButton"));
        QCOMPARE(play->property("text").toString(), QStringLiteral("Play movie"));
        // Nothing has been watched yet in this fresh storage, so there is no position to offer.
        QVERIFY(!findItem(page, QStringLiteral("resumeButton"))->isVisible());
        shot(window, "movies-details-1440x900.png");
        // The demo provider makes the film with ffmpeg when it is first asked for, which
        // takes long on a machine busy with other tests: it is made beforehand, so the
        // player is timed on opening it, not on its making.
        {
            PlaylistProvider *demo = window->findChild<RootScreenState *>()->activeProvider();
            const QUrl address = test::await(demo->resolveMovieStream(*movies->selected()));
            QNetworkAccessManager network;
            QNetworkRequest request(address);
            // The transfer timeout aborts a reply on which no data moves for four minutes. The
            // wait below has the same length, so a stalled download ends as a failed check and not
            // as a hang.
            request.setTransferTimeout(240000);
            // The reply is owned here and declared after its manager, so it is destroyed first.
            std::unique_ptr<QNetworkReply> made(network.get(request));
            QVERIFY(QTest::qWaitFor([&] { return made->isFinished(); }, 240000));
            QCOMPARE(made->error(), QNetworkReply::NoError);
        }
        // The column settles as the details arrive: the button pressed where it ends up.
        QTest::qWait(300);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(play));
        QTRY_VERIFY_WITH_TIMEOUT(movies->current(), kPlaybackTimeoutMs);
        PlayerService *player = movies->player();
        QVERIFY(player);
        // Durations and positions are in microseconds, so 60 * 1000000 asks for more than one
        // minute of film. The message is put together after the wait and shows the last error,
        // duration and path.
        QTRY_VERIFY2_WITH_TIMEOUT(player->playing() && player->duration() > 60 * 1000000,
                                  qPrintable(movies->playbackError() + QStringLiteral(" duration %1 path %2")
                                                                          .arg(player->duration())
                                                                          .arg(player->readMpvProperty(QStringLiteral("path")))),
                                  60000);
        QQuickItem *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = page->findChild<QQuickItem *>(QStringLiteral("playerView"))), kPlaybackTimeoutMs);
        // The frame counter belongs to the video item: it shows that pictures reach the window,
        // which a running player alone does not prove.
        QTRY_VERIFY_WITH_TIMEOUT(view->property("videoItem").value<QQuickItem *>()->property("framesRendered").toInt() > 5, kPlaybackTimeoutMs);
        QVERIFY(findItem(page, QStringLiteral("mediaPlaybackControls"))->isVisible());

        // Two audio tracks, the second chosen in the options dialog.
        QTRY_VERIFY_WITH_TIMEOUT(player->audioTracksVariant().size() >= 2, kPlaybackTimeoutMs);
        auto *optionsButton = view->findChild<QQuickItem *>(QStringLiteral("playbackOptionsButton"));
        QVERIFY(optionsButton);
        // The signal is emitted directly, so it does not matter whether the controls are under the
        // pointer at this moment.
        QMetaObject::invokeMethod(optionsButton, "clicked");
        // A Qt Quick popup is a QObject but not an item, so it is looked up as a plain QObject
        // from the window.
        auto *dialog = window->findChild<QObject *>(QStringLiteral("playbackOptionsDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QObject *audioChoice = dialog->findChild<QObject *>(QStringLiteral("audioTrackChoice"));
        QVERIFY(audioChoice);
        const QVariantList choices = audioChoice->property("choices").toList();
        // "Automatic" and the tracks, English and French among them.
        QCOMPARE(choices.size(), 3);
        // The track playing now must differ from the one about to be chosen, or the comparison
        // after the choice would pass without a switch.
        const QString before = player->currentAudioTrack();
        const QString second = choices.last().toMap().value(QStringLiteral("value")).toString();
        QVERIFY(second != before);
        QMetaObject::invokeMethod(audioChoice, "chosen", Q_ARG(QString, second));
        QTRY_COMPARE_WITH_TIMEOUT(player->currentAudioTrack(), second, kPlaybackTimeoutMs);
        shot(window, "movies-options-1440x900.png");
        QMetaObject::invokeMethod(dialog, "close");
        // "visible" stays true until the closing transition is over. The stop button is clicked
        // later, when the dialog can no longer cover it.
        QTRY_VERIFY(!dialog->property("visible").toBool());

        // Stopped at about 40 s, the movie offers to resume there.
        movies->seek(40);
        // seek() takes seconds while position() gives microseconds, hence the factor of a million.
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 40 * 1000000, 10000);
        shot(window, "movies-player-1440x900.png");
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(findItem(page, QStringLiteral("stopButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(!movies->current(), kPlaybackTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(findItem(page, QStringLiteral("resumeButton"))->isVisible(), kPlaybackTimeoutMs);
        const qint64 saved = movies->selectedSavedSeconds();
        // The film plays on between the seek and the stop, so the saved second may lie up to two
        // beyond the target.
        QVERIFY2(saved >= 40 && saved <= 42, qPrintable(QString::number(saved)));
        QCOMPARE(findItem(page, QStringLiteral("resumeButton"))->property("text").toString(),
                 QStringLiteral("Resume at ") + MediaScreenState::_formatDuration(saved));
        QCOMPARE(findItem(page, QStringLiteral("playFromStartButton"))->property("text").toString(), QStringLiteral("Play from start"));
        // A new preferences object reads the same storage, so this checks what was written and not
        // what the screen remembers.
        QCOMPARE(MoviePreferences(QStringLiteral("Demo"), storage.get()).loadProgressSeconds().find(movieId) != nullptr, true);
        // Reopened from the continue view, it resumes near there.
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(findItem(page, QStringLiteral("continueTile"))));
        QTRY_VERIFY(movies->viewKeyText() == QLatin1String(MoviesScreenState::kContinueView) && !movies->loadingItems());
        // One movie has been played, so the continue view holds exactly that one and index 0 below
        // is it.
        QCOMPARE(movies->grid()->count(), 1);
        movies->selectAt(0);
        QTRY_VERIFY(movies->hasSelection() && !movies->loadingDetails());
        QTest::qWait(300);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(findItem(page, QStringLiteral("resumeButton"))));
        // With 41 s saved, 38 s is enough. A film started from zero could not get that far within
        // the 10 s allowed, so passing means it really resumed.
        QTRY_VERIFY2_WITH_TIMEOUT(movies->current() && player->position() >= (saved - 3) * 1000000,
                                  qPrintable(movies->playbackError() + QStringLiteral(" at %1").arg(player->position())), 10000);
        shot(window, "movies-resumed-1440x900.png");

        // "Series" puts the series screen in the movies screen's place; playback stops.
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(findItem(page, QStringLiteral("navSeries"))));
        QQuickItem *seriesPage = nullptr;
        QTRY_VERIFY((seriesPage = window->findChild<QQuickItem *>(QStringLiteral("seriesScreen"))));
        // The movies page is destroyed here. Pointers into it, such as page, movies and view, must
        // not be used after this line; the player is used further on.
        QTRY_VERIFY(!window->findChild<QQuickItem *>(QStringLiteral("moviesScreen")));
        // The depth is still 3 because the page was replaced and not pushed on top.
        QTRY_COMPARE(navigation->property("depth").toInt(), 3);
        auto *series = seriesPage->findChild<SeriesScreenState *>();
        QVERIFY(series);
        QTRY_VERIFY(!series->loadingCategories() && !series->loadingItems());
        // Loaded without a category and awaited, so the loop below reads a filled grid.
        test::await(series->_loadSeries(std::nullopt));
        // A series with two seasons: season 2, episode 3.
        int row = -1;
        // The row is found by id, so the order of the list does not matter. If the id is absent,
        // row stays -1 and the check after the loop fails.
        for (int i = 0; i < series->grid()->count(); ++i) {
            if (series->grid()->cardAt(i).id == QLatin1String("5002"))
                row = i;
        }
        QVERIFY(row >= 0);
        series->selectAt(row);
        QTRY_VERIFY(series->hasSelection() && !series->loadingDetails());
        const QString seriesName = series->selected()->name;
        QCOMPARE(series->seasonsVariant().size(), 2);
        QCOMPARE(series->shownSeason(), 1);
        QObject *picker = findItem(seriesPage, QStringLiteral("seasonPicker"));
        QVERIFY(picker && picker->property("visible").toBool());
        // The picker's argument is an index from zero: 1 stands for the second entry, season 2.
        QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 1));
        QTRY_COMPARE(series->shownSeason(), 2);
        QTRY_COMPARE(findItems(seriesPage, QStringLiteral("episodeTile")).size(), 4);
        shot(window, "series-seasons-1440x900.png");
        // Index 2 is the third tile of the season. The id 5002203 checked below confirms that the
        // right episode was opened.
        QQuickItem *third = findItems(seriesPage, QStringLiteral("episodeTile")).at(2);
        // Below the fold of the detail column: pressed without scrolling to it.
        QMetaObject::invokeMethod(findItem(third, QStringLiteral("playEpisodeButton")), "clicked");
        QTRY_VERIFY_WITH_TIMEOUT(series->currentEpisode(), kPlaybackTimeoutMs);
        QCOMPARE(series->currentEpisode()->id, QStringLiteral("5002203"));
        // The pointer obtained on the movies screen is used again: both screens play through the
        // same player. Half a second of progress shows that the episode is running.
        QTRY_VERIFY_WITH_TIMEOUT(player->playing() && player->position() > 500000, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(seriesPage->findChild<QQuickItem *>(QStringLiteral("playerView")), kPlaybackTimeoutMs);
        series->seek(16);
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 16 * 1000000, 10000);
        shot(window, "series-player-1440x900.png");

        // Escape leaves as "Live TV" does: the player stops and the episode is recorded.
        seriesPage->forceActiveFocus();
        // Key events go to the item with focus, which is why the page is given focus first.
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(navigation->property("depth").toInt(), 2);
        QTRY_VERIFY(!player->playing());
        QVERIFY(SeriesPreferences(QStringLiteral("Demo"), storage.get()).loadProgress().find(QStringLiteral("5002203")));
        // "Home" returns to the hub, whose rail shows both.
        QQuickItem *live = window->findChild<QQuickItem *>(QStringLiteral("liveTvScreen"));
        QVERIFY(live);
        QTRY_VERIFY(!navigation->property("busy").toBool());
        QTest::qWait(300); // the page's return ends
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(findItem(live, QStringLiteral("navHome"))));
        QTRY_COMPARE(navigation->property("depth").toInt(), 1);
        QQuickItem *hub = window->findChild<QQuickItem *>(QStringLiteral("hubFrame"));
        auto *hubState = hub->findChild<HubScreenState *>();
        // The hub stayed at the bottom of the stack all along, so its rail has to take in progress
        // made after it was built.
        QTRY_VERIFY(hubState->showContinue());
        QStringList continuing;
        for (const QVariant &item : hubState->continueItems())
            continuing.append(item.toMap().value(QStringLiteral("name")).toString());
        // The joined names are the failure text, so a missing title shows what the rail held
        // instead.
        QVERIFY2(continuing.contains(movieName) && continuing.contains(seriesName), qPrintable(continuing.join(u',')));
        shot(window, "hub-continue-after-media.png");
        CredentialVault::setDefaultBackend(nullptr);
    }
};

QTEST_MAIN(TestWindowMedia)
#include "tst_window_media.moc"
