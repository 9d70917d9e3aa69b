// The host's extensions to CLAP, called through callIfSet (shell/HostCall.h).
#pragma once

#include "interfaces/ClapInterface.h"
#include "shell/HostCall.h"

// The host's extension of that ID, else of the draft ID, or null.
template <typename T>
const T* hostExtension(const clap_host* host, const char* id, const char* draftId = nullptr)
{
    if (host == nullptr || host->get_extension == nullptr)
        return nullptr;
    const void* found = host->get_extension(host, id);
    return static_cast<const T*>(found == nullptr && draftId != nullptr ? host->get_extension(host, draftId)
                                                                        : found);
}
