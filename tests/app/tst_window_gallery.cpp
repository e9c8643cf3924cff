// Every screen and dialog of the program against the demo provider, at 1440 × 900
// and at 1000 × 800: a picture of each in the build folder (screenshots/gallery-*),
// a walk of each screen's items that fails on a control a screen reader cannot
// name (no accessible name: neither its text, nor a tooltip, nor a field's hint),
// and a walk with the Tab key that fails on a control the keyboard cannot reach
// and, at the larger size, on a stop that does not look any different when focused.
#include "window_fixture.h"

#include "features/guide/guide_grid_state.h"
#include "features/home/hub_screen_state.h"
#include "features/root/root_screen_state.h"

#include <QAccessible>

namespace {

// What a screen reader calls the item; empty when it has no name.
QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
    return face ? face->text(QAccessible::Name).trimmed() : QString();
}

bool isControl(const QQuickItem *item)
{
    return item->inherits("QQuickAbstractButton") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")
           || item->inherits("QQuickComboBox") || item->inherits("QQuickSlider") || item->inherits("QQuickSpinBox");
}

// The controls below root a user can reach (shown, enabled) that have no name.
// Counts the controls it reached in reached.
void unnamedControls(QQuickItem *root, const QString &screen, QStringList &found, int &reached)
{
    if (!root || !root->isVisible() || root->opacity() <= 0.0)
        return;
    if (isControl(root) && root->isEnabled())
        ++reached;
    if (isControl(root) && root->isEnabled() && accessibleName(root).isEmpty()) {
        // The text field inside a control (a combo box, a spin box) is named by it.
        QQuickItem *parent = root->parentItem();
        const bool inner = parent && (parent->inherits("QQuickComboBox") || parent->inherits("QQuickSpinBox"));
        if (!inner) {
            const QRectF at = root->mapRectToScene(QRectF(0, 0, root->width(), root->height()));
            found << QStringLiteral("%1: %2 \"%3\" at %4,%5 (%6×%7)")
                         .arg(screen, QString::fromLatin1(root->metaObject()->className()), root->objectName())
                         .arg(at.x())
                         .arg(at.y())
                         .arg(at.width())
                         .arg(at.height());
        }
    }
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children)
        unnamedControls(child, screen, found, reached);
}

QString describe(QQuickItem *item, const QString &screen)
{
    const QRectF at = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QString name = accessibleName(item);
    return QStringLiteral("%1: %2 \"%3\" (%4) at %5,%6 (%7×%8)")
        .arg(screen, QString::fromLatin1(item->metaObject()->className()), item->objectName(), name)
        .arg(at.x())
        .arg(at.y())
        .arg(at.width())
        .arg(at.height());
}

// The controls below root a user can reach with the mouse (shown, enabled, inside the window).
void shownControls(QQuickItem *root, const QRectF &window, QList<QQuickItem *> &found)
{
    if (!root || !root->isVisible() || root->opacity() <= 0.0 || !root->isEnabled())
        return;
    // Read-only text can be selected with the mouse but is no control to reach.
    const bool readOnly = (root->inherits("QQuickTextInput") || root->inherits("QQuickTextEdit")) && root->property("readOnly").toBool();
    if (isControl(root) && !readOnly) {
        QQuickItem *parent = root->parentItem();
        const bool inner = parent && (parent->inherits("QQuickComboBox") || parent->inherits("QQuickSpinBox"));
        const QRectF at = root->mapRectToScene(QRectF(0, 0, root->width(), root->height()));
        if (!inner && at.intersects(window) && root->width() > 0 && root->height() > 0)
            found << root;
    }
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children)
        shownControls(child, window, found);
}

bool isAncestor(const QQuickItem *ancestor, const QQuickItem *item)
{
    for (const QQuickItem *at = item; at; at = at->parentItem())
        if (at == ancestor)
            return true;
    return false;
}

} // namespace

class TestWindowGallery : public QObject
{
    Q_OBJECT

    QStringList _unnamed;
    QStringList _unreachable;
    QStringList _unmarked;
    QStringList _unseen;

    // Tab from the top of the screen round to where it started: every control the
    // mouse can use must be a stop (or sit in a list or grid that is one, which the
    // arrow keys move in), and with marks checked every stop must change its picture
    // when it takes the focus.
    void walkWithTab(QQuickWindow *window, QQuickItem *scene, const QString &screen, bool marks)
    {
        // With a dialog open, only its controls are meant to be reached.
        QQuickItem *overlay = nullptr;
        for (QQuickItem *child : scene->childItems())
            if (child->inherits("QQuickOverlay"))
                overlay = child;
        QQuickItem *reach = scene;
        if (overlay)
            for (QQuickItem *popup : overlay->childItems())
                if (popup->isVisible() && popup->objectName() != QLatin1String("focusRing"))
                    reach = overlay;
        QList<QQuickItem *> controls;
        shownControls(reach, QRectF(QPointF(0, 0), window->size()), controls);
        QList<QQuickItem *> stops;
        QImage before = marks ? window->grabWindow() : QImage();
        for (int press = 0; press < 150; ++press) {
            QTest::keyClick(window, Qt::Key_Tab);
            QQuickItem *focused = window->activeFocusItem();
            if (!focused || stops.contains(focused))
                break;
            stops << focused;
            // A stop the user cannot see: Tab must bring it into sight.
            const QRectF seen = focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height()));
            if (!seen.intersects(QRectF(QPointF(0, 0), window->size())))
                _unseen << describe(focused, screen);
            if (!marks)
                continue;
            const QImage after = window->grabWindow();
            const QRect at = focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height()))
                                 .toAlignedRect()
                                 .adjusted(-6, -6, 6, 6)
                                 .intersected(after.rect());
            if (!at.isEmpty() && before.copy(at) == after.copy(at))
                _unmarked << describe(focused, screen);
            before = after;
        }
        for (QQuickItem *control : std::as_const(controls)) {
            // A list or grid with the focus hands it to its current row: the stop is
            // then that row, and the arrow keys reach every other row of the view.
            const bool reached = std::any_of(stops.cbegin(), stops.cend(), [&](QQuickItem *stop) {
                QQuickItem *view = stop;
                while (view && !view->inherits("QQuickItemView"))
                    view = view->parentItem();
                return isAncestor(stop, control) || isAncestor(control, stop) || (view && isAncestor(view, control));
            });
            if (!reached)
                _unreachable << describe(control, screen);
        }
    }

    // The window's picture, and its controls walked.
    void look(QQuickWindow *window, const QString &name, const QSize &size)
    {
        const QString file = QStringLiteral("gallery-%1-%2x%3.png").arg(name).arg(size.width()).arg(size.height());
        saveScreenshot(window, qPrintable(file), 700, true);
        QQuickItem *scene = window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
        int reached = 0;
        unnamedControls(scene, name, _unnamed, reached);
        // Every screen has a way back or a field at least; none walked means the walk missed it.
        QVERIFY2(reached >= 3, qPrintable(name));
        walkWithTab(window, scene, name, size.width() >= 1440);
    }

    // A dialog: it must open with the keyboard inside it; it is pictured and walked,
    // then closed with Escape.
    void lookAtDialog(QQuickWindow *window, QObject *dialog, const QString &name, const QSize &size)
    {
        QVERIFY2(dialog, qPrintable(name));
        QTRY_VERIFY2(dialog->property("opened").toBool(), qPrintable(name));
        QQuickItem *focused = window->activeFocusItem();
        QVERIFY2(focused, qPrintable(name));
        bool inOverlay = false;
        for (QQuickItem *at = focused; at; at = at->parentItem())
            inOverlay = inOverlay || at->inherits("QQuickOverlay");
        QVERIFY2(inOverlay, qPrintable(name + QStringLiteral(": ") + QLatin1String(focused->metaObject()->className())));
        look(window, name, size);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY2(!dialog->property("visible").toBool(), qPrintable(name));
    }

private slots:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        QAccessible::setActive(true);
    }

    void gallery_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1440x900") << QSize(1440, 900);
        QTest::newRow("1000x800") << QSize(1000, 800);
    }

    void gallery()
    {
        QFETCH(QSize, size);
        _unnamed.clear();
        _unreachable.clear();
        _unmarked.clear();
        _unseen.clear();
        auto secrets = std::make_shared<MemoryCredentialBackend>();
        CredentialVault::setDefaultBackend(secrets);
        DemoProvider provider;
        QVERIFY(provider.port != 0);
        test::TempStore store;
        auto storage = store.open();

        QQmlApplicationEngine engine;
        QQuickWindow *window = nullptr;
        QQuickItem *form = startAtFirstForm(engine, storage.get(), &window);
        QVERIFY(form);
        window->resize(size);
        QTRY_COMPARE(window->size(), size);
        look(window, QStringLiteral("first-playlist-form"), size);

        auto *adding = form->property("screen").value<AddXtreamState *>();
        QQuickItem *options = findItem(form, QStringLiteral("connectionOptionsButton"));
        if (options) {
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(options));
            // The keyboard is in the dialog, not on the page under its veil.
            lookAtDialog(window, form->findChild<QObject *>(QStringLiteral("connectionOptionsDialog")),
                         QStringLiteral("connection-options"), size);
        }

        adding->setFields(QStringLiteral("Demo"), provider.address(), QLatin1String(demo::DemoServer::kUsername),
                          QLatin1String(demo::DemoServer::kPassword), true);
        test::await(adding->_connect());
        QQuickItem *hub = nullptr;
        QTRY_VERIFY((hub = window->findChild<QQuickItem *>(QStringLiteral("hubFrame"))) != nullptr);
        auto *hubState = hub->findChild<HubScreenState *>();
        QTRY_VERIFY_WITH_TIMEOUT(hubState->libraryLoaded() && !hubState->loading(), 20000);
        look(window, QStringLiteral("hub"), size);

        auto *navigation = window->findChild<QQuickItem *>(QStringLiteral("navigation"));
        QVERIFY(navigation);
        const auto backToHub = [&] {
            QJSValue stack = engine.newQObject(navigation);
            stack.property(QStringLiteral("pop")).callWithInstance(stack, {QJSValue(QJSValue::NullValue)});
            const bool back = QTest::qWaitFor([&] { return navigation->property("depth").toInt() == 1; }, 10000);
            QTest::qWait(300); // the page's exit ends
            return back;
        };
        const auto openPage = [&](const char *method, const QString &objectName, QVariantList args = {}) -> QQuickItem * {
            if (args.isEmpty())
                QMetaObject::invokeMethod(hub, method);
            else
                QMetaObject::invokeMethod(hub, method, Q_ARG(QVariant, args.value(0)), Q_ARG(QVariant, args.value(1)));
            QQuickItem *page = nullptr;
            (void)QTest::qWaitFor([&] { return (page = window->findChild<QQuickItem *>(objectName)) != nullptr; }, 15000);
            QTest::qWait(400);
            return page;
        };

        struct Section
        {
            const char *name;
            const char *objectName;
        };
        for (const Section &section : {Section{"live", "liveTvScreen"}, Section{"movies", "moviesScreen"}, Section{"series", "seriesScreen"}}) {
            QQuickItem *page = openPage("openSection", QLatin1String(section.objectName), {QLatin1String(section.name), QString()});
            QVERIFY2(page, section.objectName);
            QTest::qWait(1500); // lists and pictures load
            look(window, QLatin1String(section.name), size);
            if (QLatin1String(section.name) == QLatin1String("live")) {
                // A channel playing: the picture takes the keyboard, and O opens the
                // playback options.
                auto *liveState = page->property("screenState").value<LiveTvScreenState *>();
                QVERIFY(liveState && liveState->channels()->rowCount() > 0);
                liveState->openChannelAt(0);
                QTRY_VERIFY_WITH_TIMEOUT(liveState->player() && liveState->player()->playing(), 15000);
                QQuickItem *player = findItem(page, QStringLiteral("playerView"));
                QVERIFY(player);
                player->forceActiveFocus(Qt::TabFocusReason);
                QTRY_VERIFY(player->hasActiveFocus());
                QTest::keyClick(window, Qt::Key_O);
                lookAtDialog(window, page->findChild<QObject *>(QStringLiteral("playbackOptionsDialog")),
                             QStringLiteral("playback-options"), size);

                // The guide grid, and a later programme's details opened from the keyboard.
                GuideGridState *guide = liveState->guide();
                QQuickItem *guideSwitch = findItem(findItem(page, QStringLiteral("liveChannelPanel")), QStringLiteral("guideSwitch"));
                QVERIFY(guideSwitch);
                QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(guideSwitch));
                QTRY_VERIFY(guide->shown());
                QQuickItem *grid = nullptr;
                QTRY_VERIFY((grid = findItem(page, QStringLiteral("guideGrid"))));
                QTRY_VERIFY_WITH_TIMEOUT(guide->rowCount() > 0 && guide->isCached(guide->channelIdAt(0)) && guide->requestsInFlight() == 0, 15000);
                QTest::qWait(500);
                look(window, QStringLiteral("live-guide"), size);
                // (The Tab walk left the keyboard on a channel of the column: moving in
                // time takes it into that channel's programmes.)
                grid->forceActiveFocus();
                QTRY_VERIFY(grid->hasActiveFocus());
                guide->goToNow();
                for (int step = 0; step < 6 && guide->details().value(QStringLiteral("status")).toString() != QLatin1String("Later"); ++step)
                    QTest::keyClick(window, Qt::Key_Right);
                QCOMPARE(guide->details().value(QStringLiteral("status")).toString(), QStringLiteral("Later"));
                QTest::keyClick(window, Qt::Key_Return);
                lookAtDialog(window, window->findChild<QObject *>(QStringLiteral("guideDetailsDialog")), QStringLiteral("guide-details"), size);
                QQuickItem *back = findItem(findItem(page, QStringLiteral("guidePanel")), QStringLiteral("guideSwitch"));
                QVERIFY(back);
                QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(back));
                QTRY_VERIFY(!guide->shown());
            }
            QVERIFY(backToHub());
        }
        QVERIFY(openPage("_openReplay", QStringLiteral("replayScreen")));
        QTest::qWait(1000);
        look(window, QStringLiteral("replay"), size);
        QVERIFY(backToHub());

        QQuickItem *search = findItem(hub, QStringLiteral("searchButton"));
        QVERIFY(search);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(search));
        QTRY_VERIFY(window->findChild<QQuickItem *>(QStringLiteral("globalSearchScreen")));
        for (const char key : {'n', 'e', 'w', 's'})
            QTest::keyClick(window, key);
        QTest::qWait(800);
        look(window, QStringLiteral("global-search"), size);
        QVERIFY(backToHub());

        // The hub's disconnect confirmation.
        QMetaObject::invokeMethod(hub, "_confirmDisconnect");
        lookAtDialog(window, hub->findChild<QObject *>(QStringLiteral("disconnectDialog")), QStringLiteral("disconnect"), size);

        // These two are closed with Escape, as from the keyboard.
        QQuickItem *manager = openPage("_openPlaylists", QStringLiteral("playlistManager"));
        QVERIFY(manager);
        look(window, QStringLiteral("playlists"), size);
        QQuickItem *remove = findItem(manager, QStringLiteral("removePlaylistButton"));
        QVERIFY(remove);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(remove));
        lookAtDialog(window, manager->findChild<QObject *>(QStringLiteral("removalDialog")), QStringLiteral("remove-playlist"), size);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(navigation->property("depth").toInt(), 1);
        QTest::qWait(300);
        QVERIFY(openPage("_openDiagnostics", QStringLiteral("directStreamTestScreen")));
        look(window, QStringLiteral("stream-test"), size);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(navigation->property("depth").toInt(), 1);
        QTest::qWait(300);

        QQuickItem *settings = openPage("_openSettings", QStringLiteral("settingsScreen"));
        QVERIFY(settings);
        for (int index = 0; index < 7; ++index) {
            QQuickItem *rail = findItem(settings, QStringLiteral("railItem%1").arg(index));
            QVERIFY(rail);
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(rail));
            QTest::qWait(300);
            look(window, QStringLiteral("settings-%1").arg(index), size);
            if (index == 5) {
                // A confirmation of the privacy section; Escape answers no.
                QQuickItem *clear = findItem(settings, QStringLiteral("clearHistoryButton"));
                QVERIFY(clear);
                QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(clear));
                lookAtDialog(window, settings->findChild<QObject *>(QStringLiteral("settingsConfirmDialog")),
                             QStringLiteral("settings-confirm"), size);
            }
        }
        QVERIFY(backToHub());
        QVERIFY(openOrganisation(engine, window, storage.get()));
        QQuickItem *organisation = nullptr;
        QTRY_VERIFY((organisation = window->findChild<QQuickItem *>(QStringLiteral("contentOrganisationScreen"))));
        look(window, QStringLiteral("content-organisation"), size);
        // A category's channel order (one in sight: the Tab walk has scrolled the list).
        QQuickItem *channels = nullptr;
        QTRY_VERIFY(([&] {
            for (QQuickItem *button : findItems(organisation, QStringLiteral("channelsButton")))
                if (button->isVisible() && QRectF(QPointF(0, 0), window->size()).contains(sceneRect(button)))
                    channels = button;
            return channels != nullptr;
        }()));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(channels));
        lookAtDialog(window, window->findChild<QObject *>(QStringLiteral("channelOrderDialog")), QStringLiteral("channel-order"), size);
        QVERIFY(backToHub());

        CredentialVault::setDefaultBackend(nullptr);
        if (!_unnamed.isEmpty())
            qWarning().noquote() << "Controls without an accessible name:\n" + _unnamed.join(QLatin1Char('\n'));
        if (!_unreachable.isEmpty())
            qWarning().noquote() << "Controls the Tab key does not reach:\n" + _unreachable.join(QLatin1Char('\n'));
        if (!_unmarked.isEmpty())
            qWarning().noquote() << "Tab stops that show no focus:\n" + _unmarked.join(QLatin1Char('\n'));
        QVERIFY2(_unnamed.isEmpty(), qPrintable(QStringLiteral("%1 controls have no accessible name").arg(_unnamed.size())));
        QVERIFY2(_unreachable.isEmpty(), qPrintable(QStringLiteral("%1 controls out of the keyboard's reach").arg(_unreachable.size())));
        if (!_unseen.isEmpty())
            qWarning().noquote() << "Tab stops out of sight:\n" + _unseen.join(QLatin1Char('\n'));
        QVERIFY2(_unmarked.isEmpty(), qPrintable(QStringLiteral("%1 Tab stops show no focus").arg(_unmarked.size())));
        QVERIFY2(_unseen.isEmpty(), qPrintable(QStringLiteral("%1 Tab stops out of sight").arg(_unseen.size())));
    }
};

QTEST_MAIN(TestWindowGallery)
#include "tst_window_gallery.moc"
