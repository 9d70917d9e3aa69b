// One setting an audio backend offers the player (device, input channel,
// rate, buffer, mode, MIDI input): its name, its options and the one in use.
// The audio settings face shows these rows and only chooses among them.
#pragma once

#include <string>
#include <vector>

struct AudioChoice
{
    std::string name;
    std::vector<std::string> options;
    int chosen = 0;
};
