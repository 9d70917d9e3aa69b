// The editor's link to an LV2 host: the values come from the host's port
// events, converted to the effect's values; the user's edits go to the
// plug-in through the host's write function as port values, framed by the
// host's touch notifications when it offers them.
//
// Where the host maps URIs, the cabinet list adds the response in use and
// the user cabinet folder's files: choosing a file sends the plug-in a
// patch:Set of its cabinet file (an atom event on the control port); the
// plug-in answers each with the file in use, as an atom event of its notify
// port, which selects User IR for a file taken.
#pragma once

#include <string>
#include <vector>

#include <lv2/ui/ui.h>

#include "editor/RemoteCabinetHost.h"
#include "lv2/Lv2CabinetPatch.h"
#include "lv2/Lv2Ports.h"

class Lv2EditorHost : public RemoteCabinetHost
{
  public:
    Lv2EditorHost(LV2UI_Write_Function write, LV2UI_Controller controller, const LV2UI_Touch* touch,
                  LV2_URID_Map* map = nullptr)
        : write(write), controller(controller), touch(touch), map(map)
    {
        offersFiles = map != nullptr;
        for (int32_t i = 0; i < kNumParameters; ++i)
            values[i] = ParameterTable::info(i).defaultValue;
        if (map != nullptr)
            patch = Lv2CabinetPatch(*map);
    }

    // Asks the plug-in which file it plays (its answer comes as a port event).
    void askForCabinetFile() { sendPatch(nullptr); }

    // A port event of a control input (format 0: one float), or an atom of
    // the notify port.
    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        const int32_t index = parameterOf(port);
        if (index >= 0 && format == 0 && size == sizeof(float) && buffer != nullptr)
            values[index] = Lv2Ports::parameterValue(index, *static_cast<const float*>(buffer));
        else if (port == Lv2Ports::atomNotify && map != nullptr && format == patch.eventTransfer && buffer != nullptr &&
                 size >= sizeof(LV2_Atom_Object))
            readAnnouncement(static_cast<const LV2_Atom*>(buffer), size);
    }

    float getParameter(int32_t index) override
    {
        return ParameterTable::isValid(index) ? values[index] : 0.0f;
    }

    void beginEdit(int32_t index) override { grab(index, true); }

    void performEdit(int32_t index, float value) override
    {
        if (!ParameterTable::isValid(index) || write == nullptr)
            return;
        const float port = Lv2Ports::portValue(index, value);
        // The editor shows what the plug-in will take, before the host echoes it.
        values[index] = Lv2Ports::parameterValue(index, port);
        write(controller, Lv2Ports::firstParameter + static_cast<uint32_t>(index), sizeof(float), 0, &port);
    }

    void endEdit(int32_t index) override { grab(index, false); }

  private:
    void sendCabinetFile(const std::string& path) override { sendPatch(&path); }

    // A patch:Set of the path, or for none a patch:Get, to the plug-in's control port.
    void sendPatch(const std::string* path)
    {
        if (map == nullptr || write == nullptr)
            return;
        std::vector<uint8_t> buffer(256 + (path != nullptr ? path->size() : 0));
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, map);
        lv2_atom_forge_set_buffer(&forge, buffer.data(), buffer.size());
        patch.write(&forge, path != nullptr ? path->c_str() : nullptr,
                    path != nullptr ? static_cast<uint32_t>(path->size()) : 0);
        const LV2_Atom* atom = reinterpret_cast<const LV2_Atom*>(buffer.data());
        write(controller, Lv2Ports::atomControl, static_cast<uint32_t>(sizeof(LV2_Atom) + atom->size),
              patch.eventTransfer, atom);
    }

    void readAnnouncement(const LV2_Atom* atom, uint32_t size)
    {
        const LV2_Atom* value = nullptr;
        if (sizeof(LV2_Atom) + atom->size > size || !patch.read(atom, patch.patchSet, false, &value))
            return;
        if (const char* path = patch.path(value, atom->size))
            fileInUse(path);
    }

    static int32_t parameterOf(uint32_t port)
    {
        return port >= Lv2Ports::firstParameter && port < Lv2Ports::latency
                   ? static_cast<int32_t>(port - Lv2Ports::firstParameter)
                   : -1;
    }

    void grab(int32_t index, bool grabbed)
    {
        if (touch != nullptr && ParameterTable::isValid(index))
            touch->touch(touch->handle, Lv2Ports::firstParameter + static_cast<uint32_t>(index), grabbed);
    }

    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Touch* touch;
    LV2_URID_Map* map;
    Lv2CabinetPatch patch;
    float values[kNumParameters];
};
