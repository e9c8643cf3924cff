/*
 * Draws libmpv's picture in Qt Quick, either through an OpenGL framebuffer or through a plain
 * image. In both cases libmpv's update callback reaches a VideoFrameSink, which posts an update to
 * the item, and a later paint renders the frame and counts it. The OpenGL path is split by thread:
 * the item lives on the UI thread, while MpvRenderer owns the render context and picks up
 * instance, sink and player in synchronize. A render context can be made only once the player has
 * an instance, and it must be freed before that instance is let go.
 */
#include "core/player/mpv_video_item.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QQuickWindow>

#include <mpv/render.h>
#include <mpv/render_gl.h>

namespace velora {

// The context is the sink and not the item, so a late call finds a null item instead of a
// destroyed one. The queued call moves the update to the item's own thread.
void VideoFrameSink::onUpdate(void *context)
{
    auto *sink = static_cast<VideoFrameSink *>(context);
    std::lock_guard lock(sink->_mutex);
    if (sink->_item)
        QMetaObject::invokeMethod(sink->_item, "update", Qt::QueuedConnection);
}

// Once this returns, onUpdate can no longer post to the item: a call that holds the mutex is
// waited for, and later ones see null.
void VideoFrameSink::detach()
{
    std::lock_guard lock(_mutex);
    _item = nullptr;
}

// ---- OpenGL ------------------------------------------------------------------

namespace {

void *getProcAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

} // namespace

// Render-thread half of MpvVideoItem. The scene graph may delete it after the item is gone, so it
// shares ownership of the sink, which keeps the callback's context valid until release clears the
// callback.
class MpvRenderer : public QQuickFramebufferObject::Renderer
{
public:
    ~MpvRenderer() override { release(); }

    void synchronize(QQuickFramebufferObject *item) override
    {
        auto *video = static_cast<MpvVideoItem *>(item);
        MpvInstancePtr instance = video->instance();
        // A changed instance, also a change to null, drops the old context at once. The new
        // context is made later by ensureContext, when a framebuffer or a frame is asked for.
        if (instance != _instance) {
            release();
            _instance = std::move(instance);
            _sink = video->sink();
            _player = video->player();
            _item = video;
        }
    }

    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override
    {
        ensureContext();
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
        return new QOpenGLFramebufferObject(size, format);
    }

    void render() override
    {
        ensureContext();
        QOpenGLFramebufferObject *fbo = framebufferObject();
        if (!_context || !fbo)
            return;
        mpv_opengl_fbo target{int(fbo->handle()), fbo->width(), fbo->height(), 0};
        int flipY = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &target},
            {MPV_RENDER_PARAM_FLIP_Y, &flipY},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(_context, params);
        // The counter belongs to the UI thread, hence the queued call. The slot is looked up by
        // name at run time, so renaming countFrame means changing this string too.
        if (_item)
            QMetaObject::invokeMethod(_item, "countFrame", Qt::QueuedConnection);
    }

private:
    // Called from both entry points because the instance may arrive after the framebuffer exists.
    // A failed creation leaves _context null, so the next call tries again.
    void ensureContext()
    {
        if (_context || !_instance || !QOpenGLContext::currentContext())
            return;
        mpv_opengl_init_params gl{&getProcAddress, nullptr};
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_create(&_context, _instance->handle(), params) < 0) {
            _context = nullptr;
            return;
        }
        mpv_render_context_set_update_callback(_context, &VideoFrameSink::onUpdate, _sink.get());
        if (_player)
            QMetaObject::invokeMethod(_player, "videoOutputAttached", Qt::QueuedConnection);
    }

    void release()
    {
        // The render context goes before the instance it draws.
        if (_context) {
            // Clearing the callback first keeps libmpv from signalling through a context that is
            // being freed.
            mpv_render_context_set_update_callback(_context, nullptr, nullptr);
            mpv_render_context_free(_context);
            _context = nullptr;
        }
        _instance.reset();
    }

    MpvInstancePtr _instance;
    std::shared_ptr<VideoFrameSink> _sink;
    QPointer<PlayerService> _player;
    QPointer<MpvVideoItem> _item;
    mpv_render_context *_context = nullptr;
};

MpvVideoItem::MpvVideoItem(QQuickItem *parent)
    : QQuickFramebufferObject(parent)
    , _sink(std::make_shared<VideoFrameSink>(this))
{
}

MpvVideoItem::~MpvVideoItem()
{
    // Detach comes first, so frames that arrive during teardown post nothing to the dying item.
    _sink->detach();
    if (_player)
        _player->unbindVideoOutput();
}

void MpvVideoItem::setPlayer(PlayerService *player)
{
    if (_player == player)
        return;
    if (_player)
        _player->unbindVideoOutput();
    _player = player;
    if (_player) {
        _player->bindVideoOutput();
        // The render context can be made once libmpv has started.
        connect(_player, &PlayerService::initialisedChanged, this, &QQuickItem::update);
    }
    emit playerChanged();
    update();
}

QQuickFramebufferObject::Renderer *MpvVideoItem::createRenderer() const
{
    // The scene graph owns the returned renderer. It starts empty and gets its instance in the
    // first synchronize.
    return new MpvRenderer;
}

void MpvVideoItem::countFrame()
{
    ++_framesRendered;
    emit frameRendered();
}

// ---- software ----------------------------------------------------------------

MpvSoftwareVideoItem::MpvSoftwareVideoItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , _sink(std::make_shared<VideoFrameSink>(this))
{
    setOpaquePainting(true);
    setFillColor(Qt::black);
}

MpvSoftwareVideoItem::~MpvSoftwareVideoItem()
{
    _sink->detach();
    release();
    if (_player)
        _player->unbindVideoOutput();
}

void MpvSoftwareVideoItem::release()
{
    if (_context) {
        mpv_render_context_set_update_callback(_context, nullptr, nullptr);
        mpv_render_context_free(_context);
        _context = nullptr;
    }
    _instance.reset();
}

void MpvSoftwareVideoItem::setPlayer(PlayerService *player)
{
    if (_player == player)
        return;
    // The context belongs to the old player's instance, so it goes before the player is switched.
    release();
    if (_player) {
        disconnect(_player, nullptr, this, nullptr);
        _player->unbindVideoOutput();
    }
    _player = player;
    if (_player) {
        _player->bindVideoOutput();
        connect(_player, &PlayerService::initialisedChanged, this, &MpvSoftwareVideoItem::attach);
        // The new player may have started already, in which case no signal would follow. If it
        // hasn't, attach returns early and initialisedChanged calls it again.
        attach();
    }
    emit playerChanged();
    update();
}

void MpvSoftwareVideoItem::attach()
{
    if (_context || !_player || !_player->instance())
        return;
    _instance = _player->instance();
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&_context, _instance->handle(), params) < 0) {
        _context = nullptr;
        // Both members go back to null, so a later attach can start afresh.
        _instance.reset();
        return;
    }
    mpv_render_context_set_update_callback(_context, &VideoFrameSink::onUpdate, _sink.get());
    _player->videoOutputAttached();
    update();
}

void MpvSoftwareVideoItem::paint(QPainter *painter)
{
    // Size in device pixels: an item of 640 by 360 at a ratio of 1.5 gives a frame of 960 by 540.
    // Without a window the ratio counts as 1.
    const QSize size = (QSizeF(width(), height()) * (window() ? window()->effectiveDevicePixelRatio() : 1.0)).toSize();
    if (!_context || size.isEmpty())
        return;
    // The buffer is kept between frames and replaced only when the size changes.
    if (_frame.size() != size)
        _frame = QImage(size, QImage::Format_RGBX8888);
    int dimensions[2] = {size.width(), size.height()};
    size_t stride = size_t(_frame.bytesPerLine());
    char format[] = "rgb0";
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, dimensions},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, _frame.bits()},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_render(_context, params) < 0)
        return;
    // libmpv leaves the fourth byte at 0; the image format wants it opaque.
    for (int y = 0; y < _frame.height(); ++y) {
        uchar *line = _frame.scanLine(y);
        // A pixel takes four bytes, so pixel 2 covers bytes 8 to 11 and its padding is byte 11.
        for (int x = 0; x < _frame.width(); ++x)
            line[x * 4 + 3] = 0xff;
    }
    // The target is the logical size, which maps the device-pixel frame back onto the item.
    painter->drawImage(QRectF(0, 0, width(), height()), _frame);
    ++_framesRendered;
    // Painting may happen on the render thread; queuing delivers the signal on the item's thread.
    QMetaObject::invokeMethod(this, &MpvSoftwareVideoItem::frameRendered, Qt::QueuedConnection);
}

} // namespace velora
