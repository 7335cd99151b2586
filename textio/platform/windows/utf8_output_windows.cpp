// UTF-8 text on Windows: a console is handed the characters in UTF-16
// (WriteConsoleW), which it shows whatever its code page; a file or a pipe
// gets the bytes unchanged (WriteFile: no CR added before a line feed), as on
// every other platform.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>

#include "utf8_output.h"

namespace textio {

namespace {

bool write_to_console(HANDLE console, std::string_view text) {
    if (text.empty()) return true;
    const int length = static_cast<int>(text.size());
    const int wide_length = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    if (wide_length <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), wide_length);
    const wchar_t* next = wide.data();
    DWORD left = static_cast<DWORD>(wide.size());
    while (left > 0) {
        DWORD written = 0;
        if (!WriteConsoleW(console, next, left, &written, nullptr) || written == 0) return false;
        next += written;
        left -= written;
    }
    return true;
}

bool write_bytes(HANDLE file, std::string_view text) {
    const char* next = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        DWORD written = 0;
        const DWORD chunk = left > 1u << 20 ? 1u << 20 : static_cast<DWORD>(left);
        if (!WriteFile(file, next, chunk, &written, nullptr) || written == 0) {
            // A reader that has gone, as POSIX names it.
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA ||
                error == ERROR_PIPE_NOT_CONNECTED)
                errno = EPIPE;
            return false;
        }
        next += written;
        left -= written;
    }
    return true;
}

}  // namespace

void prepare_text_output() {}

bool write_utf8_text(StandardStream stream, std::string_view text) {
    std::fflush(stream == StandardStream::output ? stdout : stderr);
    const HANDLE handle =
        GetStdHandle(stream == StandardStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) return write_to_console(handle, text);
    return write_bytes(handle, text);
}

}  // namespace textio
