// The standalone's window on Windows: a top-level window with the program's
// icon, the panel's frame as its child at the left and the bar's frame in a
// child window beside it. The close button asks the main loop to stop; when
// Windows ends the session the settings are saved before the message returns,
// since the process ends then. The window takes the panel and the bar at
// the panel's scale, the bar and the lists over the panel magnified to it.
#include "standalone/AmpWindow.h"

#include <windows.h>

#include <cstdint>

#include "editor/AmpPanel.h"
#include "shell/ZRV4Effect.h"
#include "standalone/EffectEditorHost.h"
#include "toolkit/CFrame.h"
#include "toolkit/ModuleResources.h"

namespace
{
const wchar_t* const windowClass = L"ZRV4Standalone";
// A fixed size at each scale: the player chooses the scale on the panel.
constexpr DWORD windowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
// The window menu's "Audio settings" (system commands keep the low 4 bits clear).
constexpr UINT audioSettingsCommand = 0x0100;

} // namespace

struct AmpWindow::Impl
{
    Impl(ZRV4Effect& effect, Callbacks callbacks)
        : host(effect, callbacks.onEdit, callbacks.learn,
               {callbacks.cabinetNames, callbacks.currentCabinet, callbacks.chooseCabinet}),
          panel(host), callbacks(std::move(callbacks))
    {
    }
    ~Impl()
    {
        closeFace();
        closeMenu();
        panel.close();
        bar.reset();
        barFrame.reset();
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
                if (wParam && !w->sessionSaved && w->callbacks.sessionEnds)
                {
                    w->sessionSaved = true;
                    w->callbacks.sessionEnds();
                }
                return 0;
            case WM_SYSCOMMAND:
                if ((wParam & 0xFFF0) == audioSettingsCommand)
                {
                    w->faceRequested = true;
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

    HWND holder(int x, int width)
    {
        return CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, x, 0, width,
                               panel.viewHeight(), window, nullptr, GetModuleHandleW(nullptr), nullptr);
    }

    // A holder over the panel's right end for views laid out width x
    // AmpPanel::height at 100 %, and its frame, magnified to the panel's scale.
    HWND overPanel(int width, std::unique_ptr<CFrame>& frame)
    {
        const int percent = panel.getScale();
        const int scaled = static_cast<int>(scaledLength(width, percent));
        HWND h = holder(panel.viewWidth() - scaled, scaled);
        SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        frame.reset(new CFrame(CRect(0, 0, width, AmpPanel::height), h, nullptr, 100, percent));
        return h;
    }

    // Sizes the window for the panel at its scale and makes the bar anew,
    // magnified to the same scale beside it.
    bool layout()
    {
        closeFace();
        closeMenu();
        bar.reset();
        barFrame.reset();
        const int percent = panel.getScale();
        const int panelWidth = panel.viewWidth(), height = panel.viewHeight();
        const int barWidth = static_cast<int>(scaledLength(StatusBar::width, percent));
        RECT r{0, 0, panelWidth + barWidth, height};
        AdjustWindowRectEx(&r, windowStyle, FALSE, 0);
        SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(barWindow, nullptr, panelWidth, 0, barWidth, height, SWP_NOZORDER | SWP_NOACTIVATE);
        barFrame.reset(new CFrame(CRect(0, 0, StatusBar::width, StatusBar::height), barWindow, nullptr, 100, percent));
        if (!barFrame->isValid())
            return false;
        bar.reset(new StatusBar(*barFrame,
                                [this](StatusBar::Action a)
                                {
                                    if (a == StatusBar::Action::menu)
                                        menuRequested = true;
                                    else
                                        callbacks.onAction(a);
                                }));
        barScale = percent;
        return true;
    }

    void openMenu(const std::string& current)
    {
        menuWindow = overPanel(PresetMenu::width, menuFrame);
        menu.reset(
            new PresetMenu(*menuFrame, callbacks.presetNames(), current, [this](int i) { chosen = i; }));
    }
    void closeMenu()
    {
        menu.reset();
        menuFrame.reset();
        if (menuWindow != nullptr)
            DestroyWindow(menuWindow);
        menuWindow = nullptr;
    }

    // The settings face over the panel's right end; note is its last line.
    void openFace(const std::string& note)
    {
        closeFace();
        closeMenu();
        faceWindow = overPanel(SettingsFace::width, faceFrame);
        face.reset(new SettingsFace(
            *faceFrame, callbacks.audioChoices(), note,
            [this](const std::vector<int>& chosen) { applied = chosen; }, [this] { faceClosing = true; }));
    }
    void closeFace()
    {
        face.reset();
        faceFrame.reset();
        if (faceWindow != nullptr)
            DestroyWindow(faceWindow);
        faceWindow = nullptr;
    }

    EffectEditorHost host;
    AmpPanel panel;
    int barScale = 0;
    Callbacks callbacks;
    bool menuRequested = false;
    bool closeRequested = false;
    bool sessionSaved = false;
    bool faceRequested = false;
    bool faceClosing = false;
    std::vector<int> applied;
    HWND faceWindow = nullptr;
    std::unique_ptr<CFrame> faceFrame;
    std::unique_ptr<SettingsFace> face;
    int chosen = -1;
    HWND window = nullptr;
    HWND barWindow = nullptr;
    HWND menuWindow = nullptr;
    std::unique_ptr<CFrame> menuFrame;
    std::unique_ptr<PresetMenu> menu;
    std::unique_ptr<CFrame> barFrame;
    std::unique_ptr<StatusBar> bar;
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
    // Made at 100 %; layout() sizes it once the panel knows its scale.
    RECT r{0, 0, AmpPanel::width + StatusBar::width, AmpPanel::height};
    AdjustWindowRectEx(&r, windowStyle, FALSE, 0);
    w.window = CreateWindowExW(0, windowClass, L"ZRV4", windowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                               r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, &w);
    if (w.window == nullptr)
    {
        error = "the window could not be made";
        return false;
    }
    w.barWindow = w.holder(AmpPanel::width, StatusBar::width);
    if (!w.panel.open(w.window))
    {
        error = "the amplifier panel could not open";
        return false;
    }
    if (!w.layout())
    {
        error = "the status bar could not open";
        return false;
    }
    if (w.callbacks.audioChoices && !w.callbacks.audioChoices().empty())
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
    w.panel.idle();
    // The player chose another size on the panel: the window and bar follow.
    if (w.panel.getScale() != w.barScale && !w.layout())
        return false;
    w.bar->show(status);
    w.barFrame->idle();
    if (w.menuFrame)
        w.menuFrame->idle();
    if (w.chosen >= 0)
    {
        const int i = w.chosen;
        w.chosen = -1;
        w.closeMenu();
        w.callbacks.choosePreset(i);
    }
    if (w.faceFrame)
        w.faceFrame->idle();
    // Frames are made and destroyed here, outside their own event handling.
    if (!w.applied.empty())
    {
        const std::vector<int> chosen = w.applied;
        w.applied.clear();
        w.openFace(w.callbacks.applyAudio(chosen));
    }
    if (w.faceClosing)
    {
        w.faceClosing = false;
        w.closeFace();
    }
    if (w.faceRequested)
    {
        w.faceRequested = false;
        if (w.faceFrame)
            w.closeFace();
        else if (w.callbacks.audioChoices)
            w.openFace(w.callbacks.audioNote ? w.callbacks.audioNote() : "");
    }
    if (w.menuRequested)
    {
        w.menuRequested = false;
        if (w.menuFrame)
            w.closeMenu();
        else
            w.openMenu(status.preset);
    }
    return true;
}

void AmpWindow::showAudioSettings()
{
    if (!impl->faceFrame)
        impl->faceRequested = true;
}

uintptr_t AmpWindow::windowId() const
{
    return reinterpret_cast<uintptr_t>(impl->window);
}
