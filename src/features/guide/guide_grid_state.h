#pragma once

#include "features/guide/guide_cell_model.h"
#include "features/guide/guide_row.h"
#include "features/guide/guide_row_cache.h"
#include "features/guide/guide_ruler_model.h"
#include "features/guide/guide_source.h"
#include "features/guide/guide_timeline.h"
#include "features/settings/app_settings.h"
#include "features/settings/content_organisation_preferences.h"
#include "models/catalogue.h"
#include "providers/playlist_provider.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace velora {

// The programme guide grid of live TV: the channels of the screen's current
// view against time. It maps times to positions, builds cells for the visible
// window only, loads the rows that come into view from a guide source (a few
// requests at a time, the newest scroll position first), keeps loaded rows for
// the session within a bound, and moves a focus from cell to cell. Acting on a
// cell asks the screen to play the channel or an archived programme.
class GuideGridState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the live TV screen")
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(velora::GuideCellModel *cells READ cells CONSTANT)
    // The half-hour marks of the visible window, as pooled delegates.
    Q_PROPERTY(velora::GuideRulerModel *ruler READ ruler CONSTANT)
    Q_PROPERTY(double rowHeight READ rowHeight CONSTANT)
    Q_PROPERTY(double slotWidth READ slotWidth CONSTANT)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY layoutChanged)
    Q_PROPERTY(double contentWidth READ contentWidth NOTIFY layoutChanged)
    Q_PROPERTY(double contentHeight READ contentHeight NOTIFY layoutChanged)
    Q_PROPERTY(double nowX READ nowX NOTIFY clockChanged)
    Q_PROPERTY(int playingRow READ playingRow NOTIFY playingChanged)
    // The half-hour marks of the visible window: maps of x and label.
    Q_PROPERTY(QVariantList timeSlots READ timeSlots NOTIFY timeSlotsChanged)
    Q_PROPERTY(QString dayLabel READ dayLabel NOTIFY timeSlotsChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY statusChanged)
    Q_PROPERTY(int focusRow READ focusRow NOTIFY focusChanged)
    // The focused cell's programme: see details().
    Q_PROPERTY(QVariantMap details READ details NOTIFY focusChanged)

public:
    // The playlist's limit, shared by every grid on its cache (see GuideRowCache).
    static constexpr int kMaxRequests = GuideRowCache::kMaxRequests;
    // Rows loaded ahead above and below the visible ones.
    static constexpr int kMarginRows = 3;
    // Rows drawn beyond the visible ones: fewer than are loaded, as every row of cells costs each step along time.
    static constexpr int kCellMarginRows = 1;
    // The session cache keeps at most this many programmes (about 40 MB).
    static constexpr qsizetype kCacheProgrammeLimit = GuideRowCache::kProgrammeLimit;
    static constexpr qint64 kAheadMs = 3 * GuideTimeline::kDayMs;
    // The furthest back a catch-up channel reaches (see PlaylistProvider::archiveDays).
    static constexpr int kMaxArchiveDays = PlaylistProvider::kMaxArchiveDays;
    static constexpr double kRowHeight = 60;
    static constexpr double kSlotWidth = 220;
    // Narrower programmes are drawn together with the ones that follow them.
    static constexpr double kMinCellWidth = 60;
    static constexpr const char *kNoGuideData = "No guide data for this view";

    enum class Action { None, PlayChannel, PlayArchive, ShowDetails };

    explicit GuideGridState(QObject *parent = nullptr);
    ~GuideGridState() override;

    // Where rows come from and where loaded rows are kept: the open playlist's
    // cache, which outlives this grid. Without one the grid keeps its own, empty.
    void setSource(std::shared_ptr<GuideSource> source, GuideRowCache *cache = nullptr);
    // The current view's channels in the order shown.
    void setChannels(SharedList<Channel> source, IndexList positions);
    void setSettings(const VeloraSettings &settings);
    void setClock(std::function<QDateTime()> clock) { _clock = std::move(clock); }
    void setPlayingChannelId(const QString &id);

    bool shown() const { return _shown; }
    GuideCellModel *cells() const { return _cells; }
    GuideRulerModel *ruler() const { return _ruler; }
    double rowHeight() const { return kRowHeight; }
    double slotWidth() const { return kSlotWidth; }
    int rowCount() const { return int(_positions.size()); }
    double contentWidth() const { return _timeline.width(); }
    double contentHeight() const { return rowCount() * kRowHeight; }
    double nowX() const { return _timeline.xOf(_nowMs()); }
    int playingRow() const { return _playingRow; }
    QVariantList timeSlots() const { return _timeSlots; }
    QString dayLabel() const { return _dayLabel; }
    QString emptyMessage() const;
    int focusRow() const { return _focusRow; }
    int focusCell() const { return _focusCell; }
    // channel, title, timeRange, day, description, status, hasProgramme, canWatch,
    // canPlayFromStart, canPlayArchive.
    QVariantMap details() const;
    const GuideTimeline &timeline() const { return _timeline; }
    Channel channelAt(int row) const { return _source->at(_positions.at(row)); }
    QString channelIdAt(int row) const { return _source->idAt(_positions.at(row)); }

    // Rows of the current window, requests running and waiting, answers dropped.
    std::pair<int, int> windowRows() const { return {_rowFrom, _rowTo}; }
    int requestsInFlight() const { return int(_inFlight.size()); }
    int peakRequestsInFlight() const { return _peakInFlight; }
    const QStringList &queue() const { return _queue; }
    QStringList requestOrder() const { return _requestOrder; }
    int droppedAnswers() const { return _droppedAnswers; }
    // Requests given up because their rows left the window.
    int cancelledRequests() const { return _cancelledRequests; }
    qsizetype cachedProgrammes() const { return _rowCache()->programmeCount(); }
    bool isCached(const QString &channelId) const { return _rowCache()->contains(channelId); }
    bool hasFailed(const QString &channelId) const { return _failed.contains(channelId); }
    SharedGuideRow rowOf(const QString &channelId) const;

    // What acting on a programme of channel does now, and whether it may be played from its start.
    Action actionFor(const Channel &channel, const GuideRow &row, int cell) const;
    bool canPlayFromStart(const Channel &channel, const GuideRow &row, int cell) const;
    // The programme as the catch-up address needs it: an open end filled in with the cell's end.
    static EpgProgramme playableProgramme(const GuideRow &row, int cell);

    Q_INVOKABLE void setShown(bool shown);
    Q_INVOKABLE void toggleShown() { setShown(!_shown); }
    // The view's scroll position and size, in content pixels.
    Q_INVOKABLE void setViewport(double x, double y, double width, double height);
    Q_INVOKABLE void focusCell(int row, int cell);
    Q_INVOKABLE void activateCell(int row, int cell);
    // The programme under x (content pixels) of row: in a cell drawn for several
    // short programmes, the one at that time.
    Q_INVOKABLE void focusAt(int row, double x);
    Q_INVOKABLE void activateAt(int row, double x);
    // Arrows: one row up or down (the cell at the same time), one cell left or right.
    Q_INVOKABLE void moveFocus(int rows, int cells);
    // Page Up and Down: a screen of rows.
    Q_INVOKABLE void pageFocus(int direction);
    // Home and "Now": the present, on the focused row.
    Q_INVOKABLE void goToNow();
    Q_INVOKABLE void activateFocused();
    Q_INVOKABLE void playFocusedFromStart();
    Q_INVOKABLE void retryRow(int row);
    // Every row asked for again ("Refresh guide"): rows loaded before, also those
    // that came back empty, and rows that failed; the playlist's cache is emptied,
    // so other views load theirs anew as well.
    Q_INVOKABLE void refresh();
    // Redraws what depends on the clock: the line of now, the running programmes.
    Q_INVOKABLE void tick();

signals:
    void shownChanged();
    void layoutChanged();
    void clockChanged();
    void playingChanged();
    void timeSlotsChanged();
    // The cells cover another window of rows or time.
    void windowChanged();
    void statusChanged();
    void focusChanged();
    // The view scrolls its content to x, y.
    void scrollRequested(double x, double y);
    void playChannelRequested(const velora::Channel &channel);
    void playArchiveRequested(const velora::Channel &channel, const velora::EpgProgramme &programme);
    // The view shows the focused programme's details.
    void detailsRequested();

private:
    qint64 _nowMs() const { return _clock ? _clock().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch(); }
    qint64 _shiftMs() const { return qint64(_settings.epgShiftMinutes) * GuideTimeline::kMinuteMs; }
    qint64 _zoneOffsetMs(qint64 axisMs) const;
    QString _formatAxis(qint64 axisMs) const;
    qint64 _earliestArchiveMs(qint64 archiveDays) const;
    // How far back the grid offers channel's days: its archive, within what the source's guide keeps.
    qint64 _earliestOfferedMs(qint64 archiveDays) const;
    void _rebuildTimeline();
    void _refreshWindow(bool force);
    void _refreshCells();
    void _refreshRows(int from, int to);
    void _appendRowCells(int row, std::vector<GuideCellItem> &items);
    int _rowInWindow(const QString &channelId) const;
    void _refreshSlots();
    void _requeue();
    void _pump();
    QCoro::Task<void> _loadRow(Channel channel, GuideRowCache::RequestSlot slot);
    bool _wanted(const QString &channelId) const;
    const GuideRow *_loadedRow(int row) const;
    void _setFocus(int row, int cell, std::optional<qint64> anchor, bool reveal);
    // Scrolls the focus into sight; along the rows only unless alongTime.
    void _revealFocus(bool alongTime = true);
    void _updatePlayingRow();

    std::shared_ptr<GuideSource> _source_;
    SharedList<Channel> _source = sharedChannels();
    IndexList _positions;
    VeloraSettings _settings;
    std::function<QDateTime()> _clock;
    QString _playingId;
    int _playingRow = -1;
    bool _shown = false;
    bool _goToNowWhenSized = false;

    // The guide clock's zone, made once per change of settings: making one reads the zone files.
    QTimeZone _zone;
    mutable QHash<qint64, qint64> _offsets; // quarter-hour of the axis -> offset of the guide zone
    mutable QHash<qint64, QString> _labels; // slot of the axis -> its label
    GuideTimeline _timeline;
    GuideCellModel *_cells = nullptr;
    GuideRulerModel *_ruler = nullptr;
    QVariantList _timeSlots;
    QString _dayLabel;

    // The viewport and the window of rows and time the cells cover.
    double _viewX = 0, _viewY = 0, _viewWidth = 0, _viewHeight = 0;
    int _rowFrom = 0, _rowTo = -1;
    int _cellRowFrom = 0, _cellRowTo = -1;
    qint64 _timeFrom = 0, _timeTo = 0;

    // The playlist's cache, or the grid's own when none was given (or it went away).
    GuideRowCache *_rowCache() const { return _cache ? _cache.data() : _ownCache; }
    void _useCache(GuideRowCache *cache);
    QPointer<GuideRowCache> _cache;
    GuideRowCache *_ownCache = nullptr;
    QMetaObject::Connection _cacheCleared;
    QMetaObject::Connection _cacheGone;
    QHash<QString, QString> _failed;
    QHash<QString, int> _inFlight; // channel id -> request number
    QSet<int> _cancelled;          // request numbers given up
    QStringList _queue;
    QStringList _requestOrder;
    int _requestCounter = 0;
    int _peakInFlight = 0;
    int _droppedAnswers = 0;
    int _cancelledRequests = 0;

    int _focusRow = -1;
    int _focusCell = -1;
    qint64 _focusTime = 0;
};

} // namespace velora
