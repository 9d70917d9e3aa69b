// The tuner's settings kept in the standalone's settings file.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

struct TunerSettings
{
    int reference = 440; // Hz, 430..450
    bool mute = true;

    static bool isKey(const std::string& key) { return key == "tuner_reference" || key == "tuner_mute"; }
    // False for a key not the tuner's or a value out of range.
    bool read(const std::string& key, const std::string& value)
    {
        char* end = nullptr;
        const long v = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0')
            return false;
        if (key == "tuner_reference" && v >= 430 && v <= 450)
            reference = static_cast<int>(v);
        else if (key == "tuner_mute" && (v == 0 || v == 1))
            mute = v == 1;
        else
            return false;
        return true;
    }
    std::vector<std::string> lines() const
    {
        return {"tuner_reference=" + std::to_string(reference),
                std::string("tuner_mute=") + (mute ? "1" : "0")};
    }
};
