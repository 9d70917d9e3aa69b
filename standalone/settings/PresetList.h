// The presets the standalone offers: the factory ones, then the user's
// (files in the preset folder), in one list the bar, the menu and MIDI
// program changes index.
#pragma once

#include <string>
#include <vector>

#include "shell/ParameterTable.h"

class ZRV4Effect;

class PresetList
{
  public:
    // Reads the user's presets again.
    void refresh();
    int size() const;
    bool isUser(int i) const;
    // Empty out of range.
    std::string name(int i) const;
    // The index of the preset of that name, or -1.
    int find(const std::string& name) const;
    // Applies preset i's sound to the effect; false with a message on failure.
    bool apply(int i, ZRV4Effect& effect, std::string& problem) const;
    // The first preset whose settings the effect holds (each within a
    // rounding step), or -1.
    int matching(const ZRV4Effect& effect) const;
    // Whether the effect holds these values of the preset parameters (but
    // the Cabinet while it is locked: the preset left it as it was).
    static bool holds(const ZRV4Effect& effect, const float (&v)[kNumParameters]);

  private:
    std::vector<std::string> user;
};
