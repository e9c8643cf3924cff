/*
 * Loads one section's categories, lists them in the user's order and saves each change. The
 * setters rebuild the preferences, start() runs a load, and the load fills _categories, _hidden
 * and _model together. Toggles and moves change that state first and then write it, so the view
 * does not wait for the store. They are refused while a load runs or after one failed, as the
 * lists may then not belong to _section.
 */
#include "content_organisation_screen_state.h"

#include "core/async/task.h"
#include "core/error_message.h"
#include "core/storage/app_storage.h"
#include "features/feature_logging.h"
#include "providers/playlist_provider.h"

#include <QCoroFuture>

namespace velora {

ContentOrganisationScreenState::ContentOrganisationScreenState(QObject *parent)
    : QObject(parent), _preferences(QString(), nullptr)
{
}

void ContentOrganisationScreenState::setStorage(AppStorage *storage)
{
    if (_storage == storage)
        return;
    _storage = storage;
    // Preferences fix their store and playlist scope when built, so a change of either needs a new
    // object. It is built from both current values, which lets the setters be called in any order.
    _preferences = ContentOrganisationPreferences(_playlistName, _storage);
    emit dependenciesChanged();
}

void ContentOrganisationScreenState::setProvider(PlaylistProvider *provider)
{
    if (_provider == provider)
        return;
    _provider = provider;
    emit dependenciesChanged();
}

void ContentOrganisationScreenState::setPlaylistName(const QString &name)
{
    if (_playlistName == name)
        return;
    _playlistName = name;
    _preferences = ContentOrganisationPreferences(_playlistName, _storage);
    emit dependenciesChanged();
}

QCoro::Task<void> ContentOrganisationScreenState::_loadCategories()
{
    QPointer<ContentOrganisationScreenState> self(this);
    // Loads can finish out of order. If live is load 1 and a switch to movies starts load 2, a
    // late answer to load 1 finds 1 != 2 and leaves the state alone.
    const quint64 number = ++_loadNumber;
    const QString section = _section;
    _loading = true;
    _error.reset();
    emit stateChanged();
    try {
        // Thrown inside the try block, so that a missing provider ends in the same error state as
        // a failed request.
        if (!_provider)
            throw std::runtime_error("The playlist is no longer open.");
        QCoro::Task<SharedList<ContentCategory>> request = section == QLatin1String(kMovies) ? _provider->getMovieCategories()
                                                         : section == QLatin1String(kSeries) ? _provider->getSeriesCategories()
                                                                                              : _provider->getLiveCategories();
        SharedList<ContentCategory> categories = co_await std::move(request);
        // self has to be tested first: after the wait this object may be gone, and _loadNumber is
        // one of its members.
        if (!self || number != _loadNumber)
            co_return;
        // Hidden categories stay listed, each with its way to be shown again.
        IndexList order = ContentOrganisationPreferences::_orderedByIds(
            *categories, _preferences.categoryOrder(section), [](const ContentCategory &c) -> const QString & { return c.id; });
        _categories = categories;
        _hidden = _preferences.hiddenCategories(section);
        // The model gets the address of _hidden, the same set that toggles change later. The order
        // was computed above, before categories is moved away.
        _model.reset(std::move(categories), std::move(order), &_hidden, section + QLatin1Char('-'));
        _loading = false;
        emit stateChanged();
    } catch (const std::exception &e) {
        // An outdated load must not put its error over the state of a newer one.
        if (!self || number != _loadNumber)
            co_return;
        _loading = false;
        _error = prefixedMessage(e, QStringLiteral("Could not load categories: "));
        emit stateChanged();
    }
}

void ContentOrganisationScreenState::selectSection(const QString &section)
{
    // Only the three sections have stored keys; anything else is ignored.
    static const QStringList sections{QStringLiteral("live"), QStringLiteral("movies"), QStringLiteral("series")};
    if (!sections.contains(section) || section == _section)
        return;
    _section = section;
    emit sectionChanged();
    start();
}

void ContentOrganisationScreenState::start()
{
    startTask(_loadCategories(), this, [this](const std::exception &e) {
        _loading = false;
        _error = prefixedMessage(e, QStringLiteral("Could not load categories: "));
        emit stateChanged();
    });
}

void ContentOrganisationScreenState::toggleCategory(const QString &id)
{
    startTask(_toggleCategory(id), this, logFailure("Saving the hidden categories"));
}

void ContentOrganisationScreenState::moveCategory(int from, int to)
{
    // The move stands last because it changes the model: it runs only when the other checks pass,
    // and nothing is saved when it returns false.
    if (_loading || _error || from == to || !_model.move(from, to))
        return;
    startTask(_saveCategoryState(), this, logFailure("Saving the category order"));
}

// Both writes are started before either is awaited, with the section and ids of this moment, so a
// later switch of section does not redirect them.
QCoro::Task<void> ContentOrganisationScreenState::_saveCategoryState()
{
    // Every category of the section goes into the order, hidden ones included.
    QCoro::Task<void> order = _preferences.saveCategoryOrder(_section, _model.ids());
    QCoro::Task<void> hidden = _preferences.saveHiddenCategories(_section, _hidden.values());
    return settleWrites(std::move(order), std::move(hidden));
}

// id is taken by value, so the coroutine owns its copy whatever the caller does with the original.
QCoro::Task<void> ContentOrganisationScreenState::_toggleCategory(QString id)
{
    if (_loading || _error || id.trimmed().isEmpty())
        co_return;
    _hidden.toggle(id);
    _model.hiddenChanged();
    QCoro::Task<void> saved = settleWrites(_preferences.saveHiddenCategories(_section, _hidden.values()));
    co_await std::move(saved);
}

void ContentOrganisationScreenState::manageChannels(int row)
{
    if (_loading || _error || !_categories || row < 0 || row >= _model.count())
        return;
    // row counts in the order shown, while _categories keeps the provider's order. With the order
    // 2, 0, 1, row 0 stands for the category at position 2.
    startTask(_manageChannels(_categories->at(_model.sourceIndex(row))), this, logFailure("The channel order dialog"));
}

QCoro::Task<void> ContentOrganisationScreenState::_manageChannels(ContentCategory category)
{
    if (_section != QLatin1String(kLive))
        co_return;
    QPointer<ContentOrganisationScreenState> self(this);
    // As a child of this object the dialog state is destroyed with the screen, even if it never
    // closes.
    auto *dialog = new ChannelOrderDialogState(std::move(category), _provider, _preferences, this);
    QPointer<ChannelOrderDialogState> opened(dialog);
    dialog->start();
    emit channelDialogRequested(dialog);
    const QFuture<void> closing = dialog->closing();
    co_await closing;
    // Either object may be gone after the wait. deleteLater leaves the deletion to the event loop,
    // so dialog code still on the call stack can finish first.
    if (self && opened)
        opened->deleteLater();
}

} // namespace velora
