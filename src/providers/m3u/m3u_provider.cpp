// An M3U playlist behind the provider operations: reading it, and turning its
// table into the library records the screens show.
#include "providers/m3u/m3u_provider.h"

#include "core/format_error.h"
#include "core/network/http_reply.h"
#include "providers/body_stream.h"
#include "providers/m3u/body_decoder.h"
#include "providers/provider_exception.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <map>

namespace velora {

namespace {

using m3u::EntryKind;
using m3u::M3uEntry;

// Builds a series id from its category and name, so the same pair gives the same id on every
// reading. The name is case-folded: "Dark" and "DARK" in one category are one series, while the
// same name in two categories makes two. The newline keeps category and name apart in the hashed
// text.
QString seriesId(const QString &category, const QString &name)
{
    const QByteArray digest = QCryptographicHash::hash((category + QLatin1Char('\n') + name.toCaseFolded()).toUtf8(),
                                                        QCryptographicHash::Sha256);
    // Twelve digest bytes become 24 hex digits, so an id is 26 characters long with its prefix.
    return QStringLiteral("s:") + QString::fromLatin1(digest.left(12).toHex());
}

// Takes the extension from the path alone, so a query string never counts. "/movie/1.MKV" has its
// last slash at 6 and its dot at 8, and gives "mkv".
std::optional<QString> extensionOf(const QString &address)
{
    const QString path = QUrl(address).path();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The first test turns away a path without a dot, a dot in an earlier folder and a name that
    // starts with its only dot. The second allows at most five characters after the dot, so a long
    // tail is not taken for an extension.
    if (dot <= slash + 1 || path.size() - dot > 6)
        return std::nullopt;
    return path.mid(dot + 1).toLower();
}

// The form in which headersByAddress is keyed. A lookup has to build its key the same way, or
// differences in percent-encoding would make it miss.
QString addressKey(const QUrl &address)
{
    return address.toString(QUrl::FullyEncoded);
}

// One reading of a playlist body: its pieces (plain or gzip) into the M3U reader.
struct PlaylistReading
{
    m3u::M3uReader reader;
    // The callback holds this object's address, so a reading must stay where it was made; it is
    // kept behind a shared_ptr. The reader is declared first, so it exists before the decoder and
    // outlives it. The callback returns false once the reader has stopped.
    m3u::BodyDecoder decoder{[this](QByteArrayView plain) {
        reader.feed(plain);
        return !reader.stopped();
    }};
};

SharedList<ContentCategory> shared(QList<ContentCategory> list)
{
    return std::make_shared<const QList<ContentCategory>>(std::move(list));
}

} // namespace

// An address that cannot be used throws FormatError from the initialiser list, so no provider
// comes into being with a bad address.
M3uProvider::M3uProvider(QString playlistAddress, QStringList guideAddresses, QObject *parent)
    : PlaylistProvider(parent),
      _playlistAddress(normalisePlaylistAddress(playlistAddress)),
      _apiClient(std::make_shared<ApiClient>())
{
    for (const QString &address : guideAddresses) {
        const QString trimmed = address.trimmed();
        // Blank and repeated guide addresses are dropped after trimming; the rest keep the order
        // in which they were given.
        if (!trimmed.isEmpty() && !_guideAddresses.contains(trimmed))
            _guideAddresses.append(trimmed);
    }
}

M3uProvider::~M3uProvider() = default;

bool M3uProvider::isLocalFile(const QString &address)
{
    return isLocalAddress(address);
}

// Gives back the one form in which the address is stored: a local path trimmed but otherwise as
// typed, or a fully encoded http/https URL. Anything else throws FormatError with a text meant for
// the user.
QString M3uProvider::normalisePlaylistAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        throw FormatError(QStringLiteral("Enter your playlist address or choose a file."));
    // Has to come before the scheme is added, or a file path would be turned into a web address.
    if (isLocalFile(trimmed))
        return trimmed;
    const QUrl url(trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("http://") + trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        throw FormatError(QStringLiteral("Enter a valid http/https playlist address or choose a file."));
    return url.toString(QUrl::FullyEncoded);
}

QString M3uProvider::sourceHost() const
{
    if (isLocalFile(_playlistAddress))
        return {};
    return QUrl(_playlistAddress).host();
}

// Splits a title at its season and episode mark: "Dark - S02E05 Lost" gives "Dark", 2 and 5, the
// separators before the mark being left out. Without a mark, or with nothing before it, the whole
// trimmed title is the series name, in season 1 with episode 0. getSeriesDetails treats 0 as
// having no number.
M3uProvider::EpisodeName M3uProvider::splitEpisodeName(const QString &title)
{
    static const QRegularExpression pattern(QStringLiteral("^(.*?)[\\s._-]*\\bS(\\d{1,3})[\\s._-]*E(\\d{1,4})\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(title);
    if (!match.hasMatch() || match.captured(1).trimmed().isEmpty())
        return {title.trimmed(), 1, 0};
    return {match.captured(1).trimmed(), match.captured(2).toInt(), match.captured(3).toInt()};
}

// Reads a body already held in memory, on the calling thread, then maps it with the overload
// below.
std::shared_ptr<M3uProvider::Library> M3uProvider::buildLibrary(QByteArray body)
{
    m3u::M3uReader reader;
    m3u::BodyDecoder decoder([&reader](QByteArrayView plain) {
        reader.feed(plain);
        return true;
    });
    decoder.feed(body);
    // Lets go of this reference to the body before the mapping starts, so that it does not add to
    // the memory in use there.
    body = QByteArray();
    // The decoder is closed before the reader, since whatever it hands over goes into the reader,
    // and finish() on the reader takes the table out.
    decoder.finish();
    return buildLibrary(reader.finish(), decoder.error());
}

// Maps the table to library records in one pass over its entries. It throws ProviderException when
// the body is no playlist or has no entries. bodyError counts only in the second case: once an
// entry has been read, the library is built from what is there.
std::shared_ptr<M3uProvider::Library> M3uProvider::buildLibrary(m3u::M3uPlaylist read, std::optional<QString> bodyError)
{
    // Like the reading, the mapping asks for no huge pages (see text_arena.h).
    const m3u::detail::WithoutHugePages small;
    // Each piece goes on the pool when its last holder lets go of it.
    std::shared_ptr<Library> library = freedOnPool(new Library);
    library->table = freedOnPool<const m3u::M3uPlaylist>(new m3u::M3uPlaylist(std::move(read)));
    const m3u::M3uPlaylist &playlist = *library->table;
    if (playlist.error())
        throw ProviderException(*playlist.error());
    if (playlist.size() == 0) {
        if (bodyError)
            throw ProviderException(QStringLiteral("The playlist could not be read: ") + *bodyError);
        throw ProviderException(playlist.unreadable() > 0 ? playlist.unreadableMessage()
                                                          : QStringLiteral("The playlist has no channels."));
    }
    // The id table is the longest step of the mapping and needs nothing else:
    // built beside it (run here instead when the pool has no thread to spare).
    QFuture<std::shared_ptr<const m3u::EntryIds>> idTable = QtConcurrent::run(providerWorkPool(), [table = library->table] {
        const m3u::detail::WithoutHugePages small;
        return freedOnPool<const m3u::EntryIds>(new m3u::EntryIds(table));
    });
    // Entry number of each movie, in step with the movies list. The ids are still being built
    // during the loop, so they are filled in from this afterwards.
    std::vector<qsizetype> movieEntry;

    library->liveCategories = shared(playlist.categories(EntryKind::Live));
    library->movieCategories = shared(playlist.categories(EntryKind::Movie));

    auto movies = std::make_shared<QList<Movie>>();
    auto series = std::make_shared<QList<Series>>();
    QList<ContentCategory> seriesCategories;
    QHash<QString, qsizetype> seriesPosition;
    QList<QString> categoryIds;
    for (const m3u::M3uCategory &category : playlist.categoryTable())
        categoryIds.append(playlist.text(category.title));
    // Channels of each category, by category number, in playlist order.
    std::vector<QList<int>> byCategory(size_t(categoryIds.size()));
    // Entries that are not live channels keep -1.
    library->channelOfEntry.assign(size_t(playlist.size()), -1);
    std::vector<quint32> channelEntry;

    // Live entries are only numbered here, with no Channel record built. For the kinds Live,
    // Movie, Live, channelEntry becomes {0, 2} and channelOfEntry {0, -1, 1}, each the reverse of
    // the other.
    for (qsizetype i = 0; i < playlist.size(); ++i) {
        const M3uEntry &entry = playlist.entry(i);
        if (!entry.headers.isEmpty())
            library->headersByAddress.insert(addressKey(QUrl(playlist.text(entry.url))), playlist.headers(i));
        // kNoCategory must be tested before indexing, as it lies far outside the list.
        const QString category = entry.category != M3uEntry::kNoCategory ? categoryIds[entry.category] : QString();
        switch (entry.kind) {
        case EntryKind::Live: {
            const qsizetype position = qsizetype(channelEntry.size());
            library->channelOfEntry[size_t(i)] = qint32(position);
            channelEntry.push_back(quint32(i));
            // A channel without a category is found only in the full channel list.
            if (entry.category != M3uEntry::kNoCategory)
                byCategory[entry.category].append(int(position));
            break;
        }
        case EntryKind::Movie: {
            Movie movie;
            movieEntry.push_back(i);
            const Channel row = playlist.channel(i);
            movie.name = row.name;
            movie.categoryId = category;
            movie.posterUrl = row.logoUrl;
            movie.containerExtension = extensionOf(playlist.text(entry.url));
            movie.streamUrl = row.streamUrl;
            movies->append(std::move(movie));
            break;
        }
        case EntryKind::Series: {
            const Channel row = playlist.channel(i);
            const EpisodeName name = splitEpisodeName(row.name);
            const QString sid = seriesId(category, name.series);
            auto at = seriesPosition.constFind(sid);
            // The first episode met gives the series its name and cover; later ones only add their
            // entry number. "Dark S01E01" followed by "DARK S01E02" in one category stays a single
            // series called "Dark".
            if (at == seriesPosition.constEnd()) {
                Series record;
                record.id = sid;
                record.name = name.series;
                record.categoryId = category;
                record.coverUrl = row.logoUrl;
                at = seriesPosition.insert(sid, series->size());
                series->append(std::move(record));
                // Series categories are listed in order of first appearance. The search through
                // them runs only when a new series turns up, not for every episode.
                if (!category.isEmpty() && std::none_of(seriesCategories.cbegin(), seriesCategories.cend(),
                                                        [&](const ContentCategory &c) { return c.id == category; }))
                    seriesCategories.append(ContentCategory{category, category});
            }
            // Only the entry number is kept; getSeriesDetails builds the episode from it on
            // request.
            library->seriesEpisodes[sid].append(i);
            break;
        }
        }
    }
    // Waits for the id table, which the movie ids and the channel rows below both need. An
    // exception thrown in the task comes out here.
    library->ids = idTable.result();
    for (qsizetype at = 0; at < movies->size(); ++at)
        (*movies)[at].id = library->ids->id(movieEntry[size_t(at)]);
    // channelEntry is given away here and must not be read afterwards; categoryIds is still needed
    // by the loop below.
    library->rows = freedOnPool<const m3u::M3uChannelRows>(
        new m3u::M3uChannelRows(library->table, library->ids, std::move(channelEntry), categoryIds));
    library->channels = std::make_shared<const ChannelList>(library->rows);
    for (qsizetype category = 0; category < categoryIds.size(); ++category) {
        // A category without live channels gets no list of its own, and getLiveChannels then
        // answers with its fallback.
        if (!byCategory[size_t(category)].isEmpty())
            library->channelsByCategory.insert(categoryIds[category], std::make_shared<const ChannelList>(
                                                                          *library->channels, std::move(byCategory[size_t(category)])));
    }
    library->seriesCategories = shared(std::move(seriesCategories));
    library->movies = std::move(movies);
    library->series = std::move(series);
    return library;
}

// Returns the cached library or joins the load under way, so callers that arrive together cause
// one download. A failed load throws to each of its waiters and leaves nothing cached, so the next
// call tries again.
QCoro::Task<std::shared_ptr<const M3uProvider::Library>> M3uProvider::library()
{
    if (_library) {
        std::shared_ptr<const Library> cached = _library;
        co_return cached;
    }
    // Taken before the load starts, which may finish before it returns.
    QFuture<std::shared_ptr<const Library>> future = _libraryPending;
    if (_libraryLoadId == 0) {
        auto promise = std::make_shared<QPromise<std::shared_ptr<const Library>>>();
        promise->start();
        future = promise->future();
        _libraryPending = future;
        // The number marks this load as the current one; 0 means that none is running.
        _libraryLoadId = _nextLoadId++;
        // Runs on its own; every caller waits on the shared future.
        _runLibraryLoad(_libraryLoadId, promise);
    }
    std::shared_ptr<const Library> loaded = co_await future;
    co_return loaded;
}

// Runs one load and settles its promise in every outcome, since no one awaits this task and an
// exception leaving it would leave the callers waiting.
QCoro::Task<void> M3uProvider::_runLibraryLoad(quint64 id, std::shared_ptr<QPromise<std::shared_ptr<const Library>>> promise)
{
    // The provider may be destroyed while this coroutine is suspended. After each co_await its
    // members may be touched only once this pointer has been checked.
    QPointer<M3uProvider> self(this);
    std::shared_ptr<const Library> loaded;
    std::exception_ptr error;
    try {
        // Read as it arrives, piece by piece on the pool: a playlist of 600,000
        // entries never sits whole in memory nor holds the UI thread.
        auto reading = std::make_shared<PlaylistReading>();
        // A shared copy of the flag, readable after the provider has gone and from the thread that
        // handles the pieces.
        const std::shared_ptr<std::atomic_bool> cancelled = _cancelled;
        PieceConsumer consume = [reading, cancelled](QByteArrayView piece) {
            if (cancelled->load())
                return false;
            reading->decoder.feed(piece);
            return !reading->reader.stopped() && !reading->decoder.error();
        };
        QCoro::Task<BodyReading> read = readBodyInPieces(_playlistAddress, _apiClient, QStringLiteral("playlist"), std::move(consume));
        const BodyReading body = co_await std::move(read);
        if (self)
            _playlistPieces = body.pieces;
        // Tested before the cut, so that a cancelled download is reported as cancelled and not as
        // incomplete.
        if (cancelled->load())
            throw ProviderException(QStringLiteral("Connecting to the playlist was cancelled."));
        // A playlist cut short is not kept: its channels would seem to have gone.
        if (body.cut)
            throw ProviderException(*body.cut);
        // Carries a ProviderException back as a value. QtConcurrent replaces exceptions not
        // derived from QException with QUnhandledException, which would hide the message from
        // callers that catch by type.
        struct Outcome
        {
            std::shared_ptr<const Library> library;
            std::optional<ProviderException> error;
        };
        QFuture<Outcome> job = QtConcurrent::run(providerWorkPool(), [reading]() {
            try {
                reading->decoder.finish();
                return Outcome{buildLibrary(reading->reader.finish(), reading->decoder.error()), std::nullopt};
            } catch (const ProviderException &e) {
                return Outcome{nullptr, e};
            }
        });
        Outcome outcome = co_await job;
        if (outcome.error)
            throw *outcome.error;
        loaded = std::move(outcome.library);
    } catch (...) {
        error = std::current_exception();
    }
    // Only the current load may change the shared state. If load 1 is running when the cache is
    // invalidated and load 2 starts, load 1 finds 2 here and leaves the cache alone, though its
    // own waiters still get its result. This comes before the promise is settled, so resumed
    // callers see the new state.
    if (self && _libraryLoadId == id) {
        if (!error)
            _library = loaded;
        _libraryLoadId = 0;
        _libraryPending = {};
    }
    if (error)
        promise->setException(error);
    else
        promise->addResult(loaded);
    promise->finish();
}

// Forgets the loaded data without stopping a running load: with the id at 0 that load can no
// longer store its result, and the next request starts a new one. Libraries already handed out
// live on with their holders.
void M3uProvider::invalidateLibraryCache()
{
    _library.reset();
    _libraryPending = {};
    _libraryLoadId = 0;
    _guide.reset();
    _guidePending = {};
    _guideLoadId = 0;
    _resolvedHeaders.clear();
}

// Empty before a library is loaded as well as when every entry was read.
QString M3uProvider::unreadableMessage() const
{
    return _library ? _library->playlist().unreadableMessage() : QString();
}

// Looks only in the loaded library and starts no load; -1 when there is none.
qsizetype M3uProvider::_entryOf(const QString &id) const
{
    return _library ? _library->entryOf(id) : -1;
}

QCoro::Task<SharedList<ContentCategory>> M3uProvider::getLiveCategories()
{
    QCoro::Task<std::shared_ptr<const Library>> load = library();
    const std::shared_ptr<const Library> loaded = co_await std::move(load);
    co_return loaded->liveCategories;
}

QCoro::Task<SharedList<ContentCategory>> M3uProvider::getMovieCategories()
{
    QCoro::Task<std::shared_ptr<const Library>> load = library();
    const std::shared_ptr<const Library> loaded = co_await std::move(load);
    co_return loaded->movieCategories;
}

QCoro::Task<SharedList<ContentCategory>> M3uProvider::getSeriesCategories()
{
    QCoro::Task<std::shared_ptr<const Library>> load = library();
    const std::shared_ptr<const Library> loaded = co_await std::move(load);
    co_return loaded->seriesCategories;
}

// An empty or blank category id asks for all channels.
QCoro::Task<SharedList<Channel>> M3uProvider::getLiveChannels(QString categoryId)
{
    QCoro::Task<std::shared_ptr<const Library>> load = library();
    const std::shared_ptr<const Library> loaded = co_await std::move(load);
    const QString category = categoryId.trimmed();
    if (category.isEmpty())
        co_return loaded->channels;
    co_return loaded->channelsByCategory.value(category, sharedChannels());
}

QCoro::Task<SharedList<Movie>> M3uProvider::getMovies(QString categoryId)
{
    QCoro::Task<std::shared_ptr<const Library>> load = library();
    const std::shared_ptr<const Library> loaded = co_await std::move(load);
    co_return inCategory<Movie>(loaded->movies, categoryId.trimmed());
}

QCoro::Task<SharedList<Series>> M3uProvider::getSeries(QString categoryId)
{
    QCoro::Task<std::shared_ptr<const Library>> load = library();
    const std::shared_ptr<const Library> loaded = co_await std::move(load);
    co_return inCategory<Series>(loaded->series, categoryId.trimmed());
}

QCoro::Task<void> M3uProvider::prewarmNavigationMetadata()
{
    try {
        QCoro::Task<std::shared_ptr<const Library>> load = library();
        co_await std::move(load);
    } catch (...) {
    }
}

std::optional<QString> M3uProvider::sectionUnavailableReason(const QString &section) const
{
    // Before a load nothing is known about the sections, so no reason is given, and asking does
    // not start one.
    if (!_library)
        return std::nullopt;
    if (section == QLatin1String("movies") && _library->movies->isEmpty())
        return QStringLiteral("This playlist has no movies. Only playlists made by a provider list movies beside their channels.");
    if (section == QLatin1String("series") && _library->series->isEmpty())
        return QStringLiteral("This playlist has no series. Only playlists made by a provider list series beside their channels.");
    return std::nullopt;
}

QCoro::Task<MovieDetails> M3uProvider::getMovieDetails(Movie movie)
{
    // A playlist carries nothing beyond its list row.
    MovieDetails details;
    details.name = movie.name;
    details.posterUrl = movie.posterUrl;
    details.containerExtension = movie.containerExtension;
    details.directSource = movie.streamUrl;
    co_return details;
}

// Builds the seasons from the entry numbers stored for this series id. Name and cover come from
// the record passed in, the episodes from the table. An id unknown to the current library throws.
QCoro::Task<SeriesDetails> M3uProvider::getSeriesDetails(Series series)
{
    QCoro::Task<std::shared_ptr<const Library>> load = library();
    const std::shared_ptr<const Library> loaded = co_await std::move(load);
    const auto found = loaded->seriesEpisodes.constFind(series.id);
    if (found == loaded->seriesEpisodes.constEnd())
        throw ProviderException(QStringLiteral("This series does not have a valid series ID."));
    SeriesDetails details;
    details.name = series.name;
    details.coverUrl = series.coverUrl;
    const m3u::M3uPlaylist &playlist = loaded->playlist();
    // Ordered maps, so that seasons and episodes come out by number whatever their order in the
    // playlist.
    std::map<int, std::map<int, SeriesEpisode>> seasons;
    for (const qsizetype index : *found) {
        const Channel row = playlist.channel(index);
        const EpisodeName name = splitEpisodeName(row.name);
        auto &season = seasons[name.season];
        SeriesEpisode episode;
        episode.id = loaded->ids->id(index);
        episode.title = row.name;
        episode.season = name.season;
        // Episodes without a number follow the numbered ones in playlist order.
        episode.episodeNumber = name.episode > 0 && !season.contains(name.episode) ? name.episode
                                                                                    : (season.empty() ? 1 : season.rbegin()->first + 1);
        episode.containerExtension = extensionOf(playlist.text(playlist.entry(index).url));
        episode.directSource = row.streamUrl;
        episode.imageUrl = row.logoUrl;
        season.emplace(episode.episodeNumber, std::move(episode));
    }
    for (auto &[number, episodes] : seasons) {
        details.seasons.append(SeriesSeason{number, QStringLiteral("Season %1").arg(number)});
        QList<SeriesEpisode> list;
        for (auto &[_, episode] : episodes)
            list.append(std::move(episode));
        details.episodes.emplace(number, std::move(list));
    }
    co_return details;
}

} // namespace velora
