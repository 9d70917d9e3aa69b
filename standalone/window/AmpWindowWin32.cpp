// The standalone's window on Windows: a top-level window with the program's
// icon, the panel's frame as its child at the left and the bar's frame in a
// child window beside it. The close button asks the main loop to stop; when
// Windows ends the session the settings are saved before the message returns,
// since the process ends then. The window takes the panel and the bar at
// the panel's scale, the bar and the lists over the panel magnified to it.
#include "standalone/window/AmpWindow.h"

#include <windows.h>

#include <cstdint>

#include "editor/AmpPanel.h"
#include "standalone/window/WindowContent.h"

namespace
{
const wchar_t* const windowClass = L"ZRV4Standalone";
// A fixed size at each scale: the player chooses the scale on the panel.
constexpr DWORD windowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
// The window menu's "Audio settings" (system commands keep the low 4 bits clear).
constexpr UINT audioSettingsCommand = 0x0100;

} // namespace

// The content in the platform's windows.
struct AmpWindow::Impl : WindowContent
{
    using WindowContent::WindowContent;
    ~Impl() override
    {
        close();
        if (window != nullptr)
            DestroyWindow(window);
    }

    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE)
            SetWindowLongPtrW(
                hwnd, GWLP_USERDATA,
                reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        auto* w = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (w != nullptr)
            switch (message)
            {
            case WM_CLOSE:
                w->closeRequested = true;
                return 0;
            case WM_QUERYENDSESSION:
                return TRUE;
            case WM_ENDSESSION:
                if (wParam && !w->sessionSaved && w->callbacks().sessionEnds)
                {
                    w->sessionSaved = true;
                    w->callbacks().sessionEnds();
                }
                return 0;
            case WM_SYSCOMMAND:
                if ((wParam & 0xFFF0) == audioSettingsCommand)
                {
                    w->toggleSettings();
                    return 0;
                }
                break;
            case WM_DESTROY:
                w->window = nullptr;
                w->closeRequested = true;
                break;
            default:
                break;
            }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    HWND holder(int x, int width, int height)
    {
        return CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, x, 0, width,
                               height, window, nullptr, GetModuleHandleW(nullptr), nullptr);
    }

    void* fit(int panelWidth, int barWidth, int height) override
    {
        RECT r{0, 0, panelWidth + barWidth, height};
        AdjustWindowRectEx(&r, windowStyle, FALSE, 0);
        SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(barWindow, nullptr, panelWidth, 0, barWidth, height, SWP_NOZORDER | SWP_NOACTIVATE);
        return barWindow;
    }
    void* openHolder(int x, int width, int height) override
    {
        HWND h = holder(x, width, height);
        SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return h;
    }
    void closeHolder(void* h) override { DestroyWindow(static_cast<HWND>(h)); }

    bool closeRequested = false;
    bool sessionSaved = false;
    HWND window = nullptr;
    HWND barWindow = nullptr;
};

AmpWindow::AmpWindow(ZRV4Effect& effect, Callbacks callbacks) : impl(new Impl(effect, std::move(callbacks)))
{
}

AmpWindow::~AmpWindow() = default;

bool AmpWindow::open(std::string& error)
{
    Impl& w = *impl;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = &Impl::procedure;
    c.hInstance = instance;
    c.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    c.hIconSm = c.hIcon;
    c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    c.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    c.lpszClassName = windowClass;
    if (RegisterClassExW(&c) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    {
        error = "the window class could not be registered";
        return false;
    }
    // Made at 100 %; the content sizes it once the panel knows its scale.
    RECT r{0, 0, AmpPanel::width + StatusBar::width, AmpPanel::height};
    AdjustWindowRectEx(&r, windowStyle, FALSE, 0);
    w.window = CreateWindowExW(0, windowClass, L"ZRV4", windowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                               r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, &w);
    if (w.window == nullptr)
    {
        error = "the window could not be made";
        return false;
    }
    w.barWindow = w.holder(AmpPanel::width, StatusBar::width, AmpPanel::height);
    if (!w.open(w.window, error))
        return false;
    const Callbacks& callbacks = w.callbacks();
    if (callbacks.audioChoices && !callbacks.audioChoices().empty())
        if (HMENU menu = GetSystemMenu(w.window, FALSE))
        {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(menu, MF_STRING, audioSettingsCommand, L"Audio settings...");
        }
    ShowWindow(w.window, SW_SHOWNORMAL);
    UpdateWindow(w.window);
    return true;
}

bool AmpWindow::idle(const StatusBar::Status& status)
{
    Impl& w = *impl;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (w.window == nullptr || w.closeRequested)
        return false;
    return w.idle(status);
}

void AmpWindow::showAudioSettings(const std::string& note)
{
    impl->showSettings(note);
}

uintptr_t AmpWindow::windowId() const
{
    return reinterpret_cast<uintptr_t>(impl->window);
}
