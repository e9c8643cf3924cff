/*
 * Carries out the durable replace steps with POSIX fsync and rename, turning a failed call into an
 * error_code built from errno. A caller syncs the new file, renames it, then syncs the folder,
 * because the rename alone does not wait for the disk.
 */
#include "durable_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace velora::durable {

namespace {

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

// A signal can interrupt fsync before it finishes, so EINTR means try again.
int fsyncRetrying(int fd)
{
    int result;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

std::error_code syncFile(int descriptor)
{
    return fsyncRetrying(descriptor) == 0 ? std::error_code() : lastError();
}

std::error_code replaceFile(const std::filesystem::path &from, const std::filesystem::path &to)
{
    return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : lastError();
}

std::error_code syncFolder(const std::filesystem::path &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    const int result = fsyncRetrying(fd);
    // Taken before close(), which may overwrite errno.
    const std::error_code error = result == 0 ? std::error_code() : lastError();
    ::close(fd);
    // Some file systems cannot sync a folder at all; there is nothing more to do there.
    if (error.value() == EINVAL)
        return {};
    return error;
}

} // namespace velora::durable
