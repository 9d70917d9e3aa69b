// The audio settings face: a page drawn with the toolkit over the panel's
// right end, one row per setting (device, input channel, rate, buffer, mode,
// MIDI input), each stepped with "<" and ">", and APPLY and CLOSE. What the
// rows offer comes from the audio backend; the face only chooses among them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "standalone/audio/AudioChoice.h"

class CFrame;

class SettingsFace
{
  public:
    static constexpr int width = 440;
    static constexpr int rowHeight = 14;

    using Row = AudioChoice;

    // Builds the view into frame, a frame of width x StatusBar::height. note
    // is text under the rows (the latency, or why the device failed), broken
    // into lines where it is long.
    SettingsFace(CFrame& frame, std::vector<Row> rows, std::string note,
                 std::function<void(const std::vector<int>&)> onApply, std::function<void()> onClose);

  private:
    class Page;
};
