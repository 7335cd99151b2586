// The program's own file on Windows, and opening its pages, in wide
// characters: folder names outside the ANSI code page work, and no command
// processor parses the path.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <string>

#include "program_file.h"

namespace textio {

namespace {

std::string to_utf8(const std::wstring& wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                        nullptr, nullptr);
    return utf8;
}

std::wstring to_wide(std::string_view utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                      static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        wide.data(), n);
    return wide;
}

}  // namespace

ProgramFile find_program_file() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {{}, PathStyle::windows};
        // A name that filled the buffer may have been cut.
        if (n < path.size()) {
            path.resize(n);
            return {to_utf8(path), PathStyle::windows};
        }
        if (path.size() >= 32768) return {{}, PathStyle::windows};
        path.resize(path.size() * 2);
    }
}

bool regular_file_exists(std::string_view utf8_path) {
    const std::wstring path = to_wide(utf8_path);
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A folder or a device is no page; a reparse point is taken as its target.
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// As on POSIX: 0 once opened, the handler's exit status when it failed within
// the two seconds it is given, -1 when the shell found no way to open it.
// The shell shows no error box of its own: the dialogue says where the page is.
int shell_open_page(std::string_view utf8_path) {
    const std::wstring path = to_wide(utf8_path);
    if (path.empty()) return -1;
    // Shell extensions that open the page may need COM on this thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOW open{};
    open.cbSize = sizeof open;
    open.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    open.lpVerb = L"open";
    open.lpFile = path.c_str();
    open.nShow = SW_SHOWNORMAL;
    int result = ShellExecuteExW(&open) ? 0 : -1;
    // A handler reached through DDE or an already running browser gives no
    // process: it opened. One that is still running after the limit did too.
    if (result == 0 && open.hProcess != nullptr) {
        DWORD code = 0;
        if (WaitForSingleObject(open.hProcess, 2000) == WAIT_OBJECT_0 &&
            GetExitCodeProcess(open.hProcess, &code) && code != 0) {
            result = static_cast<int>(code);
        }
        CloseHandle(open.hProcess);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return result;
}

}  // namespace textio
