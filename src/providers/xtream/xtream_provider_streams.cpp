// Stream addresses: live, movie, series episode and catch-up, and what the
// players need beside them.
#include "xtream_provider.h"

#include "providers/provider_exception.h"

#include <QRegularExpression>

#include <algorithm>

namespace velora {

// Stores one of three values, so the readers need no checks of their own: " TS " becomes "ts", and
// an unknown word such as "hls" becomes "auto".
void XtreamProvider::setLiveStreamFormat(const QString &format)
{
    const QString f = format.trimmed().toLower();
    _liveStreamFormat = (f == QLatin1String("ts") || f == QLatin1String("m3u8")) ? f : QStringLiteral("auto");
}

// An explicit choice wins. Under "auto" the account's allowed formats decide, with ts taken before
// m3u8 whatever their order in the list; with no account yet, or neither format listed, it is ts.
QString XtreamProvider::_preferredLiveExtension() const
{
    if (_liveStreamFormat == QLatin1String("ts") || _liveStreamFormat == QLatin1String("m3u8"))
        return _liveStreamFormat;
    if (_account) {
        QStringList formats;
        for (const QString &f : _account->allowedOutputFormats)
            formats.append(f.toLower());
        if (formats.contains(QLatin1String("ts")))
            return QStringLiteral("ts");
        if (formats.contains(QLatin1String("m3u8")))
            return QStringLiteral("m3u8");
    }
    return QStringLiteral("ts");
}

// Keeps only ASCII letters and digits, so the result cannot add a slash, dot or query to the
// stream's path. ".MKV" gives "mkv"; a missing value, or one with nothing left such as "?", gives
// "mp4".
QString XtreamProvider::_normaliseExtension(const std::optional<QString> &extension)
{
    QString out;
    const QString lowered = extension.value_or(QString()).trimmed().toLower();
    for (const QChar c : lowered) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            out.append(c);
    }
    return out.isEmpty() ? QStringLiteral("mp4") : out;
}

// Gives the start as the timeshift path wants it: the date, a colon, then hour and minute joined
// by a dash, so 18:30:00 ends up as ":18-30". Seconds are dropped. The caller must have checked
// that programme.start is set, as the fallback dereferences it.
QString XtreamProvider::_archiveStart(const EpgProgramme &programme)
{
    static const QRegularExpression raw(QStringLiteral(R"(^(\d{4}-\d{2}-\d{2})[ T](\d{2}):(\d{2}))"));
    // The guide's own text is preferred because its clock time is used as written, with no
    // conversion between time zones. Only when it is missing or does not match is the start
    // converted to this machine's local time.
    if (programme.startText) {
        const QRegularExpressionMatch m = raw.match(*programme.startText);
        if (m.hasMatch())
            return m.captured(1) + QLatin1Char(':') + m.captured(2) + QLatin1Char('-') + m.captured(3);
    }
    const QDateTime local = programme.start->toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return QStringLiteral("%1-%2-%3:%4-%5")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

// The credentials are part of the path itself, so a stream address must be treated as a secret
// wherever it is shown or logged.
QUrl XtreamProvider::_streamUri(const QString &kind, const QStringList &tail) const
{
    return _buildPathUri(QStringList{kind, _credentials.username, _credentials.password} + tail);
}

QCoro::Task<QUrl> XtreamProvider::resolveLiveStream(Channel channel)
{
    if (channel.streamUrl)
        co_return *channel.streamUrl;
    if (channel.id.trimmed().isEmpty())
        throw ProviderException(QStringLiteral("This channel does not have a valid stream ID."));
    co_return _streamUri(QStringLiteral("live"), {channel.id + QLatin1Char('.') + _preferredLiveExtension()});
}

// The details, when given, take precedence over the list's record, separately for the direct
// address and for the extension: details holding only an extension still leave movie.streamUrl in
// use.
QCoro::Task<QUrl> XtreamProvider::resolveMovieStream(Movie movie, std::optional<MovieDetails> details)
{
    const std::optional<QUrl> direct = details && details->directSource ? details->directSource : movie.streamUrl;
    if (direct)
        co_return *direct;
    if (movie.id.trimmed().isEmpty())
        throw ProviderException(QStringLiteral("This movie does not have a valid stream ID."));
    const QString extension = _normaliseExtension(details && details->containerExtension ? details->containerExtension
                                                                                          : movie.containerExtension);
    co_return _streamUri(QStringLiteral("movie"), {movie.id + QLatin1Char('.') + extension});
}

QCoro::Task<QUrl> XtreamProvider::resolveSeriesEpisodeStream(SeriesEpisode episode)
{
    if (episode.directSource)
        co_return *episode.directSource;
    if (episode.id.trimmed().isEmpty())
        throw ProviderException(QStringLiteral("This episode does not have a valid stream ID."));
    co_return _streamUri(QStringLiteral("series"), {episode.id + QLatin1Char('.') + _normaliseExtension(episode.containerExtension)});
}

// Builds a timeshift address from the length in minutes, the start and the channel. Unlike the
// live case, a direct streamUrl is not looked at.
QCoro::Task<QUrl> XtreamProvider::resolveCatchupStream(Channel channel, EpgProgramme programme)
{
    if (!channel.tvArchive)
        throw ProviderException(QStringLiteral("Catch-up is not enabled for this channel."));
    if (channel.id.trimmed().isEmpty())
        throw ProviderException(QStringLiteral("This channel does not have a valid stream ID."));
    // Checked before the sum below and before _archiveStart, both of which dereference the times.
    if (!programme.start || !programme.end || *programme.end <= *programme.start)
        throw ProviderException(QStringLiteral("This programme does not have valid catch-up timing."));
    // Whole minutes, rounded down and held between 1 and a day's 1440: 45 minutes 30 seconds gives
    // 45, 40 seconds gives 1, and 26 hours gives 1440.
    const qint64 minutes = std::clamp<qint64>(programme.start->msecsTo(*programme.end) / 60000, 1, 1440);
    co_return _streamUri(QStringLiteral("timeshift"), {QString::number(minutes), _archiveStart(programme),
                                                       channel.id + QLatin1Char('.') + _preferredLiveExtension()});
}

// True only for an address whose host is the one secure DNS found. A direct source on another host
// is not pinned and passes through the two methods below unchanged.
bool XtreamProvider::_pinnedHost(const QUrl &uri) const
{
    const auto &address = _networkConfig.secureResolvedIpv4;
    return _networkConfig.enhanced() && address && !address->isEmpty() && uri.host() == *address;
}

// A pinned address names the server by number, so the Host header has to carry the real name for a
// server that picks its site by it.
HeaderItems XtreamProvider::playbackHeadersFor(const QUrl &uri) const
{
    if (!_pinnedHost(uri))
        return {};
    return {{QByteArrayLiteral("Host"), _hostHeader(_serverUri).toUtf8()}};
}

// Puts the server's name and port back into a pinned address, so it works in a player that is not
// given the Host header. That player then resolves the name by itself.
QUrl XtreamProvider::externalPlaybackUri(const QUrl &uri) const
{
    if (!_pinnedHost(uri))
        return uri;
    QUrl external(uri);
    external.setHost(_serverUri.host());
    external.setPort(_serverUri.port());
    return external;
}

std::optional<QUrl> XtreamProvider::playbackProxyUri() const
{
    if (_networkConfig.customProxy())
        return _networkConfig.proxyUri;
    return std::nullopt;
}

} // namespace velora
