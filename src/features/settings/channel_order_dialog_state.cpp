/*
 * Loads one category's channels, puts them in the saved order and writes back each move or
 * visibility change. start() runs _load, which fills _hidden and _model; edits are refused until
 * that has succeeded, and each accepted edit goes through _persist. Closing finishes a promise
 * that others can wait on.
 */
#include "channel_order_dialog_state.h"

#include "core/async/task.h"
#include "core/error_message.h"
#include "features/feature_logging.h"
#include "providers/playlist_provider.h"

namespace velora {

ChannelOrderDialogState::ChannelOrderDialogState(ContentCategory category, PlaylistProvider *provider,
                                                 ContentOrganisationPreferences preferences, QObject *parent)
    : QObject(parent), _category(std::move(category)), _provider(provider), _preferences(std::move(preferences))
{
    // Marks the promise as running, so the future from closing() stays unfinished until close().
    _closing.start();
}

ChannelOrderDialogState::~ChannelOrderDialogState()
{
    close();
}

QString ChannelOrderDialogState::title() const
{
    return _category.name + QStringLiteral(" · channel order");
}

void ChannelOrderDialogState::close()
{
    // Makes the end happen once: after an explicit close, the destructor's call does nothing.
    if (!_shown)
        return;
    _shown = false;
    _closing.finish();
    emit closed();
}

QCoro::Task<void> ChannelOrderDialogState::_load()
{
    // The dialog can be destroyed while the request is pending; self then turns null, and must be
    // tested before touching a member.
    QPointer<ChannelOrderDialogState> self(this);
    try {
        if (!_provider)
            throw std::runtime_error("The playlist is no longer open.");
        QCoro::Task<SharedList<Channel>> request = _provider->getLiveChannels(_category.id);
        SharedList<Channel> channels = co_await std::move(request);
        if (!self || !_shown)
            co_return;
        // The order is worked out as indexes into the list, so this must come before channels is
        // moved into the model.
        IndexList order = ContentOrganisationPreferences::_orderedByIds(ContentOrganisationPreferences::ChannelIds{*channels},
                                                                        _preferences.liveChannelOrder(_category.id),
                                                                        ContentOrganisationPreferences::sameText);
        _hidden = _preferences.hiddenLiveChannels();
        // The model gets the address of _hidden, so that set is filled first and then changed only
        // in place.
        _model.reset(std::move(channels), std::move(order), &_hidden);
        _loading = false;
        emit stateChanged();
    } catch (const std::exception &e) {
        if (!self || !_shown)
            co_return;
        _loading = false;
        _error = prefixedMessage(e, QStringLiteral("Could not load channels: "));
        emit stateChanged();
    }
}

void ChannelOrderDialogState::start()
{
    startTask(_load(), this, [this](const std::exception &e) {
        _loading = false;
        _error = prefixedMessage(e, QStringLiteral("Could not load channels: "));
        emit stateChanged();
    });
}

void ChannelOrderDialogState::moveChannel(int from, int to)
{
    // move() is tested last, so it runs only on a loaded list, and a refused move saves nothing.
    if (_loading || _error || from == to || !_model.move(from, to))
        return;
    startTask(_persist(), this, logFailure("Saving the channel order"));
}

void ChannelOrderDialogState::toggleChannel(const QString &id)
{
    if (_loading || _error || id.trimmed().isEmpty())
        return;
    _hidden.toggle(id);
    // The model has no other notice that the set behind its pointer changed.
    _model.hiddenChanged();
    startTask(_persist(), this, logFailure("Saving the hidden channels"));
}

// Writes both lists in full, whichever of them changed.
QCoro::Task<void> ChannelOrderDialogState::_persist()
{
    // Both writes start now, in the order of the user's actions; the store
    // applies them in that order, so the last change started is what stays.
    QCoro::Task<void> order = _preferences.saveLiveChannelOrder(_category.id, _model.ids());
    QCoro::Task<void> hidden = _preferences.saveHiddenLiveChannels(_hidden.values());
    return settleWrites(std::move(order), std::move(hidden));
}

} // namespace velora
