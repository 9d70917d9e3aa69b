// The LV2 UI: lv2ui_descriptor and the amplifier panel's window embedded in
// the host's (ui:parent), driven by the host's idle calls. The values come
// from the host's port events, converted to the effect's values, and the
// panel reads them when it idles; the player's edits go to the plug-in
// through the host's write function as port values, framed by the host's
// touch notifications when it offers them. The scale comes from the option
// ui:scaleFactor (at instantiation or later through the options interface)
// unless the player chose one; the host hears of each size by ui:resize, and
// a size the host gives the window picks the largest scale that fits.
//
// Where the host maps URIs, the cabinet list adds the response in use and
// the user cabinet folder's files: choosing a file sends the plug-in a
// patch:Set of its cabinet file (an atom event on the control port); the
// plug-in answers each with the file in use, as an atom event of its notify
// port, which selects User IR for a file taken; the reason for a file
// refused comes before the answer, and the panel shows it.
//
// The meters come from the plug-in's meter ports: the peaks of the port
// events since the panel's last idle, which the panel lets fall and holds.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2_util.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "editor/PanelWindow.h"
#include "editor/RemoteEffectHost.h"
#include "lv2/Lv2CabinetPatch.h"
#include "lv2/Lv2Ports.h"
#include "lv2/Lv2Uris.h"
#include "shell/HostCall.h"
#include "shell/ZRV4Effect.h"

namespace
{

class Ui : public RemoteEffectHost
{
  public:
    Ui(LV2UI_Write_Function write, LV2UI_Controller controller, const LV2UI_Touch* touch,
       const LV2UI_Resize* resize, LV2_URID_Map* map)
        : write(write), controller(controller), touch(touch), resize(resize), map(map),
          window(*this, [this](int width, int height) { tellSize(width, height); })
    {
        offersFiles = map != nullptr;
        if (map != nullptr)
        {
            patch = Lv2CabinetPatch(*map);
            scaleFactorKey = map->map(map->handle, LV2_UI__scaleFactor);
            floatType = map->map(map->handle, LV2_ATOM__Float);
        }
    }

    // A port event of a control (format 0: one float), or an atom of the
    // notify port.
    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        const int32_t index = Lv2Ports::parameterOf(port);
        const bool control = format == 0 && size == sizeof(float) && buffer != nullptr;
        const float value = control ? *static_cast<const float*>(buffer) : 0.0f;
        if (control && index >= 0)
            valueReported(index, Lv2Ports::parameterValue(index, value));
        else if (control && port == Lv2Ports::gateClosed)
            gateReported(value > 0.5f);
        // A NaN or negative peak reads as silence.
        else if (control && port == Lv2Ports::inputPeak)
            peaksReported({value, 0.0f, false});
        else if (control && port == Lv2Ports::outputPeak)
            peaksReported({0.0f, value, false});
        else if (control && port == Lv2Ports::clipped)
            peaksReported({0.0f, 0.0f, value > 0.5f});
        else if (port == Lv2Ports::atomNotify && map != nullptr && format == patch.eventTransfer &&
                 buffer != nullptr && size >= sizeof(LV2_Atom_Object))
            readAnnouncement(static_cast<const LV2_Atom*>(buffer), size);
    }

    void beginEdit(int32_t index) override { grab(index, true); }
    void performEdit(int32_t index, float value) override
    {
        if (!ParameterTable::isValid(index) || write == nullptr)
            return;
        const float port = Lv2Ports::portValue(index, value);
        // The editor shows what the plug-in will take, before the host echoes it.
        valueReported(index, Lv2Ports::parameterValue(index, port));
        write(controller, Lv2Ports::portOf(index), sizeof(float), 0, &port);
    }
    void endEdit(int32_t index) override { grab(index, false); }

    void tellSize(int width, int height)
    {
        if (resize != nullptr && resize->ui_resize != nullptr)
            resize->ui_resize(resize->handle, width, height);
    }

    // Applies ui:scaleFactor among options (an array ended by a null key and
    // value); true when one was there.
    bool applyOptions(const LV2_Options_Option* options)
    {
        if (options == nullptr || scaleFactorKey == 0)
            return false;
        bool found = false;
        for (const LV2_Options_Option* o = options; o->key != 0 || o->value != nullptr; ++o)
            if (o->key == scaleFactorKey && o->type == floatType && o->size == sizeof(float) &&
                o->value != nullptr)
            {
                float factor;
                std::memcpy(&factor, o->value, sizeof factor);
                window.setHostScale(factor);
                found = true;
            }
        return found;
    }

    // A patch:Set of the path, or for none a patch:Get (which asks the
    // plug-in which file it plays), to the plug-in's control port.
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

  private:
    void sendCabinetFile(const std::string& path) override { sendPatch(&path); }

    void readAnnouncement(const LV2_Atom* atom, uint32_t size)
    {
        const LV2_Atom* value = nullptr;
        if (sizeof(LV2_Atom) + atom->size > size)
            return;
        if (const char* reason = patch.refusal(atom))
            fileRefused(reason);
        else if (patch.read(atom, patch.patchSet, false, &value))
            if (const char* path = patch.path(value, atom->size))
                fileInUse(path);
    }

    void grab(int32_t index, bool grabbed)
    {
        if (touch != nullptr && ParameterTable::isValid(index))
            touch->touch(touch->handle, Lv2Ports::portOf(index), grabbed);
    }

    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Touch* touch;
    const LV2UI_Resize* resize;
    LV2_URID_Map* map;
    Lv2CabinetPatch patch;
    LV2_URID scaleFactorKey = 0;
    LV2_URID floatType = 0;

  public:
    // Last: the panel reads the values above from its first idle on.
    PanelWindow window;
};

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features)
{
    if (pluginUri == nullptr || std::strcmp(pluginUri, ZRV4_LV2_URI) != 0 || widget == nullptr)
        return nullptr;
    void* parent = lv2_features_data(features, LV2_UI__parent);
    const auto* touch = static_cast<const LV2UI_Touch*>(lv2_features_data(features, LV2_UI__touch));
    const auto* resize = static_cast<const LV2UI_Resize*>(lv2_features_data(features, LV2_UI__resize));
    auto* map = static_cast<LV2_URID_Map*>(lv2_features_data(features, LV2_URID__map));
    if (map != nullptr && map->map == nullptr)
        map = nullptr;
    const auto* options =
        static_cast<const LV2_Options_Option*>(lv2_features_data(features, LV2_OPTIONS__options));

    Ui* ui = new (std::nothrow) Ui(write, controller, touch, resize, map);
    if (ui == nullptr)
        return nullptr;
    ui->applyOptions(options);
    // A host that names no parent shows the panel's own top-level window.
    if (!ui->window.open(parent, true))
    {
        delete ui;
        return nullptr;
    }
    *widget = static_cast<LV2UI_Widget>(ui->window.nativeWindow());
    ui->sendPatch(nullptr);
    ui->tellSize(ui->window.width(), ui->window.height());
    return ui;
}

void cleanup(LV2UI_Handle handle)
{
    delete static_cast<Ui*>(handle);
}

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    static_cast<Ui*>(handle)->portEvent(port, size, format, buffer);
}

int idle(LV2UI_Handle handle)
{
    static_cast<Ui*>(handle)->window.idle();
    return 0;
}

const LV2UI_Idle_Interface idleInterface = {idle};

// Later changes of ui:scaleFactor; the UI reports no options of its own.
const LV2_Options_Interface optionsInterface = {
    [](LV2_Handle, LV2_Options_Option*) -> uint32_t { return LV2_OPTIONS_ERR_UNKNOWN; },
    [](LV2_Handle handle, const LV2_Options_Option* options) -> uint32_t {
        return static_cast<Ui*>(handle)->applyOptions(options) ? LV2_OPTIONS_SUCCESS
                                                               : LV2_OPTIONS_ERR_UNKNOWN;
    },
};

// The host gave the window a size: the largest scale that fits.
const LV2UI_Resize resizeInterface = {
    nullptr,
    [](LV2UI_Feature_Handle handle, int width, int height)
    {
        PanelWindow::fit(width, height);
        return static_cast<Ui*>(handle)->window.resize(width, height) ? 0 : 1;
    },
};

const void* extensionData(const char* uri)
{
    static const NamedTable interfaces[] = {
        {LV2_UI__idleInterface, &idleInterface},
        {LV2_OPTIONS__interface, &optionsInterface},
        {LV2_UI__resize, &resizeInterface},
    };
    return tableNamed(uri, interfaces);
}

const LV2UI_Descriptor descriptor = {
    ZRV4_LV2_UI_URI, instantiate, cleanup, portEvent, extensionData,
};

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
