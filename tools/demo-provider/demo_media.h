#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace velora::demo {

// Short test-pattern clips with a name drawn on them and a tone, made once
// with ffmpeg into a cache folder and reused.
class MediaLibrary : public QObject
{
public:
    using Ready = std::function<void(const QString &path)>; // empty path: could not be made

    explicit MediaLibrary(QString cacheDir, QObject *parent = nullptr);

    bool available() const { return !_ffmpeg.isEmpty(); }
    QString cacheDir() const { return _cacheDir; }

    static constexpr int kLiveSeconds = 10;

    // A 10-second MPEG-TS clip for a live channel.
    void liveClip(int streamId, const QString &title, Ready ready);
    // The clip cut into HLS segments: a folder holding index.m3u8 and seg_NNN.ts.
    void hlsFolder(int streamId, const QString &title, Ready ready);
    // Long enough to stop and resume well before the end (a finished film loses its resume position).
    static constexpr int kMovieSeconds = 90;
    // A 90-second movie with two audio languages (English, French) and English subtitles.
    void movieFile(int streamId, const QString &title, bool matroska, Ready ready);
    // A 20-second episode.
    void episodeFile(int episodeId, const QString &title, Ready ready);
    // A 20-second catch-up clip.
    void timeshiftClip(int streamId, const QString &key, const QString &title, Ready ready);

private:
    void make(const QString &output, const QStringList &arguments, Ready ready);
    QString textFile(const QString &name, const QString &text) const;
    // Output options: the title drawn on the picture, and the length.
    QStringList testPattern(const QString &title, int seconds, const QString &tag) const;

    QString _cacheDir;
    QString _ffmpeg;
    QString _font;
    QHash<QString, QList<Ready>> _pending;
};

} // namespace velora::demo
