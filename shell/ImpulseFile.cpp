#include "shell/ImpulseFile.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <sndfile.h>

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

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
};

} // namespace

void (*whileReading)(const std::string& path) = nullptr;

bool isAudioFileName(const std::string& name)
{
    return UserCabinetFolder::isAudioFileName(name);
}

std::shared_ptr<const UserImpulse> read(const std::string& path, std::string& message)
{
    const std::string shown = "\"" + baseName(path) + "\"";
    message.clear();
    struct stat before;
    if (stat(path.c_str(), &before) != 0)
    {
        message = shown + " cannot be read: " + std::strerror(errno);
        return nullptr;
    }
    if (S_ISDIR(before.st_mode))
    {
        message = shown + " is a folder, not an audio file";
        return nullptr;
    }
    if (!S_ISREG(before.st_mode))
    {
        message = shown + " is not a regular file (a FIFO or a device)";
        return nullptr;
    }
    if (before.st_size > maxBytes)
    {
        message = shown + " is larger than 100 MB";
        return nullptr;
    }
    if (before.st_size == 0)
    {
        message = shown + " is empty";
        return nullptr;
    }
    // Non-blocking, so that a FIFO put in the file's place since cannot hold
    // the reader; what was opened must be the file looked at.
    Descriptor file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    struct stat opened;
    if (file.fd < 0)
    {
        message = shown + " cannot be read: " + std::strerror(errno);
        return nullptr;
    }
    if (fstat(file.fd, &opened) != 0 || !sameFile(before, opened))
    {
        message = shown + " changed while it was read";
        return nullptr;
    }
    fcntl(file.fd, F_SETFL, fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);

    SF_INFO info;
    std::memset(&info, 0, sizeof(info));
    SNDFILE* sf = sf_open_fd(file.fd, SFM_READ, &info, SF_FALSE);
    if (sf == nullptr)
    {
        message = shown + " is not an audio file that can be read (WAV, AIFF or FLAC)";
        return nullptr;
    }
    struct Closer
    {
        SNDFILE* sf;
        ~Closer() { sf_close(sf); }
    } closer{sf};
    if (!(info.samplerate >= UserImpulses::lowestRate && info.samplerate <= UserImpulses::highestRate))
    {
        message = shown + " has a sample rate of " + std::to_string(info.samplerate) +
                  " Hz; 8 to 384 kHz are accepted";
        return nullptr;
    }
    if (info.channels < 1 || info.channels > 2)
    {
        message = shown + " has " + std::to_string(info.channels) + " channels; mono and stereo are accepted";
        return nullptr;
    }
    if (info.frames <= 0)
    {
        message = shown + " is empty";
        return nullptr;
    }
    if (static_cast<double>(info.frames) > maxSeconds * info.samplerate)
    {
        message = shown + " is longer than 20 s";
        return nullptr;
    }

    if (whileReading != nullptr)
        whileReading(path);
    const size_t frames = static_cast<size_t>(info.frames);
    std::vector<double> samples(frames * static_cast<size_t>(info.channels));
    const sf_count_t got = sf_readf_double(sf, samples.data(), info.frames);
    struct stat after;
    if (got != info.frames || fstat(file.fd, &after) != 0 || !sameFile(before, after) ||
        stat(path.c_str(), &after) != 0 || !sameFile(before, after))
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

    auto impulse = std::make_shared<UserImpulse>();
    impulse->name = baseName(path);
    impulse->rate = info.samplerate;
    impulse->left.resize(frames);
    if (info.channels == 2)
        impulse->right.resize(frames);
    for (size_t i = 0; i < frames; ++i)
    {
        impulse->left[i] = static_cast<float>(samples[i * info.channels]);
        if (info.channels == 2)
            impulse->right[i] = static_cast<float>(samples[i * 2 + 1]);
    }
    if (UserImpulses::cut(*impulse))
        message = shown + " is longer than 1 s: its first second is used, faded out at the end";
    return impulse;
}

} // namespace ImpulseFile
