/*
 * Makes short clips by running ffmpeg in the background and keeps them in a cache folder, where a
 * file that exists under its final name counts as finished. Each public clip method works out an
 * output name and an argument list and passes them to make, which answers from the cache, joins a
 * run already in progress or starts a new process. Results come through the Ready callback, which
 * may run before the call returns when the file is cached or ffmpeg is absent. hlsFolder chains
 * two such steps, since it cuts up the live clip.
 */
#include "demo_media.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace velora::demo {

namespace {

// Function-local statics: built on first use rather than at program start.
const QStringList &videoCodec()
{
    // A keyframe every 25 frames is one per second at the pattern's 25 fps. hlsFolder copies the
    // video without encoding it again and can cut only at keyframes, so a longer interval would
    // upset its 2-second segments.
    static const QStringList args{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25"};
    return args;
}

const QStringList &audioCodec()
{
    static const QStringList args{"-c:a", "aac", "-b:a", "96k"};
    return args;
}

// The test pattern and a 440 Hz tone: inputs 0 and 1.
const QStringList &patternInputs()
{
    // These sources have no end of their own; the -t option from testPattern is what stops the
    // encoding.
    static const QStringList args{"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"};
    return args;
}

// Twelve hex digits of a hash keep slashes and other special characters out of file names, and a
// changed text leads to a new name and so to a new clip.
QString safeName(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

} // namespace

// Looks up ffmpeg once. If it isn't found, the path stays empty, available() is false, and only
// clips already in the cache can be delivered.
MediaLibrary::MediaLibrary(QString cacheDir, QObject *parent) : QObject(parent), _cacheDir(std::move(cacheDir))
{
    QDir().mkpath(_cacheDir);
    _ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // The first font that exists wins. With neither present, testPattern leaves out the fontfile
    // option and the choice is up to ffmpeg.
    for (const char *font : {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
        if (QFile::exists(QLatin1String(font))) {
            _font = QLatin1String(font);
            break;
        }
    }
}

// Overwrites the file on each call, also when the clip that uses it is already cached, because
// callers prepare their arguments before make checks the cache.
QString MediaLibrary::textFile(const QString &name, const QString &text) const
{
    const QString path = QDir(_cacheDir).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8());
    return path;
}

// Returns output options, so they must follow the last -i input; placed earlier, ffmpeg would
// apply them to the next input. The tag keeps the title files of different clips apart.
QStringList MediaLibrary::testPattern(const QString &title, int seconds, const QString &tag) const
{
    // The title goes through a file, so no text needs escaping for the filter.
    const QString titleFile = textFile(QStringLiteral("title-%1.txt").arg(tag), title);
    QString drawtext = QStringLiteral("drawtext=textfile=%1:fontsize=34:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=14"
                                      ":x=(w-text_w)/2:y=h-text_h-36")
                           .arg(titleFile);
    if (!_font.isEmpty())
        drawtext += QStringLiteral(":fontfile=") + _font;
    return {"-vf", drawtext, "-t", QString::number(seconds)};
}

// The output path must appear in the arguments, and its last occurrence is the one swapped for the
// partial name.
void MediaLibrary::make(const QString &output, const QStringList &arguments, Ready ready)
{
    if (QFileInfo::exists(output)) {
        ready(output);
        return;
    }
    if (!available()) {
        ready(QString());
        return;
    }
    // Callers that ask for the same output during a run are queued here. Only the first one goes
    // on to start ffmpeg, so two processes never write the same partial file.
    auto &waiting = _pending[output];
    waiting.append(std::move(ready));
    if (waiting.size() > 1)
        return;

    // ffmpeg picks the container from the name, so the partial file keeps the suffix.
    const QFileInfo info(output);
    // For "live-1001-x.ts" this gives "live-1001-x.part.ts". The final name appears only by the
    // rename after success, so an interrupted run is not mistaken for a cached clip; -y lets the
    // next run overwrite what it left.
    const QString partial = QDir(info.path()).filePath(info.completeBaseName() + QStringLiteral(".part.") + info.suffix());
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")};
    args += arguments;
    args.replace(args.lastIndexOf(output), partial);
    auto *process = new QProcess(this);
    connect(process, &QProcess::finished, this, [this, process, output, partial](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        // The rename is tried only after a normal exit with code 0, and its own failure counts as
        // a failed run too.
        const bool ok = status == QProcess::NormalExit && code == 0 && QFile::rename(partial, output);
        if (!ok) {
            QFile::remove(partial);
            qWarning("ffmpeg could not make %s: %s", qPrintable(output), process->readAllStandardError().constData());
        }
        // take removes the queue before the callbacks run, so a callback may ask for the same
        // output again and start afresh.
        for (const Ready &callback : _pending.take(output))
            callback(ok ? output : QString());
    });
    process->start(_ffmpeg, args);
}

// The title's hash is part of the name, so renaming a channel produces a new clip.
void MediaLibrary::liveClip(int streamId, const QString &title, Ready ready)
{
    const QString output = QDir(_cacheDir).filePath(QStringLiteral("live-%1-%2.ts").arg(streamId).arg(safeName(title)));
    QStringList args = patternInputs() + testPattern(title, kLiveSeconds, QStringLiteral("live-%1").arg(streamId));
    args += videoCodec() + audioCodec() + QStringList{"-f", "mpegts", output};
    make(output, args, std::move(ready));
}

// Waits for the live clip, then splits it. An empty clip path is passed on as an empty folder
// path.
void MediaLibrary::hlsFolder(int streamId, const QString &title, Ready ready)
{
    liveClip(streamId, title, [this, streamId, ready = std::move(ready)](const QString &clip) {
        if (clip.isEmpty()) {
            ready(QString());
            return;
        }
        // The folder name includes the clip's base name and with it the title hash, so segments of
        // an old title are not mixed with new ones.
        const QString folder = QDir(_cacheDir).filePath(QStringLiteral("hls-%1-%2").arg(streamId).arg(QFileInfo(clip).completeBaseName()));
        QDir().mkpath(folder);
        const QString playlist = QDir(folder).filePath(QStringLiteral("index.m3u8"));
        // Segments are written under their final names and only the playlist goes through a
        // partial name. An existing index.m3u8 therefore means the split was completed. The
        // callback turns the playlist path into the folder path.
        make(playlist,
             {"-i", clip, "-c", "copy", "-f", "hls", "-hls_time", "2", "-hls_list_size", "0", "-hls_segment_filename",
              QDir(folder).filePath(QStringLiteral("seg_%03d.ts")), playlist},
             [ready, folder](const QString &made) { ready(made.isEmpty() ? QString() : folder); });
    });
}

void MediaLibrary::movieFile(int streamId, const QString &title, bool matroska, Ready ready)
{
    // The length is in the name, so changing kMovieSeconds makes new files instead of reusing
    // shorter or longer ones.
    const QString output = QDir(_cacheDir).filePath(
        QStringLiteral("movie-%1-%2-%3s.%4").arg(streamId).arg(safeName(title)).arg(kMovieSeconds).arg(matroska ? "mkv" : "mp4"));
    const QString subtitles = textFile(QStringLiteral("subtitles-%1.srt").arg(streamId),
                                       QStringLiteral("1\n00:00:01,000 --> 00:00:09,000\n%1\n\n2\n00:00:10,000 --> 00:00:29,000\n"
                                                      "English subtitles of the Velora demo\n")
                                           .arg(title));
    QStringList args = patternInputs();
    // Become inputs 2 and 3, after the picture and the first tone. The second language is a 660 Hz
    // tone, so a switch of audio track can be heard.
    args += {"-f", "lavfi", "-i", "sine=frequency=660:sample_rate=48000", "-i", subtitles};
    args += testPattern(title, kMovieSeconds, QStringLiteral("movie-%1").arg(streamId));
    // Without explicit maps ffmpeg would choose a single audio stream and drop the second
    // language. The numbers follow the order of the inputs above.
    args += {"-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:s"};
    args += videoCodec() + audioCodec();
    // MP4 can't hold SRT subtitles, so they are converted to mov_text there; Matroska stores them
    // as SRT.
    args += {"-c:s", matroska ? "srt" : "mov_text", "-metadata:s:a:0", "language=eng", "-metadata:s:a:0", "title=English",
             "-metadata:s:a:1", "language=fra", "-metadata:s:a:1", "title=Français", "-metadata:s:s:0", "language=eng", output};
    make(output, args, std::move(ready));
}

// Only the episode id is in the name, so a cached clip is reused whatever title is passed.
void MediaLibrary::episodeFile(int episodeId, const QString &title, Ready ready)
{
    const QString output = QDir(_cacheDir).filePath(QStringLiteral("episode-%1.mp4").arg(episodeId));
    QStringList args = patternInputs() + testPattern(title, 20, QStringLiteral("episode-%1").arg(episodeId));
    args += videoCodec() + audioCodec() + QStringList{output};
    make(output, args, std::move(ready));
}

// The hashed key separates the clips of one channel; the title is drawn on the picture but doesn't
// affect the name.
void MediaLibrary::timeshiftClip(int streamId, const QString &key, const QString &title, Ready ready)
{
    const QString output = QDir(_cacheDir).filePath(QStringLiteral("timeshift-%1-%2.ts").arg(streamId).arg(safeName(key)));
    QStringList args = patternInputs() + testPattern(title, 20, QStringLiteral("timeshift-%1").arg(streamId));
    args += videoCodec() + audioCodec() + QStringList{"-f", "mpegts", output};
    make(output, args, std::move(ready));
}

} // namespace velora::demo
