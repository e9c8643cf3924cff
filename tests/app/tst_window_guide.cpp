/*
 * Plays one long scenario in a real window, where each stage starts from what the last one left,
 * so the order of the blocks matters. It logs in, opens live TV, picks a category, turns the
 * columns into the grid, and then works that grid by keyboard, by buttons and by mouse. Results
 * are read back from the state objects, from the QML items on screen and from the path mpv
 * reports, so that the three can be held against each other. Loading, layout and playback finish
 * through the event loop, which is why checks that depend on them poll with the QTRY macros.
 */
#include "window_fixture.h"

#include "features/guide/guide_grid_state.h"

#include <QWheelEvent>

// The programme guide grid of live TV in the real window against the demo provider.
class TestWindowGuide : public QObject
{
    Q_OBJECT

private slots:
    // Qt Quick Controls settles on a style when the controls are first loaded, so it has to be set
    // before the test function creates its QML engine.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }

    // A category in the grid; the keyboard to an earlier programme of a catch-up
    // channel, played from the archive; "Now", and the running programme played live.
    void guideGridPlaysFromTheArchiveAndLive()
    {
        auto secrets = std::make_shared<MemoryCredentialBackend>();
        // The backend is set on the class and not on an object, so it stays in effect beyond this
        // scope until the function's last line sets it back to nullptr.
        CredentialVault::setDefaultBackend(secrets);
        DemoProvider provider;
        QVERIFY(provider.port != 0);
        test::TempStore store;
        auto storage = store.open();
        const auto shot = [](QQuickWindow *window, const char *name) { saveScreenshot(window, name, 700, true); };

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
        QTRY_VERIFY(hubState->libraryLoaded() && !hubState->loading());

        QQuickItem *page = openLiveTv(engine, window, storage.get());
        QVERIFY(page);
        auto *state = page->property("screenState").value<LiveTvScreenState *>();
        QVERIFY(state);
        QTRY_VERIFY(!state->loadingCategories() && !state->loadingChannels());
        auto *navigation = window->findChild<QQuickItem *>(QStringLiteral("navigation"));
        // Mouse clicks are sent to scene coordinates, so the page has to be at rest first; an item
        // still moving would no longer be where its centre was measured.
        QTRY_VERIFY(!navigation->property("busy").toBool());

        // A category holding a catch-up channel.
        PlaylistProvider *demo = window->findChild<RootScreenState *>()->activeProvider();
        const auto all = test::await(demo->getLiveChannels());
        QString categoryId;
        // The first channel with an archive decides the category. Its position in this list is of
        // no use later, because the rows of the chosen category are counted afresh; the second
        // loop looks the row up there.
        for (const Channel &channel : *all) {
            if (channel.tvArchive) {
                categoryId = channel.categoryId;
                break;
            }
        }
        QVERIFY(!categoryId.isEmpty());
        state->showView(categoryId);
        // Both halves are needed: the loading flag alone could still be false from the previous
        // view, and the key alone says nothing about whether the rows have arrived.
        QTRY_VERIFY(state->viewKeyText() == categoryId && !state->loadingChannels());
        int catchupRow = -1;
        for (int row = 0; row < state->channels()->count(); ++row) {
            if (state->channels()->channelAt(row).tvArchive) {
                catchupRow = row;
                break;
            }
        }
        QVERIFY(catchupRow >= 0);
        const Channel catchup = state->channels()->channelAt(catchupRow);

        // "Guide" in the channel column's header turns the columns into the grid.
        GuideGridState *guide = state->guide();
        // Two items carry the name "guideSwitch", one in the channel panel and one in the guide
        // panel. Searching inside the panel picks the one that is on screen now; the way back at
        // the end goes through "guidePanel" in the same manner.
        QQuickItem *guideSwitch = findItem(findItem(page, QStringLiteral("liveChannelPanel")), QStringLiteral("guideSwitch"));
        QVERIFY(guideSwitch && guideSwitch->isVisible());
        QCOMPARE(guideSwitch->property("text").toString(), QStringLiteral("Guide"));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(guideSwitch));
        QTRY_VERIFY(guide->shown());
        QQuickItem *grid = nullptr;
        QTRY_VERIFY((grid = findItem(page, QStringLiteral("guideGrid"))));
        QTRY_VERIFY(!findItem(page, QStringLiteral("liveChannelPanel"))->isVisible());
        QCOMPARE(guide->rowCount(), state->channels()->count());
        // isCached() speaks for one channel; waiting for no requests in flight as well lets the
        // other replies come in before cells are counted and the grid is photographed.
        QTRY_VERIFY_WITH_TIMEOUT(guide->isCached(catchup.id) && guide->requestsInFlight() == 0, 15000);
        QVERIFY(guide->emptyMessage().isEmpty());
        // The picture sits in the corner above the grid.
        QQuickItem *video = findItem(page, QStringLiteral("liveVideoArea"));
        QVERIFY(video);
        // The picture is one item that changes its parent: it moves to the slot above the grid
        // here, and the last block checks that the same pointer is back in "mainVideoSlot".
        QCOMPARE(video->parentItem(), findItem(page, QStringLiteral("guideVideoSlot")));
        QVERIFY(sceneRect(video).bottom() < sceneRect(grid).top());
        // The hours along the top, a line at now, a row per channel with its programmes.
        QVERIFY(!guide->timeSlots().isEmpty());
        QVERIFY(findItem(grid, QStringLiteral("guideNowLine"))->isVisible());
        QTRY_VERIFY(findItem(grid, QStringLiteral("guideChannel-") + catchup.id));
        // More shown cells than rows means that some row holds more than one cell. Five rows with
        // a single filler cell each would give 5 > 5 and fail.
        QVERIFY(guide->cells()->shownCount() > guide->rowCount());
        shot(window, "guide-category-1440x900.png");

        // The keyboard: down to the catch-up channel, then back to an earlier programme.
        grid->forceActiveFocus();
        QCOMPARE(guide->focusRow(), 0);
        // The focus starts on row 0, so catchupRow presses land exactly on the wanted row: two
        // presses for row 2, none at all if the first channel already has an archive.
        for (int i = 0; i < catchupRow; ++i)
            QTest::keyClick(window, Qt::Key_Down);
        QTRY_COMPARE(guide->focusRow(), catchupRow);
        QVERIFY(guide->details().value("canWatch").toBool());
        // The focus is on the running programme, as canWatch has just shown, so steps to the left
        // go back in time. Should the programme reached not be playable from the archive, its
        // status is printed with the failure.
        QTest::keyClick(window, Qt::Key_Left);
        QTest::keyClick(window, Qt::Key_Left);
        // Kept as a copy, since the focus moves on later while this title is still needed to check
        // the text beneath the picture.
        const QVariantMap earlier = guide->details();
        QVERIFY2(earlier.value("canPlayArchive").toBool(), qPrintable(earlier.value("status").toString()));
        QCOMPARE(earlier.value("channelId").toString(), catchup.id);
        QQuickItem *details = findItem(page, QStringLiteral("guideDetailsPanel"));
        QCOMPARE(findItem(details, QStringLiteral("guideDetailsTitle"))->property("text").toString(), earlier.value("title").toString());
        QTRY_VERIFY(findItem(details, QStringLiteral("guideArchiveButton"))->isVisible());
        QVERIFY(!findItem(details, QStringLiteral("guideWatchButton"))->isVisible());
        shot(window, "guide-details-1440x900.png");

        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(state->selectedId(), catchup.id);
        PlayerService *player = state->player();
        QVERIFY(player);
        // The path is asked of mpv itself, so it shows which address was really opened:
        // "/timeshift/" for the archive here, "/live/" for the channel further down.
        QTRY_VERIFY_WITH_TIMEOUT(player->readMpvProperty(QStringLiteral("path")).contains(QStringLiteral("/timeshift/demo/demo/30/")),
                                 10000);
        // The slash before and the dot after make the id match as a whole file name. For an id of
        // 101, "/101.ts" passes, while "/1101.ts" and "/1012.ts" do not.
        QVERIFY(player->readMpvProperty(QStringLiteral("path")).contains(QLatin1Char('/') + catchup.id + QLatin1Char('.')));
        // An opened path does not yet mean a picture; a position that has moved on shows that the
        // stream is really playing.
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 500000, 30000);
        QCOMPARE(state->playbackError(), QString());
        QCOMPARE(guide->playingRow(), catchupRow);
        // Under the picture (shown once the grid is off): the archived programme, not the channel live.
        QCOMPARE(findItem(page, QStringLiteral("liveBadgeLabel"))->property("text").toString(), QStringLiteral("CATCH-UP"));
        QCOMPARE(findItem(findItem(page, QStringLiteral("archiveRow")), QStringLiteral("programmeTitle"))->property("text").toString(),
                 earlier.value("title").toString());

        // Home is now: the running programme, played live as choosing the channel does.
        QTest::keyClick(window, Qt::Key_Home);
        QTRY_VERIFY(guide->details().value("canWatch").toBool());
        // The running programme of a catch-up channel can be started over as well as watched live.
        // Both are on offer here, and the path checked after Return shows that the key chooses
        // live.
        QVERIFY(guide->details().value("canPlayFromStart").toBool());
        QVERIFY(findItem(details, QStringLiteral("guideFromStartButton"))->isVisible());
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(player->readMpvProperty(QStringLiteral("path")).contains(QStringLiteral("/live/demo/demo/")), 10000);
        QVERIFY(player->readMpvProperty(QStringLiteral("path")).contains(QLatin1Char('/') + catchup.id + QLatin1Char('.')));
        QCOMPARE(state->recents().constFirst(), catchup.id);
        QCOMPARE(findItem(page, QStringLiteral("liveBadgeLabel"))->property("text").toString(), QStringLiteral("LIVE"));
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 500000, 30000);

        // A later programme shows its details.
        QTest::keyClick(window, Qt::Key_Right);
        QTest::keyClick(window, Qt::Key_Right);
        QCOMPARE(guide->details().value("status").toString(), QStringLiteral("Later"));
        // On a programme that has not begun, Return opens a dialog with its details where it
        // started playback before.
        QTest::keyClick(window, Qt::Key_Return);
        QQuickItem *dialog = nullptr;
        // The variable holds the dialog's close button, whose visibility stands for that of the
        // dialog. The search begins at the window's content item, so it also finds what is laid
        // over the page.
        QTRY_VERIFY((dialog = findItem(window->contentItem(), QStringLiteral("guideDetailsClose"))) && dialog->isVisible());
        shot(window, "guide-future-details-1440x900.png");
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(dialog));
        QTRY_VERIFY(!dialog->isVisible());

        // "Now" from elsewhere in time, and the mouse: a click focuses a cell.
        QQuickItem *flick = findItem(grid, QStringLiteral("guideFlickable"));
        flick->setProperty("contentX", 0.0);
        // Makes sure the line is out of sight before the button is tried: with contentX at 0 and a
        // width of 1000, nowX has to be above 1000. After the click it must lie between the left
        // and right edges again.
        QTRY_VERIFY(guide->nowX() > flick->property("contentX").toDouble() + flick->width());
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(findItem(page, QStringLiteral("guideNowButton"))));
        QTRY_VERIFY(guide->nowX() > flick->property("contentX").toDouble()
                    && guide->nowX() < flick->property("contentX").toDouble() + flick->width());

        // A move along both axes at once reaches the grid as one change of window; all
        // channels, for more than a screen of rows.
        state->showView(QString());
        QTRY_VERIFY(!state->loadingChannels() && guide->rowCount() > 2);
        QVERIFY2(guide->contentHeight() - flick->height() >= 4 * guide->rowHeight(),
                 qPrintable(QStringLiteral("%1 rows in %2 px").arg(guide->rowCount()).arg(flick->height())));
        flick->setProperty("contentY", 0.0);
        QTRY_COMPARE(guide->windowRows().first, 0);
        // Created once the window has settled at row 0, so that changes caused by loading and by
        // the scroll to the top are not counted.
        QSignalSpy windowMoves(guide, &GuideGridState::windowChanged);
        const double fromX = flick->property("contentX").toDouble();
        flick->setProperty("contentX", fromX + 3 * flick->width());
        flick->setProperty("contentY", 6 * guide->rowHeight());
        QTRY_COMPARE(windowMoves.size(), 1);
        // The comparison above returns as soon as one signal has come. This pause gives a second
        // one time to arrive, which is what would happen if each axis were reported separately.
        QTest::qWait(100);
        QCOMPARE(windowMoves.size(), 1);
        // The window of rows begins a margin above the first visible row. With the view at row 6
        // and the margin of 3 that the wheel check below uses, it begins at row 3.
        QCOMPARE(guide->windowRows().first, 6 - GuideGridState::kMarginRows);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(findItem(page, QStringLiteral("guideNowButton"))));
        QTRY_VERIFY(guide->nowX() > flick->property("contentX").toDouble());

        // The mouse: a click on a programme focuses it, the wheel scrolls the rows.
        QTRY_VERIFY_WITH_TIMEOUT(guide->requestsInFlight() == 0 && guide->queue().isEmpty(), 15000);
        const QRectF view = sceneRect(flick);
        QQuickItem *clicked = nullptr;
        int clickedRow = -1;
        QString clickedTitle;
        for (int slot = 0; slot < guide->cells()->rowCount() && !clicked; ++slot) {
            const GuideCellItem &item = guide->cells()->item(slot);
            // The row that already has the focus is left out, as a click there could not show that
            // the focus moved.
            if (!guide->cells()->shown(slot) || item.kind != GuideCellItem::Programme || item.row == guide->focusRow()
                || item.title.endsWith(QStringLiteral(" programmes")))
                continue;
            QQuickItem *cell = nullptr;
            for (QQuickItem *candidate : findItems(grid, QStringLiteral("guideCell"))) {
                if (candidate->isVisible() && candidate->property("row").toInt() == item.row
                    && candidate->property("cell").toInt() == item.cell)
                    cell = candidate;
            }
            // The cell has to lie in view completely. The centre of one cut off by an edge could
            // be outside the grid, and the click would hit something else.
            if (cell && view.contains(sceneRect(cell))) {
                clicked = cell;
                clickedRow = item.row;
                clickedTitle = item.title;
            }
        }
        QVERIFY(clicked);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(clicked));
        QTRY_COMPARE(guide->focusRow(), clickedRow);
        QCOMPARE(guide->details().value("title").toString(), clickedTitle);
        QCOMPARE(findItem(details, QStringLiteral("guideDetailsTitle"))->property("text").toString(), clickedTitle);

        const QPointF over = view.center();
        // Two notches a little apart: the grid's speed comes from the time between them.
        ulong wheelTime = 1000000000;
        const auto turnWheel = [&](Qt::KeyboardModifiers modifiers) {
            for (int notch = 0; notch < 2; ++notch) {
                QWheelEvent wheel(over, window->mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton, modifiers,
                                  Qt::NoScrollPhase, false);
                // The clock is captured by reference and runs on across both calls: the first turn
                // is stamped 40 and 80 ms after the start, the second 120 and 160, so time never
                // goes backwards for the grid.
                wheel.setTimestamp(wheelTime += 40);
                QCoreApplication::sendEvent(window, &wheel);
            }
        };
        flick->setProperty("contentY", 0.0);
        const double topBefore = 0;
        turnWheel(Qt::NoModifier);
        QTRY_VERIFY(flick->property("contentY").toDouble() > topBefore);
        // Both sides are read again on each poll, as the scrolling may still be under way. With
        // rows of 50 px, a contentY of 250 gives 5 - 3 = 2, while 100 gives 2 - 3 and is held at
        // 0.
        QTRY_COMPARE(guide->windowRows().first, std::max(0, int(flick->property("contentY").toDouble() / guide->rowHeight()) - 3));
        // Shift and the wheel: along time, later.
        const double leftBefore = flick->property("contentX").toDouble();
        turnWheel(Qt::ShiftModifier);
        QTRY_VERIFY(flick->property("contentX").toDouble() > leftBefore);

        // The switch brings the columns back, the picture with them.
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(findItem(findItem(page, QStringLiteral("guidePanel")), QStringLiteral("guideSwitch"))));
        QTRY_VERIFY(!guide->shown());
        QTRY_VERIFY(findItem(page, QStringLiteral("liveChannelPanel"))->isVisible());
        QTRY_COMPARE(video->parentItem(), findItem(page, QStringLiteral("mainVideoSlot")));
        CredentialVault::setDefaultBackend(nullptr);
    }
};

QTEST_MAIN(TestWindowGuide)
#include "tst_window_guide.moc"
