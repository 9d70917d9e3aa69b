#include "shell/ImpulseFile.h"

#include <cmath>

#include "cabinet/UserImpulse.h"
#include "shell/UserCabinetFolder.h"

namespace ImpulseFile
{
namespace
{

std::string baseName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

} // namespace

void (*whileReading)(const std::string& path) = nullptr;

bool isAudioFileName(const std::string& name)
{
    return UserCabinetFolder::isAudioFileName(name);
}

std::string shownName(const std::string& path)
{
    return "\"" + baseName(path) + "\"";
}

std::shared_ptr<const UserImpulse> fromSamples(const std::string& path, double rate, long long channels,
                                               long long frames,
                                               const std::function<bool(std::vector<double>&)>& readSamples,
                                               std::string& message)
{
    const std::string shown = shownName(path);
    message.clear();
    if (!(rate >= UserImpulses::lowestRate && rate <= UserImpulses::highestRate))
    {
        // Within long long before it is converted, whatever the header said.
        const double said = rate >= 0.0 && rate < 1e15 ? std::floor(rate + 0.5) : -1.0;
        message = shown + (said >= 0.0 ? " has a sample rate of " + std::to_string(static_cast<long long>(said)) + " Hz"
                                       : " has an impossible sample rate") +
                  "; 8 to 384 kHz are accepted";
        return nullptr;
    }
    if (channels < 1 || channels > 2)
    {
        message = shown + " has " + std::to_string(channels) + " channels; mono and stereo are accepted";
        return nullptr;
    }
    if (frames <= 0)
    {
        message = shown + " is empty";
        return nullptr;
    }
    if (static_cast<double>(frames) > maxSeconds * rate)
    {
        message = shown + " is longer than 20 s";
        return nullptr;
    }

    std::vector<double> samples;
    if (!readSamples(samples) || samples.size() != static_cast<size_t>(frames * channels))
    {
        message = shown + " changed while it was read";
        return nullptr;
    }
    double peak = 0.0;
    for (double v : samples)
    {
        if (!std::isfinite(v))
        {
            message = shown + " holds samples that are not numbers (NaN or infinite)";
            return nullptr;
        }
        peak = std::fabs(v) > peak ? std::fabs(v) : peak;
    }
    // Below -120 dBFS nothing is heard of a response once scaled.
    if (!(peak >= 1e-6))
    {
        message = shown + " is silent";
        return nullptr;
    }

    const size_t n = static_cast<size_t>(frames);
    auto impulse = std::make_shared<UserImpulse>();
    impulse->name = baseName(path);
    impulse->rate = rate;
    impulse->left.resize(n);
    if (channels == 2)
        impulse->right.resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        impulse->left[i] = static_cast<float>(samples[i * channels]);
        if (channels == 2)
            impulse->right[i] = static_cast<float>(samples[i * 2 + 1]);
    }
    if (UserImpulses::cut(*impulse))
        message = shown + " is longer than 1 s: its first second is used, faded out at the end";
    return impulse;
}

} // namespace ImpulseFile
