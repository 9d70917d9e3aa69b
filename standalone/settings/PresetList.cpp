/*
 * Joins the factory presets and the user's preset files into one index space: indices 0 to
 * FactoryPresets::count()-1 are factory presets, and the rest follow the sorted names that refresh
 * last read. Factory presets go through FactoryPresets. User presets are read with SettingsFile on
 * top of the effect's current values, and matching compares the effect with each preset in list
 * order.
 */
#include "standalone/settings/PresetList.h"

#include <cmath>

#include "shell/FactoryPresets.h"
#include "shell/ZRV4Effect.h"
#include "standalone/settings/SettingsFile.h"

// The list stays as it was until this is called again, so user indices shift only after a refresh.
void PresetList::refresh()
{
    user = SettingsFile::userPresets();
}

int PresetList::size() const
{
    return FactoryPresets::count() + static_cast<int>(user.size());
}

bool PresetList::isUser(int i) const
{
    return i >= FactoryPresets::count() && i < size();
}

std::string PresetList::name(int i) const
{
    if (i < 0 || i >= size())
        return "";
    return isUser(i) ? user[static_cast<size_t>(i - FactoryPresets::count())] : FactoryPresets::name(i);
}

int PresetList::find(const std::string& name) const
{
    for (int i = 0; i < size(); ++i)
        if (this->name(i) == name)
            return i;
    // Reached only when no listed name matches; the answer is whatever FactoryPresets::find gives.
    const int factory = FactoryPresets::find(name.c_str());
    return factory;
}

bool PresetList::apply(int i, ZRV4Effect& effect, std::string& problem) const
{
    float v[kNumParameters];
    // Factory and out-of-range indices go to FactoryPresets::apply; on failure the comma
    // expression sets the message and still yields false.
    if (!isUser(i))
        return FactoryPresets::apply(i, effect) || (problem = "no such preset", false);
    // Starting from the effect's values lets parameters that the file does not name stay as they
    // are.
    for (int32_t p = 0; p < kNumParameters; ++p)
        v[p] = effect.getParameter(p);
    const std::string path = SettingsFile::presetPath(name(i));
    if (SettingsFile::read(path, v, problem) != SettingsFile::Result::loaded)
    {
        problem = "the preset " + path + " cannot be used: " + (problem.empty() ? "it is gone" : problem);
        return false;
    }
    FactoryPresets::applyValues(v, effect);
    return true;
}

int PresetList::matching(const ZRV4Effect& effect) const
{
    for (int i = 0; i < size(); ++i)
    {
        // Filled afresh for each preset, so parameters that a file omits compare equal.
        float v[kNumParameters];
        for (int32_t p = 0; p < kNumParameters; ++p)
            v[p] = effect.getParameter(p);
        std::string problem;
        if (isUser(i) ? SettingsFile::read(SettingsFile::presetPath(name(i)), v, problem) ==
                            SettingsFile::Result::loaded
                      : FactoryPresets::values(i, v))
            if (holds(effect, v))
                return i;
    }
    return -1;
}

bool PresetList::holds(const ZRV4Effect& effect, const float (&v)[kNumParameters])
{
    const bool locked = effect.getParameter(kCabinetLock) == 1.0f;
    for (int32_t p = 0; p < kNumParameters; ++p)
        if (FactoryPresets::isPresetParameter(p) && !(locked && p == kCabinet) &&
            std::fabs(effect.getParameter(p) - v[p]) > 1e-6f)
            return false;
    return true;
}
