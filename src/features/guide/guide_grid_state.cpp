#include "features/guide/guide_grid_state.h"

#include "core/memory/freed_memory.h"

#include "core/async/task.h"
#include "core/error_message.h"
#include "features/settings/epg_clock.h"

#include <QCoroFuture>
#include <QLocale>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <utility>

namespace velora {

namespace {

constexpr QLatin1String kRowFailed("Could not load this channel's guide.");
constexpr int kRequestOrderKept = 200;

// An instant as UTC: converting to the local zone asks the system's zone files each time.
QDateTime instant(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

} // namespace

GuideGridState::GuideGridState(QObject *parent)
    : QObject(parent)
    , _cells(new GuideCellModel(this))
    , _ruler(new GuideRulerModel(this))
    , _ownCache(new GuideRowCache(this))
{
    _zone = EpgClock::displayTime(instant(0), _settings).timeZone();
    _rebuildTimeline();
}

GuideGridState::~GuideGridState() = default;

void GuideGridState::setSource(std::shared_ptr<GuideSource> source, GuideRowCache *cache)
{
    _source_ = std::move(source);
    _failed.clear();
    _queue.clear();
    // Answers of the old source drop themselves (see _loadRow). Given the same
    // playlist's cache, their requests keep their slots until they answer.
    _inFlight.clear();
    _cancelled.clear();
    GuideRowCache *previousOwn = nullptr;
    if (!cache) {
        // Rows and request slots of another source are not this one's: a fresh
        // cache of the grid's own, whose slots the old requests do not hold.
        previousOwn = std::exchange(_ownCache, new GuideRowCache(this));
    }
    _useCache(cache);
    delete previousOwn;
    // Another source may keep fewer days back.
    _rebuildTimeline();
    emit layoutChanged();
    emit clockChanged();
    _rowTo = -1;
    _refreshWindow(true);
}

void GuideGridState::_useCache(GuideRowCache *cache)
{
    disconnect(_cacheCleared);
    disconnect(_cacheGone);
    _cache = cache;
    // The playlist was read again: its rows load anew as they come into view.
    _cacheCleared = connect(_rowCache(), &GuideRowCache::cleared, this, [this] {
        _failed.clear();
        // Answers to requests made before the clear hold the old reading: they are
        // given up (and their rows asked again when they come back).
        for (auto it = _inFlight.cbegin(); it != _inFlight.cend(); ++it)
            _cancelled.insert(it.value());
        _refreshWindow(true);
    });
    if (cache) {
        // The playlist closed under an open grid: the grid goes on with a cache of its
        // own, and loads the rows in view into it.
        _cacheGone = connect(cache, &QObject::destroyed, this, [this] {
            _useCache(nullptr);
            _refreshWindow(true);
        });
    }
}

void GuideGridState::setChannels(SharedList<Channel> source, IndexList positions)
{
    const QString focusedId = _focusRow >= 0 && _focusRow < rowCount() ? channelIdAt(_focusRow) : QString();
    const qint64 leftTime = _timeline.timeAt(_viewX);
    _source = source ? std::move(source) : sharedChannels();
    _positions = std::move(positions);
    _rebuildTimeline();
    _updatePlayingRow();
    // The focus stays on its channel when the new view has it, else the playing one, else the first.
    int row = -1;
    for (const QString &id : {focusedId, _playingId}) {
        if (id.isEmpty() || row >= 0)
            continue;
        row = int(_source->indexOfId(id, _positions));
    }
    if (row < 0 && rowCount() > 0)
        row = 0;
    _focusRow = row;
    _focusCell = -1;
    emit layoutChanged();
    emit clockChanged(); // the now line's place moves with the time axis
    _rowTo = -1; // every cell's place has changed
    if (_shown && _viewWidth > 0) {
        const double y = std::max(0.0, std::min(row * kRowHeight - kRowHeight, contentHeight() - _viewHeight));
        _viewY = std::max(0.0, y);
        _viewX = std::max(0.0, std::min(_timeline.xOf(_timeline.clamp(leftTime)), contentWidth() - _viewWidth));
        emit scrollRequested(_viewX, _viewY);
    }
    _refreshWindow(true);
    _setFocus(_focusRow, -1, _focusTime, false);
}

void GuideGridState::setSettings(const VeloraSettings &settings)
{
    const bool moved = settings.epgShiftMinutes != _settings.epgShiftMinutes || settings.epgTimeZoneId != _settings.epgTimeZoneId
                       || settings.use24HourClock != _settings.use24HourClock;
    _settings = settings;
    if (!moved)
        return;
    VeloraSettings unshifted = settings;
    unshifted.epgShiftMinutes = 0;
    _zone = EpgClock::displayTime(instant(0), unshifted).timeZone();
    _offsets.clear();
    _labels.clear();
    _rowTo = -1;
    _refreshWindow(true);
    emit focusChanged();
}

void GuideGridState::setPlayingChannelId(const QString &id)
{
    if (_playingId == id)
        return;
    _playingId = id;
    _updatePlayingRow();
}

void GuideGridState::_updatePlayingRow()
{
    int row = -1;
    if (!_playingId.isEmpty())
        row = int(_source->indexOfId(_playingId, _positions));
    if (row != _playingRow) {
        _playingRow = row;
        emit playingChanged();
    }
}

qint64 GuideGridState::_zoneOffsetMs(qint64 axisMs) const
{
    // The axis is the real clock: the wall clock shown for it is that of the
    // guide's zone (the shift already moved the programmes). Asking the zone
    // costs a look at the system's zone files each time, so the answer is kept
    // per quarter-hour (zones change their offset only on the quarter-hour).
    const qint64 quarter = 15 * GuideTimeline::kMinuteMs;
    const qint64 key = axisMs >= 0 ? axisMs / quarter : -((-axisMs + quarter - 1) / quarter);
    if (const auto it = _offsets.constFind(key); it != _offsets.constEnd())
        return *it;
    if (_offsets.size() > 4096)
        _offsets.clear();
    const qint64 offset = qint64(_zone.offsetFromUtc(instant(key * quarter))) * 1000;
    _offsets.insert(key, offset);
    return offset;
}

QString GuideGridState::_formatAxis(qint64 axisMs) const
{
    // Formatting makes a time zone each time: the labels of slots seen before are kept.
    if (const auto it = _labels.constFind(axisMs); it != _labels.constEnd())
        return *it;
    if (_labels.size() > 4096)
        _labels.clear();
    // The wall clock of the guide zone, formatted as the guide's times are.
    VeloraSettings wallClock = _settings;
    wallClock.epgTimeZoneId = QStringLiteral("UTC");
    wallClock.epgShiftMinutes = 0;
    const QString label = EpgClock::formatTime(instant(axisMs + _zoneOffsetMs(axisMs)), wallClock);
    _labels.insert(axisMs, label);
    return label;
}

qint64 GuideGridState::_earliestArchiveMs(qint64 archiveDays) const
{
    const qint64 days = PlaylistProvider::archiveDays(archiveDays);
    return _nowMs() - days * GuideTimeline::kDayMs;
}

qint64 GuideGridState::_earliestOfferedMs(qint64 archiveDays) const
{
    const qint64 archive = _earliestArchiveMs(archiveDays);
    const std::optional<int> kept = _source_ ? _source_->keptDaysBack() : std::nullopt;
    if (!kept)
        return archive;
    // Days the guide did not keep would be rows of nothing, archive or not.
    return std::max(archive, _nowMs() - qint64(std::max(*kept, 0)) * GuideTimeline::kDayMs);
}

void GuideGridState::_rebuildTimeline()
{
    const qint64 now = _nowMs();
    // Back to the start of today at least; further for the longest archive of the view.
    qint64 back = now - EpgClock::displayTime(instant(now - _shiftMs()), _settings).time().msecsSinceStartOfDay();
    for (const int position : std::as_const(_positions)) {
        if (_source->tvArchiveAt(position))
            back = std::min(back, _earliestOfferedMs(_source->tvArchiveDurationAt(position)));
    }
    const auto offset = [this](qint64 ms) { return _zoneOffsetMs(ms); };
    const qint64 start = GuideTimeline::slotFloor(back, offset);
    const qint64 end = GuideTimeline::slotFloor(now + kAheadMs, offset) + GuideTimeline::kSlotMs;
    _timeline = GuideTimeline(start, end, kSlotWidth);
}

QString GuideGridState::emptyMessage() const
{
    if (rowCount() == 0)
        return QString::fromLatin1(kNoGuideData);
    if (_rowTo < _rowFrom)
        return {};
    // Every row in view has answered and none has a programme.
    for (int row = _rowFrom; row <= _rowTo; ++row) {
        const GuideRow *loaded = _loadedRow(row);
        if (!loaded || !loaded->isEmpty())
            return {};
    }
    return QString::fromLatin1(kNoGuideData);
}

SharedGuideRow GuideGridState::rowOf(const QString &channelId) const
{
    return _rowCache()->row(channelId);
}

const GuideRow *GuideGridState::_loadedRow(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    return _rowCache()->find(channelIdAt(row));
}

void GuideGridState::setShown(bool shown)
{
    if (_shown == shown)
        return;
    _shown = shown;
    emit shownChanged();
    if (shown) {
        _rebuildTimeline();
        emit layoutChanged();
        emit clockChanged(); // the now line's place moves with the time axis
        // The present comes into view once the view has a size.
        _goToNowWhenSized = _viewWidth <= 0;
        if (_viewWidth > 0)
            goToNow();
        _refreshWindow(true);
    } else {
        _queue.clear();
    }
}

void GuideGridState::setViewport(double x, double y, double width, double height)
{
    _viewX = x;
    _viewY = y;
    _viewWidth = width;
    _viewHeight = height;
    if (_goToNowWhenSized && width > 0 && _shown) {
        _goToNowWhenSized = false;
        goToNow();
        return;
    }
    _refreshWindow(false);
    _cells->setView(x, y, width, height);
}

void GuideGridState::_refreshWindow(bool force)
{
    if (!_shown || _viewWidth <= 0 || _viewHeight <= 0) {
        if (force) {
            _cells->update({});
            _ruler->update({});
            emit statusChanged();
        }
        return;
    }
    // Whole rows and whole slots, with half a screen of time and a few rows to
    // spare: the cells change only when the view crosses one of these steps.
    const int rowFrom = std::max(0, int(std::floor(_viewY / kRowHeight)) - kMarginRows);
    const int rowTo = std::min(rowCount() - 1, int(std::ceil((_viewY + _viewHeight) / kRowHeight)) + kMarginRows);
    const auto offset = [this](qint64 ms) { return _zoneOffsetMs(ms); };
    const qint64 timeFrom = std::max(_timeline.startMs(),
                                     GuideTimeline::slotFloor(_timeline.timeAt(_viewX - _viewWidth / 2), offset));
    const qint64 timeTo = std::min(_timeline.endMs(),
                                   GuideTimeline::slotFloor(_timeline.timeAt(_viewX + _viewWidth * 1.5), offset)
                                       + GuideTimeline::kSlotMs);
    const int cellRowFrom = std::max(0, int(std::floor(_viewY / kRowHeight)) - kCellMarginRows);
    const int cellRowTo = std::min(rowCount() - 1, int(std::ceil((_viewY + _viewHeight) / kRowHeight)) + kCellMarginRows);
    const bool cellRowsMoved = cellRowFrom != _cellRowFrom || cellRowTo != _cellRowTo;
    const bool rowsMoved = rowFrom != _rowFrom || rowTo != _rowTo;
    const bool timeMoved = timeFrom != _timeFrom || timeTo != _timeTo;
    if (!force && !rowsMoved && !cellRowsMoved && !timeMoved)
        return;
    _rowFrom = rowFrom;
    _rowTo = rowTo;
    _cellRowFrom = cellRowFrom;
    _cellRowTo = cellRowTo;
    _timeFrom = timeFrom;
    _timeTo = timeTo;
    if (force || rowsMoved)
        _requeue();
    if (force || timeMoved)
        _refreshSlots();
    _refreshCells();
    if (rowsMoved || cellRowsMoved || timeMoved)
        emit windowChanged();
    emit statusChanged();
}

void GuideGridState::_refreshSlots()
{
    QVariantList marks;
    std::vector<GuideRulerModel::Mark> ruler;
    const auto offset = [this](qint64 ms) { return _zoneOffsetMs(ms); };
    for (qint64 t = GuideTimeline::slotFloor(_timeFrom, offset); t < _timeTo; t += GuideTimeline::kSlotMs) {
        const qint64 slot = GuideTimeline::slotFloor(t + GuideTimeline::kMinuteMs, offset); // steady across a change of offset
        const QString label = _formatAxis(slot);
        marks.append(QVariantMap{{QStringLiteral("x"), _timeline.xOf(slot)}, {QStringLiteral("label"), label}});
        ruler.push_back({slot, _timeline.xOf(slot), label});
    }
    _timeSlots = std::move(marks);
    _ruler->update(ruler);
    // The day of the middle of the view.
    const qint64 middle = _timeline.timeAt(_viewX + _viewWidth / 2);
    const qint64 now = _nowMs();
    const QDate day = instant(middle + _zoneOffsetMs(middle)).date();
    const QDate today = instant(now + _zoneOffsetMs(now)).date();
    const qint64 apart = today.daysTo(day);
    if (apart == 0)
        _dayLabel = QStringLiteral("Today");
    else if (apart == 1)
        _dayLabel = QStringLiteral("Tomorrow");
    else if (apart == -1)
        _dayLabel = QStringLiteral("Yesterday");
    else
        _dayLabel = QLocale(QLocale::English).toString(day, QStringLiteral("ddd d MMM"));
    emit timeSlotsChanged();
}

void GuideGridState::_refreshCells()
{
    _cells->setSight(_viewX, _viewY, _viewWidth, _viewHeight);
    std::vector<GuideCellItem> items;
    for (int row = _cellRowFrom; row <= _cellRowTo; ++row)
        _appendRowCells(row, items);
    _cells->update(items);
}

void GuideGridState::_refreshRows(int from, int to)
{
    // Rows outside the window have no cells to change.
    from = std::max(from, _cellRowFrom);
    to = std::min(to, _cellRowTo);
    if (to < from)
        return;
    _cells->setSight(_viewX, _viewY, _viewWidth, _viewHeight);
    std::vector<GuideCellItem> items;
    for (int row = from; row <= to; ++row)
        _appendRowCells(row, items);
    _cells->updateRows(from, to, items);
}

int GuideGridState::_rowInWindow(const QString &channelId) const
{
    for (int row = _rowFrom; row <= _rowTo && row < rowCount(); ++row) {
        if (channelIdAt(row) == channelId)
            return row;
    }
    return -1;
}

void GuideGridState::_appendRowCells(int row, std::vector<GuideCellItem> &items)
{
    if (row < 0 || row >= rowCount())
        return;
    const qint64 shift = _shiftMs();
    const qint64 now = _nowMs();
    const double placeholderX = _timeline.xOf(_timeFrom);
    const double placeholderWidth = _timeline.xOf(_timeTo) - placeholderX;
    const Channel &channel = channelAt(row);
    const double y = row * kRowHeight;
    const GuideRow *cached = _rowCache()->use(channel.id);
    if (!cached || cached->isEmpty()) {
        GuideCellItem item;
        item.key = GuideCellItem::keyOf(row, -1);
        item.kind = cached                         ? GuideCellItem::NoData
                    : _failed.contains(channel.id) ? GuideCellItem::Failed
                                                   : GuideCellItem::Loading;
        item.row = row;
        item.x = placeholderX;
        item.y = y;
        item.width = placeholderWidth;
        item.height = kRowHeight;
        item.title = item.kind == GuideCellItem::Failed   ? QString(kRowFailed)
                     : item.kind == GuideCellItem::NoData ? QStringLiteral("No programme information")
                                                          : QString();
        item.focused = row == _focusRow;
        item.titleShift = GuideCellModel::titleShiftOf(item.x, item.width, _viewX);
        items.push_back(std::move(item));
        return;
    }
    const GuideRow &guide = *cached;
    const auto [first, last] = guide.cellsBetween(_timeFrom - shift, _timeTo - shift);
    for (int index = first; index < last;) {
        const GuideCell &cell = guide.cell(index);
        const double x = _timeline.xOf(_timeline.clamp(cell.startMs + shift));
        double right = _timeline.xOf(_timeline.clamp(cell.endMs + shift));
        // Programmes too short to read (a channel with thousands a day) share one
        // cell until it is wide enough: a screen never holds thousands of cells.
        int end = index + 1;
        while (right - x < kMinCellWidth && end < last && guide.cell(end).startMs - guide.cell(end - 1).endMs == 0) {
            right = _timeline.xOf(_timeline.clamp(guide.cell(end).endMs + shift));
            ++end;
        }
        if (right <= x) {
            index = end;
            continue; // outside the grid's days
        }
        const qint64 groupEnd = guide.cell(end - 1).endMs;
        GuideCellItem item;
        item.key = GuideCellItem::keyOf(row, index);
        item.kind = GuideCellItem::Programme;
        item.row = row;
        item.cell = index;
        item.x = x;
        item.y = y;
        item.width = right - x;
        item.height = kRowHeight;
        item.title = end - index == 1 ? guide.programmes()[cell.programme].title : QStringLiteral("%1 programmes").arg(end - index);
        item.current = cell.startMs + shift <= now && now < groupEnd + shift;
        item.past = groupEnd + shift <= now;
        item.archived = item.past && actionFor(channel, guide, index) == Action::PlayArchive;
        item.focused = row == _focusRow && _focusCell >= index && _focusCell < end;
        item.titleShift = GuideCellModel::titleShiftOf(item.x, item.width, _viewX);
        items.push_back(std::move(item));
        index = end;
    }
}

// Loading rows.

bool GuideGridState::_wanted(const QString &channelId) const
{
    if (!_shown)
        return false;
    for (int row = _rowFrom; row <= _rowTo && row < rowCount(); ++row) {
        if (channelIdAt(row) == channelId)
            return true;
    }
    return false;
}

void GuideGridState::_requeue()
{
    // Only rows of the present window wait, the visible ones first from the
    // top, then the spare rows nearest the view: what the user scrolled past is
    // never asked for.
    _queue.clear();
    if (!_shown || !_source_)
        return;
    const int visibleFrom = std::max(_rowFrom, int(std::floor(_viewY / kRowHeight)));
    const int visibleTo = std::min(_rowTo, int(std::ceil((_viewY + _viewHeight) / kRowHeight)) - 1);
    const auto consider = [this](int row) {
        const QString id = channelIdAt(row);
        if (!_rowCache()->contains(id) && !_failed.contains(id) && !_inFlight.contains(id) && !_queue.contains(id))
            _queue.append(id);
    };
    for (int row = visibleFrom; row <= visibleTo; ++row)
        consider(row);
    for (int step = 1; step <= kMarginRows + 1; ++step) {
        if (visibleTo + step <= _rowTo)
            consider(visibleTo + step);
        if (visibleFrom - step >= _rowFrom)
            consider(visibleFrom - step);
    }
    // Requests for rows that left the window are given up. A source that can stop
    // them frees their slots soon; until they end they still count, so the source
    // never has more than the limit running.
    QStringList stale;
    for (auto it = _inFlight.cbegin(); it != _inFlight.cend(); ++it) {
        if (!_cancelled.contains(it.value()) && !_wanted(it.key())) {
            _cancelled.insert(it.value());
            stale.append(it.key());
        }
    }
    _cancelledRequests += int(stale.size());
    const std::shared_ptr<GuideSource> source = _source_;
    for (const QString &id : std::as_const(stale))
        source->cancel(id); // may end the request at once
    _pump();
}

void GuideGridState::_pump()
{
    while (!_queue.isEmpty()) {
        const QString id = _queue.first();
        const int row = _rowInWindow(id);
        if (row < 0 || _rowCache()->contains(id) || _inFlight.contains(id)) {
            _queue.removeFirst();
            continue;
        }
        // The slots are the playlist's: requests of a page that has closed hold
        // theirs until they answer. When none is free, the cache wakes this grid
        // once one frees, and the queue it has then (the newest scroll position) goes first.
        GuideRowCache::RequestSlot slot = _rowCache()->takeRequestSlot(this, [self = QPointer<GuideGridState>(this)] {
            if (self)
                self->_pump();
        });
        if (!slot.held())
            return;
        _queue.removeFirst();
        _inFlight.insert(id, ++_requestCounter);
        _peakInFlight = std::max(_peakInFlight, int(_inFlight.size()));
        _requestOrder.append(id);
        if (_requestOrder.size() > kRequestOrderKept)
            _requestOrder.removeFirst();
        startTask(_loadRow(channelAt(row), std::move(slot)), this, [](const std::exception &) {});
    }
}

QCoro::Task<void> GuideGridState::_loadRow(Channel channel, GuideRowCache::RequestSlot slot)
{
    // Held in the body, so it is handed back on every way out: also when this
    // grid has gone by the time the source answers.
    GuideRowCache::RequestSlot held = std::move(slot);
    QPointer<GuideGridState> self(this);
    const std::shared_ptr<GuideSource> source = _source_;
    const int request = _inFlight.value(channel.id);
    std::optional<QString> failure;
    SharedGuideRow built;
    try {
        QCoro::Task<QList<EpgProgramme>> loading = source->channelGuide(channel);
        QList<EpgProgramme> programmes = co_await std::move(loading);
        if (!self)
            co_return;
        // Sorting thousands of entries is no work for the UI thread.
        QFuture<GuideRow> building = QtConcurrent::run([programmes] { return GuideRow::build(programmes); });
        GuideRow row = co_await building;
        if (!self)
            co_return;
        built = std::make_shared<const GuideRow>(std::move(row));
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        failure = userMessage(error, QString());
    }
    // A newer request for the same channel (after a retry or a new source) owns the answer.
    if (_inFlight.value(channel.id) != request || _source_ != source)
        co_return;
    _inFlight.remove(channel.id);
    held.release();
    if (_cancelled.remove(request) || !_wanted(channel.id)) {
        // Given up: whatever came back is not the row's guide. Its row, back in view meanwhile, is asked again.
        ++_droppedAnswers;
        _requeue();
    } else if (built) {
        _rowCache()->insert(channel.id, built);
        _rowCache()->evict([this](const QString &id) { return _wanted(id); }); // rows in the window stay
        if (_focusRow >= 0 && _focusRow < rowCount() && channelIdAt(_focusRow) == channel.id)
            _setFocus(_focusRow, -1, _focusTime, false);
    } else {
        _failed.insert(channel.id, failure.value_or(QString()));
    }
    _pump();
    // Each answer was parsed on a worker; what it freed goes back once the rows settle.
    returnFreedMemorySoon();
    // Only this channel's row changed.
    const int row = _rowInWindow(channel.id);
    _refreshRows(row, row);
    emit statusChanged();
}

void GuideGridState::retryRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    const QString id = channelIdAt(row);
    _failed.remove(id);
    _refreshWindow(true);
}

void GuideGridState::refresh()
{
    _failed.clear();
    // Announced to this grid (and any other on the playlist): requests still out
    // are given up and the rows in the window are asked again.
    _rowCache()->clear();
}

// Actions.

GuideGridState::Action GuideGridState::actionFor(const Channel &channel, const GuideRow &row, int cell) const
{
    if (cell < 0 || cell >= row.cellCount())
        return Action::None;
    const GuideCell &entry = row.cell(cell);
    const qint64 now = _nowMs();
    const qint64 shift = _shiftMs();
    if (entry.startMs + shift <= now && now < entry.endMs + shift)
        return Action::PlayChannel;
    if (entry.startMs + shift > now)
        return Action::ShowDetails;
    // Ended as shown; the archive goes by the programme's own times.
    if (channel.tvArchive && entry.endMs < now && entry.startMs >= _earliestArchiveMs(channel.tvArchiveDuration))
        return Action::PlayArchive;
    return Action::ShowDetails;
}

bool GuideGridState::canPlayFromStart(const Channel &channel, const GuideRow &row, int cell) const
{
    if (actionFor(channel, row, cell) != Action::PlayChannel)
        return false;
    const GuideCell &entry = row.cell(cell);
    return channel.tvArchive && entry.startMs < _nowMs() && entry.startMs >= _earliestArchiveMs(channel.tvArchiveDuration);
}

EpgProgramme GuideGridState::playableProgramme(const GuideRow &row, int cell)
{
    EpgProgramme programme = row.programmeOf(cell);
    const GuideCell &entry = row.cell(cell);
    programme.start = instant(entry.startMs);
    programme.end = instant(entry.endMs);
    return programme;
}

void GuideGridState::activateFocused()
{
    if (_focusRow < 0 || _focusRow >= rowCount())
        return;
    const Channel channel = channelAt(_focusRow);
    const GuideRow *row = _loadedRow(_focusRow);
    if (!row || _focusCell < 0) {
        // A row without programmes plays its channel, as choosing the channel does.
        emit playChannelRequested(channel);
        return;
    }
    switch (actionFor(channel, *row, _focusCell)) {
    case Action::PlayChannel: emit playChannelRequested(channel); break;
    case Action::PlayArchive: emit playArchiveRequested(channel, playableProgramme(*row, _focusCell)); break;
    case Action::ShowDetails: emit detailsRequested(); break;
    case Action::None: break;
    }
}

void GuideGridState::playFocusedFromStart()
{
    const GuideRow *row = _loadedRow(_focusRow);
    if (!row || _focusCell < 0)
        return;
    const Channel channel = channelAt(_focusRow);
    if (canPlayFromStart(channel, *row, _focusCell))
        emit playArchiveRequested(channel, playableProgramme(*row, _focusCell));
}

void GuideGridState::focusCell(int row, int cell)
{
    if (row < 0 || row >= rowCount())
        return;
    const GuideRow *loaded = _loadedRow(row);
    if (loaded && cell >= 0 && cell < loaded->cellCount()) {
        const qint64 start = loaded->cell(cell).startMs + _shiftMs();
        _setFocus(row, cell, std::max(start, _timeline.timeAt(_viewX)), false);
    } else {
        _setFocus(row, -1, _focusTime, false);
    }
}

void GuideGridState::activateCell(int row, int cell)
{
    focusCell(row, cell);
    activateFocused();
}

void GuideGridState::focusAt(int row, double x)
{
    if (row < 0 || row >= rowCount())
        return;
    const qint64 at = _timeline.clamp(_timeline.timeAt(x));
    const GuideRow *loaded = _loadedRow(row);
    const int cell = loaded ? loaded->nearestCell(at - _shiftMs()) : -1;
    if (cell < 0) {
        _setFocus(row, -1, at, false);
        return;
    }
    const GuideCell &entry = loaded->cell(cell);
    // The focus time stays inside the programme, so up and down keep to it.
    _setFocus(row, cell, std::clamp(at, entry.startMs + _shiftMs(), entry.endMs + _shiftMs() - 1), false);
}

void GuideGridState::activateAt(int row, double x)
{
    focusAt(row, x);
    activateFocused();
}

void GuideGridState::moveFocus(int rows, int cells)
{
    if (rowCount() == 0)
        return;
    if (_focusRow < 0) {
        _setFocus(std::clamp(int(std::ceil(_viewY / kRowHeight)), 0, rowCount() - 1), -1, _focusTime, true);
        return;
    }
    if (rows != 0) {
        _setFocus(std::clamp(_focusRow + rows, 0, rowCount() - 1), -1, _focusTime, true);
        return;
    }
    const GuideRow *row = _loadedRow(_focusRow);
    if (!row || row->isEmpty() || cells == 0) {
        // Nothing to step through: move along the time axis by a slot.
        _setFocus(_focusRow, -1, _timeline.clamp(_focusTime + cells * GuideTimeline::kSlotMs), true);
        return;
    }
    const qint64 shift = _shiftMs();
    int target;
    if (_focusCell >= 0)
        target = _focusCell + (cells > 0 ? 1 : -1);
    else
        target = row->nearestCell(_focusTime - shift);
    target = std::clamp(target, 0, row->cellCount() - 1);
    const GuideCell &cell = row->cell(target);
    // Stays inside the grid's days.
    if (cell.endMs + shift <= _timeline.startMs() || cell.startMs + shift >= _timeline.endMs())
        return;
    const qint64 left = _timeline.timeAt(_viewX);
    qint64 anchor = std::max(cell.startMs + shift, left);
    if (anchor >= cell.endMs + shift)
        anchor = cell.startMs + shift;
    _setFocus(_focusRow, target, _timeline.clamp(anchor), true);
}

void GuideGridState::pageFocus(int direction)
{
    const int rows = std::max(1, int(_viewHeight / kRowHeight) - 1);
    const int row = std::clamp((_focusRow < 0 ? 0 : _focusRow) + (direction >= 0 ? rows : -rows), 0, std::max(0, rowCount() - 1));
    if (rowCount() == 0)
        return;
    // The page scrolls with the focus.
    _viewY = std::clamp(_viewY + (direction >= 0 ? rows : -rows) * kRowHeight, 0.0, std::max(0.0, contentHeight() - _viewHeight));
    emit scrollRequested(_viewX, _viewY);
    _setFocus(row, -1, _focusTime, true);
}

void GuideGridState::goToNow()
{
    const qint64 now = _timeline.clamp(_nowMs());
    if (_viewWidth > 0) {
        // The present a quarter into the view, the past just before it in sight.
        _viewX = std::clamp(_timeline.xOf(now) - _viewWidth / 4, 0.0, std::max(0.0, contentWidth() - _viewWidth));
        emit scrollRequested(_viewX, _viewY);
    }
    int row = _focusRow;
    if (row < 0 || row >= rowCount())
        row = _playingRow >= 0 ? _playingRow : (rowCount() > 0 ? 0 : -1);
    // The row comes into sight; along time the view stays where now put it, even
    // when the running programme began before the left edge.
    _setFocus(row, -1, now, false);
    _revealFocus(false);
    _refreshWindow(false);
}

void GuideGridState::_setFocus(int row, int cell, std::optional<qint64> anchor, bool reveal)
{
    if (anchor)
        _focusTime = *anchor;
    if (row >= 0 && cell < 0) {
        // The programme at the anchor time, or the nearest one.
        if (const GuideRow *loaded = _loadedRow(row))
            cell = loaded->nearestCell(_focusTime - _shiftMs());
    }
    const bool changed = row != _focusRow || cell != _focusCell;
    const int oldRow = _focusRow;
    _focusRow = row;
    _focusCell = cell;
    if (changed) {
        _refreshRows(oldRow, oldRow);
        if (row != oldRow)
            _refreshRows(row, row);
    }
    emit focusChanged();
    if (reveal)
        _revealFocus();
}

void GuideGridState::_revealFocus(bool alongTime)
{
    if (_focusRow < 0 || _viewWidth <= 0 || _viewHeight <= 0)
        return;
    double x = _viewX;
    double y = _viewY;
    const double top = _focusRow * kRowHeight;
    if (top < y)
        y = top;
    else if (top + kRowHeight > y + _viewHeight)
        y = top + kRowHeight - _viewHeight;
    if (!alongTime) {
        // Only the rows move.
    } else if (const GuideRow *row = _loadedRow(_focusRow); row && _focusCell >= 0 && _focusCell < row->cellCount()) {
        const GuideCell &cell = row->cell(_focusCell);
        const double left = _timeline.xOf(_timeline.clamp(cell.startMs + _shiftMs()));
        const double right = _timeline.xOf(_timeline.clamp(cell.endMs + _shiftMs()));
        const double margin = kSlotWidth / 4;
        if (right > x + _viewWidth)
            x = std::min(left - margin, right - _viewWidth + margin);
        if (left < x && right - left <= _viewWidth)
            x = left - margin; // the whole programme in sight
        else if (left < x)
            x = std::max(left - margin, std::min(x, right - margin * 2));
    } else {
        const double at = _timeline.xOf(_focusTime);
        if (at < x || at > x + _viewWidth)
            x = at - _viewWidth / 4;
    }
    x = std::clamp(x, 0.0, std::max(0.0, contentWidth() - _viewWidth));
    y = std::clamp(y, 0.0, std::max(0.0, contentHeight() - _viewHeight));
    if (x != _viewX || y != _viewY) {
        _viewX = x;
        _viewY = y;
        emit scrollRequested(x, y);
        _refreshWindow(false);
        // Also when the window did not step: the cells now in sight (the focused one
        // among them) are shown as asked before the view draws them.
        _cells->setView(_viewX, _viewY, _viewWidth, _viewHeight);
    }
}

QVariantMap GuideGridState::details() const
{
    QVariantMap map;
    if (_focusRow < 0 || _focusRow >= rowCount())
        return map;
    const Channel &channel = channelAt(_focusRow);
    map.insert(QStringLiteral("channel"), channel.name);
    map.insert(QStringLiteral("channelId"), channel.id);
    const GuideRow *row = _loadedRow(_focusRow);
    const bool hasProgramme = row && _focusCell >= 0 && _focusCell < row->cellCount();
    map.insert(QStringLiteral("hasProgramme"), hasProgramme);
    if (!hasProgramme) {
        map.insert(QStringLiteral("status"),
                   _failed.contains(channel.id) ? QString(kRowFailed)
                   : row                        ? QStringLiteral("No programme information")
                                                : QStringLiteral("Loading the guide…"));
        return map;
    }
    const GuideCell &cell = row->cell(_focusCell);
    const EpgProgramme &programme = row->programmeOf(_focusCell);
    const QString start = EpgClock::formatTime(instant(cell.startMs), _settings);
    const QString end = EpgClock::formatTime(instant(cell.endMs), _settings);
    map.insert(QStringLiteral("title"), programme.title);
    map.insert(QStringLiteral("timeRange"), start + QStringLiteral(" \u2013 ") + end);
    map.insert(QStringLiteral("description"), programme.description);
    const QDate day = EpgClock::displayTime(instant(cell.startMs), _settings).date();
    map.insert(QStringLiteral("day"), QLocale(QLocale::English).toString(day, QStringLiteral("dddd d MMMM")));
    const Action action = actionFor(channel, *row, _focusCell);
    QString status;
    switch (action) {
    case Action::PlayChannel: status = QStringLiteral("On now"); break;
    case Action::PlayArchive: status = QStringLiteral("Ended · in the archive"); break;
    case Action::ShowDetails:
        status = cell.endMs + _shiftMs() <= _nowMs() ? QStringLiteral("Ended") : QStringLiteral("Later");
        break;
    case Action::None: break;
    }
    map.insert(QStringLiteral("status"), status);
    map.insert(QStringLiteral("canWatch"), action == Action::PlayChannel);
    map.insert(QStringLiteral("canPlayArchive"), action == Action::PlayArchive);
    map.insert(QStringLiteral("canPlayFromStart"), canPlayFromStart(channel, *row, _focusCell));
    if (action == Action::PlayChannel)
        map.insert(QStringLiteral("progress"), EpgClock::progressAt(playableProgramme(*row, _focusCell), instant(_nowMs()), _settings));
    return map;
}

void GuideGridState::tick()
{
    emit clockChanged();
    if (_shown) {
        _refreshCells();
        emit focusChanged();
    }
}

} // namespace velora
