#include "files/CabinetFile.h"

#include "cabinet/UserImpulse.h"
#if ZRV4_WITH_IR_FILES
#include "files/ImpulseFile.h"
#endif

void CabinetFile::take(std::shared_ptr<const UserImpulse> impulse, const std::string& path)
{
    effect.setUserCabinet(std::move(impulse));
    std::lock_guard<std::mutex> hold(lock);
    loaded = path;
}

#if ZRV4_WITH_IR_FILES

bool CabinetFile::load(const std::string& path, std::string& message)
{
    std::shared_ptr<const UserImpulse> impulse = ImpulseFile::read(path, message);
    if (!impulse)
        return false;
    take(std::move(impulse), path);
    return true;
}

bool CabinetFile::restore(const std::string& path, std::shared_ptr<const UserImpulse> saved,
                          std::string& message)
{
    std::shared_ptr<const UserImpulse> impulse = ImpulseFile::read(path, message);
    if (impulse && (!saved || (impulse->rate == saved->rate && impulse->left == saved->left &&
                               impulse->right == saved->right)))
    {
        take(std::move(impulse), path);
        return true;
    }
    if (!saved)
        return false;
    message = ImpulseFile::shownName(path) + (impulse ? " has changed" : " cannot be read") +
              "; the copy saved with the session plays";
    take(std::move(saved), path);
    return true;
}

#else

// A build without a file reader (Linux without libsndfile) refuses every
// file, a saved session's too, and says why.
bool CabinetFile::load(const std::string& path, std::string& message)
{
    message = "this build reads no impulse response files: " + path;
    return false;
}

bool CabinetFile::restore(const std::string& path, std::shared_ptr<const UserImpulse>, std::string& message)
{
    return load(path, message);
}

#endif
