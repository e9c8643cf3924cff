/*
 * Checks how VeloraSettings turns stored values into settings and back. fromMap() is given wrong
 * types, odd spellings and numbers out of range, and the resulting field is read by name through
 * the Qt meta-object, so one table serves many fields. Other tests pin the keys written by toMap()
 * and the way copyWith() lays given fields over a base. The last one takes a changed set through a
 * store that is closed and opened again.
 */
#include "features/settings/app_settings.h"
#include "core/storage/storage_keys.h"
#include "support/temp_store.h"

#include <QTest>

using namespace velora;
using velora::test::TempStore;
using velora::test::await;


namespace {

// Builds a map with a single entry, so a table row sets one field and leaves the others at their
// defaults.
Value mapOf(const char *key, Value value)
{
    return Value(ValueMap{{QLatin1String(key), std::move(value)}});
}

} // namespace

class TestAppSettings : public QObject
{
    Q_OBJECT

private slots:
    void nonMapsGiveDefaults_data()
    {
        QTest::addColumn<Value>("stored");
        QTest::newRow("absent") << Value();
        QTest::newRow("list") << Value(QStringList{QStringLiteral("a")});
        QTest::newRow("text") << Value(QStringLiteral("settings"));
        // A proper map without entries has to give the same result as a value of the wrong type.
        QTest::newRow("empty map") << Value(ValueMap{});
    }

    void nonMapsGiveDefaults()
    {
        QFETCH(Value, stored);
        QCOMPARE(VeloraSettings::fromMap(stored), VeloraSettings());
    }

    void fieldRules_data()
    {
        QTest::addColumn<Value>("stored");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        // key is the stored spelling and field the name of the property it ends up in; a row that
        // pairs the wrong two compares an untouched default.
        auto row = [](const char *name, const char *key, Value value, const char *field, QVariant expected) {
            QTest::newRow(name) << mapOf(key, std::move(value)) << QString::fromLatin1(field) << expected;
        };
        row("format M3U8 with spaces", "live_stream_format", QStringLiteral("  M3U8 "), "liveStreamFormat", QStringLiteral("m3u8"));
        row("format unknown", "live_stream_format", QStringLiteral("mkv"), "liveStreamFormat", QStringLiteral("auto"));
        row("format null", "live_stream_format", Value(), "liveStreamFormat", QStringLiteral("auto"));
        row("clock no", "use_24_hour_clock", QStringLiteral("no"), "use24HourClock", false);
        // A word that is neither yes nor no is not read as false: maybe gives true, while no gives
        // false.
        row("clock maybe", "use_24_hour_clock", QStringLiteral("maybe"), "use24HourClock", true);
        // The volume is held between 0 and 100, so 250 becomes 100 and -3 becomes 0. Text holding
        // a number is parsed; loud is not a number and gives 100.
        row("volume 250", "startup_volume", 250, "startupVolume", 100.0);
        row("volume text 35.5", "startup_volume", QStringLiteral("35.5"), "startupVolume", 35.5);
        row("volume loud", "startup_volume", QStringLiteral("loud"), "startupVolume", 100.0);
        row("volume negative", "startup_volume", -3.0, "startupVolume", 0.0);
        // The shift is held between -720 and 720 minutes, twelve hours either way. Numeric text
        // may have spaces around it, but the double 5.0 is refused and leaves 0.
        row("shift -1000", "epg_shift_minutes", -1000, "epgShiftMinutes", -720);
        row("shift 900 text", "epg_shift_minutes", QStringLiteral(" 900 "), "epgShiftMinutes", 720);
        row("shift 5.0 is no integer", "epg_shift_minutes", 5.0, "epgShiftMinutes", 0);
        // 7 is raised to the lowest listing count, 8, while 12 passes unchanged even as text.
        row("listing 7", "epg_listing_limit", 7, "epgListingLimit", 8);
        row("listing 12 text", "epg_listing_limit", QStringLiteral("12"), "epgListingLimit", 12);
        // toMap() writes this key, yet a stored 30 has no effect on reading and the field stays 0.
        row("refresh ignored", "epg_refresh_minutes", 30, "epgRefreshMinutes", 0);
        // Zone ids keep their case, unlike the choice words below, where VLC becomes vlc and Proxy
        // becomes proxy. A blank zone counts as none given.
        row("zone trimmed, case kept", "epg_time_zone_id", QStringLiteral(" Europe/London "), "epgTimeZoneId", QStringLiteral("Europe/London"));
        row("zone blank", "epg_time_zone_id", QStringLiteral("   "), "epgTimeZoneId", QStringLiteral("device"));
        row("engine VLC", "playback_engine", QStringLiteral("VLC"), "playbackEngine", QStringLiteral("vlc"));
        row("mode proxy", "network_privacy_mode", QStringLiteral("Proxy"), "networkPrivacyMode", QStringLiteral("proxy"));
        row("mode bogus", "network_privacy_mode", QStringLiteral("tor"), "networkPrivacyMode", QStringLiteral("direct"));
        row("dns quad9", "secure_dns_provider", QStringLiteral("quad9"), "secureDnsProvider", QStringLiteral("quad9"));
        row("https 1", "prefer_https", 1, "preferHttps", true);
        row("buffering 30", "buffering_warning_seconds", 30, "bufferingWarningSeconds", 30);
        // 30 is accepted but the smaller 25 is not, so the value is checked against fixed choices
        // and not clamped to a range; a refused one gives 15.
        row("buffering 25", "buffering_warning_seconds", 25, "bufferingWarningSeconds", 15);
        row("section series", "startup_section", QStringLiteral("series"), "startupSection", QStringLiteral("series"));
        row("section replay", "startup_section", QStringLiteral("replay"), "startupSection", QStringLiteral("home"));
        row("reduce motion yes", "reduce_motion", QStringLiteral("yes"), "reduceMotion", true);
        row("compact rows false text", "compact_home_rows", QStringLiteral("false"), "compactHomeRows", false);
    }

    void fieldRules()
    {
        QFETCH(Value, stored);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        const VeloraSettings settings = VeloraSettings::fromMap(stored);
        const QMetaObject &meta = VeloraSettings::staticMetaObject;
        // An unknown name gives index -1 and with it an invalid property, so the next check
        // reports a mistyped field in the table before it is read.
        const QMetaProperty property = meta.property(meta.indexOfProperty(field.toLatin1()));
        QVERIFY(property.isValid());
        QCOMPARE(property.readOnGadget(&settings), expected);
    }

    void toMapHasEveryKeyInOrder()
    {
        const ValueMap map = VeloraSettings().toMap();
        // Compared in order as well as content: a new setting needs its key here at the place
        // where toMap() writes it. The keys are not alphabetical, so ValueMap must keep the order
        // of insertion.
        QCOMPARE(map.keys(), (QStringList{
            "epg_time_zone_id", "epg_shift_minutes", "use_24_hour_clock", "epg_refresh_minutes",
            "epg_listing_limit", "show_epg_descriptions", "live_stream_format", "playback_engine",
            "network_privacy_mode", "secure_dns_provider", "prefer_https", "startup_volume",
            "buffering_warning_seconds", "startup_section", "home_show_continue_watching",
            "home_show_favourites", "home_show_recents", "compact_home_rows", "reduce_motion"}));
        QCOMPARE(map.value(QStringLiteral("startup_volume")), Value(100.0));
        // The shift has to be written as an integer, since fromMap() refuses a double such as 5.0
        // for it.
        QCOMPARE(map.value(QStringLiteral("epg_shift_minutes")), Value(0));
    }

    void copyWithReplacesOnlyGivenFields()
    {
        const VeloraSettings base;
        // Fields left out of the braces are unset, and copyWith() takes those from the object it
        // is called on.
        const VeloraSettings changed = base.copyWith({.epgShiftMinutes = 90, .playbackEngine = QStringLiteral("vlc"), .reduceMotion = true});
        QCOMPARE(changed.epgShiftMinutes, 90);
        QCOMPARE(changed.playbackEngine, QStringLiteral("vlc"));
        QVERIFY(changed.reduceMotion);
        // Here 0 and false are given on purpose and have to replace 90 and true. A field that is
        // unset must therefore be told apart from one that is set to zero or false.
        QCOMPARE(changed.copyWith({.epgShiftMinutes = 0, .playbackEngine = QStringLiteral("mpv"), .reduceMotion = false}), base);
        QCOMPARE(changed.copyWith({}), changed);
    }

    void roundTripThroughTheStore()
    {
        TempStore store;
        // epgRefreshMinutes is left out because its stored value is ignored on reading. The other
        // values are ones that fromMap() accepts unchanged, since a corrected value would not
        // survive the round trip.
        const VeloraSettings custom = VeloraSettings().copyWith({
            .epgTimeZoneId = QStringLiteral("Asia/Kolkata"), .epgShiftMinutes = -45, .use24HourClock = false,
            .epgListingLimit = 16, .showEpgDescriptions = false, .liveStreamFormat = QStringLiteral("ts"),
            .playbackEngine = QStringLiteral("vlc"), .networkPrivacyMode = QStringLiteral("enhanced"),
            .secureDnsProvider = QStringLiteral("google"), .preferHttps = true, .startupVolume = 35.5,
            .bufferingWarningSeconds = 10, .startupSection = QStringLiteral("movies"),
            .homeShowContinueWatching = false, .homeShowFavourites = false, .homeShowRecents = false,
            .compactHomeRows = true, .reduceMotion = true});
        QCOMPARE(VeloraSettings::fromMap(Value(custom.toMap())), custom);
        {
            // The inner scope closes this storage before the second one is opened on the same
            // store, so the settings read afterwards come from what was written and not from
            // memory.
            auto storage = store.open();
            QCOMPARE(VeloraSettings::load(*storage), VeloraSettings());
            await(custom.save(*storage));
        }
        auto storage = store.open();
        QCOMPARE(VeloraSettings::load(*storage), custom);
        // Without its entry the store gives the defaults again, as it did before the first save.
        await(storage->remove(QLatin1String(keys::kSettings)));
        QCOMPARE(VeloraSettings::load(*storage), VeloraSettings());
    }
};

QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_app_settings.moc"
