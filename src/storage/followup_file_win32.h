#pragma once

// The follow-up file's calls into Windows, kept out of its Qt code so that the Windows host
// check (tests/host/win32/) compiles and runs them with mingw-w64. Only built on Windows.

#include <string>
#include <string_view>

namespace korva::followup_win32 {

// Creates or truncates the file at path, writes bytes and flushes them to the disk. On failure
// returns false and says what failed in error.
bool writeDurably(const wchar_t* path, std::string_view bytes, std::string& error);

// Replaces target by source in one step, written through to the disk. On failure returns
// false and says what failed in error.
bool replaceFile(const wchar_t* source, const wchar_t* target, std::string& error);

} // namespace korva::followup_win32
