// Every screen and dialog of the program against the demo provider, at 1440 × 900
// and at 1000 × 800: a picture of each in the build folder (screenshots/gallery-*),
// and a walk of each screen's items that fails on a control a screen reader cannot
// name (no accessible name: neither its text, nor a tooltip, nor a field's hint).
#include "window_fixture.h"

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

} // namespace

class TestWindowGallery : public QObject
{
    Q_OBJECT

    QStringList _unnamed;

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
            auto *dialog = form->findChild<QObject *>(QStringLiteral("connectionOptionsDialog"));
            QVERIFY(dialog);
            QTRY_VERIFY(dialog->property("opened").toBool());
            look(window, QStringLiteral("connection-options"), size);
            QTest::keyClick(window, Qt::Key_Escape);
            QTRY_VERIFY(!dialog->property("visible").toBool());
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
            QTest::qWaitFor([&] { return (page = window->findChild<QQuickItem *>(objectName)) != nullptr; }, 15000);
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

        // These two are closed with Escape, as from the keyboard.
        QVERIFY(openPage("_openPlaylists", QStringLiteral("playlistManager")));
        look(window, QStringLiteral("playlists"), size);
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
        }
        QVERIFY(backToHub());
        QVERIFY(openOrganisation(engine, window, storage.get()));
        QTRY_VERIFY(window->findChild<QQuickItem *>(QStringLiteral("contentOrganisationScreen")));
        look(window, QStringLiteral("content-organisation"), size);
        QVERIFY(backToHub());

        CredentialVault::setDefaultBackend(nullptr);
        if (!_unnamed.isEmpty())
            qWarning().noquote() << "Controls without an accessible name:\n" + _unnamed.join(QLatin1Char('\n'));
        QVERIFY2(_unnamed.isEmpty(), qPrintable(QStringLiteral("%1 controls have no accessible name").arg(_unnamed.size())));
    }
};

QTEST_MAIN(TestWindowGallery)
#include "tst_window_gallery.moc"
