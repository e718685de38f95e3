/*
 * Locates the DLL's own folder and does all its file access there, whatever the current directory
 * is. Reading fills a string that is then parsed as control text or flattened for the log; logging
 * appends to a separate file. Nothing is cached and handles are closed before returning, so the
 * next call sees a file replaced since the last one.
 */
#include "stand_in_files.h"

#include <windows.h>

namespace stand_in {
namespace {

// The folder of this DLL, with a trailing backslash.
std::wstring folderOf(HMODULE module) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    std::wstring result(path, length);
    // The + 1 keeps the separator, so a file name can be appended directly.
    return result.substr(0, result.find_last_of(L"\\/") + 1);
}

std::wstring folder() {
    HMODULE module = nullptr;
    // An address inside this module identifies the DLL without knowing its file name. The
    // reference count is left unchanged, so there is no handle to free.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&folder), &module);
    return folderOf(module);
}

std::wstring widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

bool readWhole(const std::wstring& path, std::string& text) {
    // Shared for writing and deleting: the test renames new files over it at any moment.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char buffer[4096];
    DWORD got = 0;
    text.clear();
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(file);
    return true;
}

}  // namespace

// A null module means the program's own executable. The comparison ignores case, as Windows paths
// do.
bool servesThisProcess() { return lstrcmpiW(folderOf(nullptr).c_str(), folder().c_str()) == 0; }

Control readControl() {
    std::string text;
    // The result can be ignored: on failure text stays empty, and parsing it yields the defaults.
    readWhole(folder() + L"core-audio.txt", text);
    return parseControl(text);
}

void logLine(const std::string& text) {
    const std::string line = text + " [thread " + std::to_string(GetCurrentThreadId()) + "]\n";
    HANDLE file = CreateFileW((folder() + L"core-audio.log").c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

std::string fileText(const std::string& name) {
    std::string text;
    if (!readWhole(folder() + widen(name), text)) return "(none)";
    std::string joined;
    for (char c : text) {
        if (c == '\r') continue;
        // "a\r\nb\n" becomes "a|b|".
        joined += c == '\n' ? '|' : c;
    }
    return joined;
}

}  // namespace stand_in
