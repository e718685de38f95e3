// UTF-8 (the core's strings) to UTF-16 (the wide Win32 API) and back.
#pragma once

#include <string>

namespace tk::win32 {

std::wstring toWide(const std::string& utf8);
std::string toUtf8(const std::wstring& wide);
std::string toUtf8(const wchar_t* wide, int length);

}  // namespace tk::win32
