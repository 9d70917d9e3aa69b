// The panel link of a plug-in format that loads the player's impulse
// responses (VST3, CLAP): its cabinet selector offers the CabinetList (Off,
// the cabinets, the response in use, the user cabinet folder), and a chosen
// entry is read on the calling thread, then selected with one gesture on
// Cabinet. A refused file changes nothing, and the arrows step past it; its
// reason goes to the panel and to stderr. Built without the file reader
// (ZRV4_WITH_IR_FILES unset), the selector offers the Cabinet parameter's
// own choices. The gate's lamp reads the core's gate state.
#pragma once

#include "editor/EditorHost.h"
#include "shell/MeterClock.h"
#include "shell/ZRV4Effect.h"

#include <string>

// What every panel link of these formats shows of the core: the gate's lamp
// and the meters.
class CoreStateHost : public EditorHost
{
  public:
    explicit CoreStateHost(ZRV4Effect& core) : core(core) {}

    bool gateClosed() override { return core.gateClosed(); }
    bool hasMeters() override { return true; }
    ShownMeters meters() override { return meterClock.read(core); }

  protected:
    ZRV4Effect& core;

  private:
    MeterClock meterClock;
};

#if ZRV4_WITH_IR_FILES
#include <cstdio>
#include <utility>
#include <vector>

#include "files/CabinetList.h"

class CabinetListHost : public CoreStateHost
{
  public:
    explicit CabinetListHost(ZRV4Effect& core) : CoreStateHost(core), cabinets(core) {}

    std::vector<std::string> cabinetNames() override { return cabinets.names(); }
    int currentCabinet() override { return cabinets.current(EditorHost::currentCabinet()); }
    void chooseCabinet(int entry) override
    {
        std::string message;
        const int choice = cabinets.choose(entry, message);
        keepNotice(message);
        if (choice >= 0)
            EditorHost::chooseCabinet(choice);
    }
    int stepCabinet(int step) override
    {
        std::string message;
        int choice = -1;
        const int entry = cabinets.step(currentCabinet(), step, choice, message);
        keepNotice(message);
        if (entry >= 0)
            EditorHost::chooseCabinet(choice);
        return entry;
    }
    std::string takeCabinetNotice() override { return std::exchange(notice, {}); }

  private:
    // The panel shows the last line: the file refused last, or the note on
    // the one taken.
    void keepNotice(const std::string& message)
    {
        if (message.empty())
            return;
        std::fprintf(stderr, "ZRV4: %s\n", message.c_str());
        notice = message.substr(message.find_last_of('\n') + 1);
    }

    CabinetList cabinets;
    std::string notice;
};
#else
using CabinetListHost = CoreStateHost;
#endif
