#pragma once

#include <memory>

struct mpv_handle;

namespace velora {

// Shared ownership of one libmpv instance. The video item's render context
// holds a reference too, so the handle outlives the render context that must
// be freed first. The last reference destroys the instance on a worker thread:
// libmpv's shutdown waits for its own threads and must not hold up the window.
class MpvInstance
{
public:
    explicit MpvInstance(mpv_handle *handle) : _handle(handle) {}
    ~MpvInstance();
    MpvInstance(const MpvInstance &) = delete;
    MpvInstance &operator=(const MpvInstance &) = delete;

    mpv_handle *handle() const { return _handle; }

private:
    mpv_handle *_handle;
};

using MpvInstancePtr = std::shared_ptr<MpvInstance>;

} // namespace velora
