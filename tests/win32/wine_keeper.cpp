// Keeps one Wine process alive for a test run, so Wine's own services (explorer, the device and
// plug-and-play services) stay up between the test programs instead of restarting for each one.
// It has a hidden window and ends on WM_CLOSE or when the Wine server goes away.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_DESTROY) PostQuitMessage(0);
        return DefWindowProcW(window, message, wParam, lParam);
    };
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"OndraveltWineKeeper";
    if (!RegisterClassW(&windowClass)) return 1;
    // Not message-only: the keeper should look like any GUI program to Wine.
    HWND window = CreateWindowW(L"OndraveltWineKeeper", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}
