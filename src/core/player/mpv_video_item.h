#pragma once

#include "core/player/player_service.h"

#include <QImage>
#include <QPointer>
#include <QQuickFramebufferObject>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <mutex>

struct mpv_render_context;

namespace velora {

// Where libmpv's "a new frame is ready" calls go. libmpv calls from its own
// threads; the item detaches itself before it is destroyed.
class VideoFrameSink
{
public:
    explicit VideoFrameSink(QObject *item) : _item(item) {}
    static void onUpdate(void *context);
    void detach();

private:
    std::mutex _mutex;
    QObject *_item;
};

// The player's picture through libmpv's OpenGL render API. The item fills its
// own rectangle (libmpv keeps no aspect of its own); the view sizes it for
// fit, fill or stretch.
class MpvVideoItem : public QQuickFramebufferObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velora::PlayerService *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(int framesRendered READ framesRendered NOTIFY frameRendered)

public:
    explicit MpvVideoItem(QQuickItem *parent = nullptr);
    ~MpvVideoItem() override;

    PlayerService *player() const { return _player; }
    void setPlayer(PlayerService *player);
    int framesRendered() const { return _framesRendered; }

    Renderer *createRenderer() const override;

    // Used by the renderer on the render thread while the UI thread waits (synchronize).
    MpvInstancePtr instance() const { return _player ? _player->instance() : nullptr; }
    std::shared_ptr<VideoFrameSink> sink() const { return _sink; }

signals:
    void playerChanged();
    // After each frame drawn; the first one tells benchmarks and tests that video shows.
    void frameRendered();

private slots:
    void countFrame();

private:
    friend class MpvRenderer;
    QPointer<PlayerService> _player;
    std::shared_ptr<VideoFrameSink> _sink;
    int _framesRendered = 0;
};

// The same through libmpv's software renderer, for when OpenGL is unavailable.
class MpvSoftwareVideoItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velora::PlayerService *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(int framesRendered READ framesRendered NOTIFY frameRendered)

public:
    explicit MpvSoftwareVideoItem(QQuickItem *parent = nullptr);
    ~MpvSoftwareVideoItem() override;

    PlayerService *player() const { return _player; }
    void setPlayer(PlayerService *player);
    int framesRendered() const { return _framesRendered; }

    void paint(QPainter *painter) override;

signals:
    void playerChanged();
    void frameRendered();

private:
    void attach();
    void release();

    QPointer<PlayerService> _player;
    MpvInstancePtr _instance;
    mpv_render_context *_context = nullptr;
    std::shared_ptr<VideoFrameSink> _sink;
    QImage _frame;
    int _framesRendered = 0;
};

} // namespace velora
