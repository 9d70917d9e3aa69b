// The built-in cabinets as descriptions: each a chain of second-order
// sections in analogue terms (kind, frequency, Q, gain), which
// CabinetResponse turns into an impulse response at the host's rate. The
// table is written by tools/cabgen from a model of a loudspeaker in its box
// with a microphone in front (tools/cabgen/cabinets.ini); see its README.
#pragma once

namespace CabinetModels
{

struct Section
{
    enum Kind
    {
        highPass, // second order, Q at the corner
        lowPass,
        peak,     // gain in dB at the frequency, width by Q
        lowShelf, // gain in dB below the frequency
        highShelf
    };
    Kind kind;
    double frequency; // Hz
    double q;
    double gainDb;
};

struct Model
{
    const char* name;      // as hosts and the panel show it
    const char* shortName; // at most 7 characters
    const char* summary;   // one line for the README and the tools
    const Section* sections;
    int numSections;
};

extern const Model models[];
extern const int count;

} // namespace CabinetModels
