// What Ondravelt.exe carries besides code: the icon, the version block and the manifest. The test
// executable links the same resources, so the manifest's effect shows in this process too.
#include <gtest/gtest.h>

#include <string>

#include "ondravelt_version.h"
#include "toolkit/win32/win32_handles.h"
#include "win32_test_support.h"

namespace {

using namespace wintest;

// The build passes a host path; Wine shows the host's root as drive Z:.
std::wstring programPath() {
    std::string path = ONDRAVELT_EXE_PATH;
    // A path such as /build/app.exe becomes Z:\build\app.exe. One that starts with a drive letter
    // is left as it is.
    if (!path.empty() && path[0] == '/') {
        path = "Z:" + path;
        for (char& c : path)
            if (c == '/') c = '\\';
    }
    return wide(path);
}

// Owns a module opened for its resources alone. A failed load leaves a null handle, which the
// caller must check before use and which the destructor skips.
class ModuleAsData {
public:
    explicit ModuleAsData(const std::wstring& path)
        : module_(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~ModuleAsData() {
        if (module_) FreeLibrary(module_);
    }
    // A copy would release the same module twice.
    ModuleAsData(const ModuleAsData&) = delete;
    ModuleAsData& operator=(const ModuleAsData&) = delete;
    HMODULE get() const { return module_; }

private:
    HMODULE module_;
};

// Returns a copy, so the text does not depend on the module staying loaded. Its length comes from
// the resource's size, as the data has no terminator. A missing resource gives an empty string, in
// which every later search fails.
std::string resourceText(HMODULE module, LPCWSTR name, LPCWSTR type) {
    HRSRC found = FindResourceW(module, name, type);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(module, found);
    const char* data = static_cast<const char*>(LockResource(loaded));
    return std::string(data, SizeofResource(module, found));
}

TEST(Resources, ProgramHasItsIconVersionAndManifest) {
    const std::wstring path = programPath();
    ModuleAsData program(path);
    ASSERT_NE(program.get(), nullptr) << utf8(path);

    EXPECT_NE(FindResourceW(program.get(), L"MAINICON", RT_GROUP_ICON), nullptr);
    // Loads real pixels, where the lookup above only proves that the entry exists. The icon is not
    // a shared one, so it has to be destroyed by its owner.
    tk::win32::UniqueIcon icon(static_cast<HICON>(LoadImageW(program.get(), L"MAINICON", IMAGE_ICON, 64, 64, 0)));
    EXPECT_TRUE(icon);

    // Resource id 1 is where Windows looks for an executable's own manifest.
    const std::string manifest = resourceText(program.get(), MAKEINTRESOURCEW(1), RT_MANIFEST);
    for (const char* part : {"PerMonitorV2", "true/pm", "level=\"asInvoker\"", "Microsoft.Windows.Common-Controls",
                             "version=\"6.0.0.0\"", "{e2011457-1546-43c5-a5fe-008deee3d3f0}",
                             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        EXPECT_NE(manifest.find(part), std::string::npos) << part;

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The pointer returned here, like the string values below, points into `block`, which must
    // therefore stay alive and unresized.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // The version the packages carry, from the build; the core's tests tie it to the help text.
    const DWORD major = ONDRAVELT_VERSION_MAJOR, minor = ONDRAVELT_VERSION_MINOR, patch = ONDRAVELT_VERSION_PATCH;
    // Each half packs two 16-bit numbers: 1.2 becomes 0x00010002. The patch goes into the high
    // word of the lower half, and the low word stays 0, matching the ".0" that ends the quad.
    EXPECT_EQ(fixed->dwFileVersionMS, major << 16 | minor);
    EXPECT_EQ(fixed->dwFileVersionLS, patch << 16);
    EXPECT_EQ(fixed->dwProductVersionMS, major << 16 | minor);
    EXPECT_EQ(fixed->dwProductVersionLS, patch << 16);
    const std::wstring quad = wide(ONDRAVELT_VERSION_QUAD);
    EXPECT_EQ(quad, std::to_wstring(major) + L"." + std::to_wstring(minor) + L"." + std::to_wstring(patch) + L".0");
    const struct {
        const wchar_t* key;
        std::wstring expected;
    } strings[] = {
        {L"FileDescription", L"Ondravelt"},
        {L"ProductName", L"Ondravelt"},
        {L"FileVersion", quad},
        {L"ProductVersion", quad},
    };
    for (const auto& entry : strings) {
        // The block's language and code page form the key: 0000 is neutral and 04B0 is 1200,
        // UTF-16. A resource compiled under another pair would not be found.
        const std::wstring key = std::wstring(L"\\StringFileInfo\\000004B0\\") + entry.key;
        wchar_t* value = nullptr;
        ASSERT_TRUE(VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length)) << utf8(key);
        EXPECT_EQ(std::wstring(value), entry.expected) << utf8(key);
    }
}

// Asks the running thread rather than the manifest's text. Either per-monitor form passes: the V2
// context, or any context whose awareness is per monitor.
TEST(Resources, ManifestMakesTheProcessPerMonitorDpiAware) {
    // Device pixels everywhere: the system never stretches the dial at 150 %.
    EXPECT_TRUE(AreDpiAwarenessContextsEqual(GetThreadDpiAwarenessContext(), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) ||
                GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()) == DPI_AWARENESS_PER_MONITOR_AWARE);
}

}  // namespace
