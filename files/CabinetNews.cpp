#include "files/CabinetNews.h"

#include <cstring>

#include "shell/HostText.h"

bool CabinetNews::load(CabinetFile& file, const void* request, size_t size, Answer& answer,
                       std::string& message)
{
    const char* path = static_cast<const char*>(request);
    if (size == 0 || size > pathRoom || path[size - 1] != '\0')
        return false;
    if (file.load(path, message))
    {
        std::memcpy(answer.bytes, path, size);
        answer.size = static_cast<uint32_t>(size);
        return true;
    }
    answer.bytes[0] = '\0';
    HostText::copy(answer.bytes + 1, message.c_str(), reasonRoom - 1);
    answer.size = static_cast<uint32_t>(std::strlen(answer.bytes + 1) + 2);
    return true;
}

bool CabinetNews::answer(const void* data, size_t size)
{
    if (size == 0 || size > pathRoom)
        return false;
    const char* text = static_cast<const char*>(data);
    if (size > 1 && text[0] == '\0' && size - 1 <= reasonRoom)
    {
        std::memcpy(reason, text + 1, size - 1);
        reason[size - 2] = '\0';
        reasonDue = true;
    }
    else if (size > 1)
    {
        std::memcpy(path, text, size);
        path[size - 1] = '\0';
    }
    pathDue = true;
    return true;
}

void CabinetNews::playing(const std::string& file)
{
    if (file.size() < pathRoom)
        std::memcpy(path, file.c_str(), file.size() + 1);
    pathDue = true;
}
