#pragma once

#include <cstdint>
#include <vector>

// A state chunk that plays the player's stereo response (96 kHz, 0.25 s of
// two decaying resonances) in stereo mode, as a project saved with one holds it:
// no file behind it anywhere.
std::vector<uint8_t> userImpulseState();
