// The standalone's window in a test, on X11 and Windows alike: callbacks
// that do nothing, opening it and letting it draw, and the effect's values to
// draw the expected panel from.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "shell/ZRV4Effect.h"
#include "standalone/window/AmpWindow.h"

// Callbacks for a window whose buttons and controls lead nowhere; the
// preset list offers presets.
inline AmpWindow::Callbacks quietCallbacks(std::vector<std::string> presets = {})
{
    AmpWindow::Callbacks callbacks;
    callbacks.onAction = [](StatusBar::Action) {};
    callbacks.onEdit = [] {};
    callbacks.presetNames = [presets] { return presets; };
    callbacks.choosePreset = [](int) {};
    callbacks.learn = [](int32_t) {};
    return callbacks;
}

// Runs the window's idle rounds 20 ms apart, as the main loop does, so that
// it draws; fails once the window closed.
inline testing::AssertionResult idleRounds(AmpWindow& window, const StatusBar::Status& status, int rounds)
{
    for (int i = 0; i < rounds; ++i)
    {
        if (!window.idle(status))
            return testing::AssertionFailure() << "the window closed at round " << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return testing::AssertionSuccess();
}

inline testing::AssertionResult openWindow(AmpWindow& window)
{
    std::string error;
    if (!window.open(error))
        return testing::AssertionFailure() << error;
    return testing::AssertionSuccess();
}

inline std::array<float, kNumParameters> parameterValues(const ZRV4Effect& effect)
{
    std::array<float, kNumParameters> values{};
    for (int32_t i = 0; i < kNumParameters; ++i)
        values[static_cast<size_t>(i)] = effect.getParameter(i);
    return values;
}
