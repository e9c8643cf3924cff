#pragma once

#include <string>

// Plain C++ and Win32, so that a MinGW syntax check covers it on Linux.
namespace velora::win {

// The full path of a program in the Windows system folder ("where.exe", for
// instance). Started by bare name, a copy planted in the working folder would
// run in its place. Empty when the folder cannot be read.
std::wstring systemProgramPath(const wchar_t *fileName);

} // namespace velora::win
