/*
 * Runs each change of the query against the three name indexes of a shared, read-only catalogue,
 * and keeps only the positions of the matches in its lists. The result lists for the view are
 * built from those positions on every read, and a row number coming back from the view is resolved
 * through the same positions. Opening a result asks for the page to close first, and calls the
 * hub's function one turn of the event loop later.
 */
#include "global_search_state.h"

#include "core/async/task.h"
#include "core/error_message.h"

#include <QTimer>
#include <QVariantMap>

#include <QCoroSignal>

namespace velora {

namespace {

constexpr QLatin1String kOpenFailed("Could not open this result: ");

QString trimmedAddress(const std::optional<QString> &address)
{
    return address ? address->trimmed() : QString();
}

// The rows keep the order of matches, which the open methods rely on: with matches {4, 9}, row 1
// shows items[9]. The positions must come from an index built on this same list, as they are not
// checked here.
template<typename T, typename ImageOf>
QVariantList resultsOf(const T &items, const QList<qsizetype> &matches, ImageOf imageOf)
{
    QVariantList results;
    results.reserve(matches.size());
    for (const qsizetype at : matches) {
        const auto &item = items[at];
        results.append(QVariantMap{{QStringLiteral("name"), item.name}, {QStringLiteral("image"), imageOf(item)}});
    }
    return results;
}

} // namespace

// A null catalogue becomes an empty one, so the other methods can use _catalogue without testing
// it.
GlobalSearchState::GlobalSearchState(std::shared_ptr<const SearchCatalogue> catalogue, OpenByName onOpenChannel,
                                     OpenByName onOpenMovie, OpenByName onOpenSeries, QObject *parent)
    : QObject(parent),
      _catalogue(catalogue ? std::move(catalogue) : std::make_shared<const SearchCatalogue>()),
      _onOpenChannel(std::move(onOpenChannel)),
      _onOpenMovie(std::move(onOpenMovie)),
      _onOpenSeries(std::move(onOpenSeries))
{
}

void GlobalSearchState::setQuery(const QString &query)
{
    // The text is compared untrimmed, so a space typed at the end still counts as a change and
    // searches again.
    if (query == _query)
        return;
    _query = query;
    // The indexes trim and fold the text themselves; a blank text searches nothing.
    _hasSearchText = !query.trimmed().isEmpty();
    if (_hasSearchText) {
        _movieMatches = _catalogue->movieNames.matches(query, kLimitPerList);
        _seriesMatches = _catalogue->seriesNames.matches(query, kLimitPerList);
        _channelMatches = _catalogue->channelNames.matches(query, kLimitPerList);
    } else {
        // NameIndex answers a blank query with every name, up to the limit, so the lists are
        // emptied here instead of asking it.
        _movieMatches.clear();
        _seriesMatches.clear();
        _channelMatches.clear();
    }
    emit resultsChanged();
}

QVariantList GlobalSearchState::movieResults() const
{
    return resultsOf(_catalogue->movies, _movieMatches, [](const Movie &m) { return trimmedAddress(m.posterUrl); });
}

QVariantList GlobalSearchState::seriesResults() const
{
    return resultsOf(_catalogue->series, _seriesMatches, [](const Series &s) { return trimmedAddress(s.coverUrl); });
}

QVariantList GlobalSearchState::channelResults() const
{
    return resultsOf(_catalogue->channels, _channelMatches, [](const Channel &c) { return trimmedAddress(c.logoUrl); });
}

void GlobalSearchState::openMovie(int row)
{
    if (row >= 0 && row < _movieMatches.size())
        _open(_onOpenMovie, _catalogue->movies[_movieMatches[row]].name);
}

void GlobalSearchState::openSeries(int row)
{
    if (row >= 0 && row < _seriesMatches.size())
        _open(_onOpenSeries, _catalogue->series[_seriesMatches[row]].name);
}

void GlobalSearchState::openChannel(int row)
{
    if (row >= 0 && row < _channelMatches.size())
        _open(_onOpenChannel, _catalogue->channels[_channelMatches[row]].name);
}

void GlobalSearchState::_open(const OpenByName &open, const QString &name)
{
    // Tested before the task starts, so a result without an opener leaves the page open.
    if (!open)
        return;
    startTask(_openResult([open, name] { return open(name); }), this, [this](const std::exception &error) {
        _error = userMessage(error, kOpenFailed);
        emit errorChanged();
    });
}

QCoro::Task<void> GlobalSearchState::_openResult(std::function<QCoro::Task<void>()> open)
{
    emit closeRequested();
    // The page is on its way out (and this state with it): nothing of this object is used below.
    QTimer turn;
    // The timer lives in the coroutine and has no parent, so it still fires after this object is
    // deleted; open is likewise the coroutine's own copy.
    turn.setSingleShot(true);
    turn.start(0);
    co_await qCoro(&turn, &QTimer::timeout);
    QCoro::Task<void> opened = open();
    co_await std::move(opened);
}

} // namespace velora
