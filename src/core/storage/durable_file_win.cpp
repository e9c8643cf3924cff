/*
 * Carries out the same steps with Win32 calls, returning a failed call as a system_category code.
 */
#include "durable_file.h"

#include <io.h>
#include <windows.h>

namespace velora::durable {

namespace {

// Must run straight after the failed call, before another replaces the thread's error code.
std::error_code lastError()
{
    return {int(GetLastError()), std::system_category()};
}

} // namespace

std::error_code syncFile(int descriptor)
{
    // The C runtime descriptor keeps owning this handle, so it is not closed here.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (handle == INVALID_HANDLE_VALUE)
        return std::make_error_code(std::errc::bad_file_descriptor);
    return FlushFileBuffers(handle) ? std::error_code() : lastError();
}

std::error_code replaceFile(const std::filesystem::path &from, const std::filesystem::path &to)
{
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return lastError();
}

std::error_code syncFolder(const std::filesystem::path &)
{
    return {};
}

} // namespace velora::durable
