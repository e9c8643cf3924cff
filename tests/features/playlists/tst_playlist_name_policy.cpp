/*
 * Checks the two name rules for playlists, suggesting a free default name and telling whether a
 * typed name can be used; both compare with the existing names after trimming the ends and
 * ignoring case.
 */
#include "features/playlists/playlist_name_policy.h"

#include <QTest>

using namespace velora;

class TestPlaylistNamePolicy : public QObject
{
    Q_OBJECT

private slots:
    void suggestion_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("suggested");
        QTest::newRow("none") << QStringList{} << "My IPTV";
        // "My IPTV" is taken, so numbering starts at 2; that is taken too, which gives 3.
        QTest::newRow("my iptv and playlist 2") << QStringList{"My IPTV", "Playlist 2"} << "Playlist 3";
        QTest::newRow("blanks and case") << QStringList{"  my iptv "} << "Playlist 2";
        // The lowest free number counts, not the highest in use plus one, so 3 does not lead to 4.
        QTest::newRow("first free number") << QStringList{"My IPTV", "Playlist 3"} << "Playlist 2";
    }

    void suggestion()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, suggested);
        QCOMPARE(PlaylistNamePolicy::suggestedName(existing), suggested);
    }

    void availability_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<bool>("available");
        QTest::newRow("case and trailing blank") << "HOME " << QStringList{"home"} << false;
        QTest::newRow("empty") << "" << QStringList{} << false;
        QTest::newRow("blank") << "   " << QStringList{} << false;
        // Trimming stops at the ends: two blanks inside make a different name from one.
        QTest::newRow("inner spacing differs") << "My  IPTV" << QStringList{"My IPTV"} << true;
        QTest::newRow("free") << "Sports" << QStringList{"Home"} << true;
    }

    void availability()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, existing);
        QFETCH(bool, available);
        QCOMPARE(PlaylistNamePolicy::isAvailable(name, existing), available);
    }
};

QTEST_APPLESS_MAIN(TestPlaylistNamePolicy)
#include "tst_playlist_name_policy.moc"
