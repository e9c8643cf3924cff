#pragma once

// The steps that make a replaced store file survive a power cut: its data on
// the disk before it takes the old file's name, and the new name on the disk
// after. Free of Qt so the Windows side can be checked with a plain MinGW
// compiler.

#include <filesystem>
#include <system_error>

namespace velora::durable {

// Waits until the data of an open file (a C runtime descriptor, as
// QFile::handle() gives on every platform) has reached the disk.
std::error_code syncFile(int descriptor);

// Renames from to to, replacing to. On Windows the move is written through to
// the disk before it returns.
std::error_code replaceFile(const std::filesystem::path &from, const std::filesystem::path &to);

// Waits until the folder's entries, such as a rename inside it, have reached
// the disk. Windows has no such call; its write-through move covers it.
std::error_code syncFolder(const std::filesystem::path &folder);

} // namespace velora::durable
