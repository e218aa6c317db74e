/*
 * Writes bytes to a file and renames one file over another through Win32, reporting failure as
 * false plus a text with the system error code.
 */
#ifdef _WIN32

#include "storage/followup_file_win32.h"

#include <windows.h>

namespace korva::followup_win32 {

namespace {

// Call it straight after the failing call: another Windows call may overwrite the thread's last
// error.
std::string lastErrorText(const char* what) {
    return std::string(what) + " (error " + std::to_string(GetLastError()) + ")";
}

} // namespace

bool writeDurably(const wchar_t* path, std::string_view bytes, std::string& error) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = lastErrorText("cannot create");
        return false;
    }
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
        // WriteFile counts in 32 bits, so 2.5 GiB goes out as 1, 1 and 0.5 GiB.
        const DWORD chunk = left > 0x40000000u ? DWORD(0x40000000u) : DWORD(left);
        DWORD written = 0;
        ok = WriteFile(file, bytes.data() + done, chunk, &written, nullptr) && written > 0;
        if (!ok)
            error = lastErrorText("cannot write");
        done += written;
    }
    if (ok && !FlushFileBuffers(file)) {
        error = lastErrorText("cannot flush");
        ok = false;
    }
    // The handle is closed after a failure too, and the earlier error text is kept.
    if (!CloseHandle(file) && ok) {
        error = lastErrorText("cannot close");
        ok = false;
    }
    return ok;
}

bool replaceFile(const wchar_t* source, const wchar_t* target, std::string& error) {
    // Without MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of becoming a copy.
    if (MoveFileExW(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    error = lastErrorText("cannot replace");
    return false;
}

} // namespace korva::followup_win32

#endif
