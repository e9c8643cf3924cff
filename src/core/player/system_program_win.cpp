#include "system_program_win.h"

#include <windows.h>

namespace velora::win {

std::wstring systemProgramPath(const wchar_t *fileName)
{
    // The first call gives the size with the terminating null, the second the text without it.
    const UINT size = GetSystemDirectoryW(nullptr, 0);
    if (size == 0)
        return {};
    std::wstring folder(size, L'\0');
    const UINT length = GetSystemDirectoryW(folder.data(), size);
    if (length == 0 || length >= size)
        return {};
    folder.resize(length);
    if (folder.back() != L'\\')
        folder += L'\\';
    return folder + fileName;
}

} // namespace velora::win
