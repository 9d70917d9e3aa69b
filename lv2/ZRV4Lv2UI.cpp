// The LV2 UI: lv2ui_descriptor and the amplifier panel's window embedded in
// the host's (ui:parent), driven by the host's idle calls. The host's port
// events reach the panel link (RemoteEffectHost) as the effect's values,
// gate and peaks; the player's edits go back through the host's write
// function as port values, framed by its touch notifications where offered.
// The scale follows ui:scaleFactor (at instantiation or through the options
// interface) unless the player chose one; the host hears of each size by
// ui:resize, and a size it gives the window picks the largest scale that fits.
//
// Where the host maps URIs, the cabinet selector offers files: a file chosen
// goes to the plug-in as a patch:Set on its control port, and the plug-in's
// answers and refusals come back as atom events of its notify port.
#include <cstring>
#include <new>
#include <vector>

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

namespace
{

class Ui : public RemoteEffectHost
{
  public:
    Ui(LV2UI_Write_Function write, LV2UI_Controller controller, const LV2_Feature* const* features)
        : write(write), controller(controller),
          touch(static_cast<const LV2UI_Touch*>(lv2_features_data(features, LV2_UI__touch))),
          resize(static_cast<const LV2UI_Resize*>(lv2_features_data(features, LV2_UI__resize))),
          window(*this, [this](int width, int height) { tellSize(width, height); })
    {
        const auto* map = static_cast<LV2_URID_Map*>(lv2_features_data(features, LV2_URID__map));
        offersFiles = map != nullptr && map->map != nullptr;
        if (offersFiles)
        {
            patch = Lv2CabinetPatch(*map);
            scaleFactorKey = map->map(map->handle, LV2_UI__scaleFactor);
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
        else if (port == Lv2Ports::atomNotify && offersFiles && format == patch.eventTransfer &&
                 buffer != nullptr && size >= sizeof(LV2_Atom_Object))
            readAnswer(static_cast<const LV2_Atom*>(buffer), size);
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

    // The UI reports no options of its own.
    uint32_t getOptions(LV2_Options_Option*) { return LV2_OPTIONS_ERR_UNKNOWN; }
    // Applies ui:scaleFactor among options (an array ended by a null key and
    // value); LV2_OPTIONS_SUCCESS when one was there.
    uint32_t setOptions(const LV2_Options_Option* options)
    {
        if (options == nullptr || scaleFactorKey == 0)
            return LV2_OPTIONS_ERR_UNKNOWN;
        uint32_t status = LV2_OPTIONS_ERR_UNKNOWN;
        for (const LV2_Options_Option* o = options; o->key != 0 || o->value != nullptr; ++o)
            if (o->key == scaleFactorKey && o->type == patch.forge.Float && o->size == sizeof(float) &&
                o->value != nullptr)
            {
                float factor;
                std::memcpy(&factor, o->value, sizeof factor);
                window.setHostScale(factor);
                status = LV2_OPTIONS_SUCCESS;
            }
        return status;
    }

    // A patch:Set of path, or for none a patch:Get (which asks the plug-in
    // which file it plays), to the plug-in's control port.
    void sendPatch(const char* path)
    {
        if (!offersFiles || write == nullptr)
            return;
        std::vector<uint8_t> buffer(256 + (path != nullptr ? std::strlen(path) : 0));
        lv2_atom_forge_set_buffer(&patch.forge, buffer.data(), buffer.size());
        patch.writePath(path);
        const auto* atom = reinterpret_cast<const LV2_Atom*>(buffer.data());
        write(controller, Lv2Ports::atomControl, static_cast<uint32_t>(sizeof(LV2_Atom) + atom->size),
              patch.eventTransfer, atom);
    }

    int idle()
    {
        window.idle();
        return 0;
    }

    // The host gave the window a size: the largest scale that fits.
    int hostResized(int width, int height)
    {
        PanelWindow::fit(width, height);
        return window.resize(width, height) ? 0 : 1;
    }

  private:
    void sendCabinetFile(const std::string& path) override { sendPatch(path.c_str()); }

    void readAnswer(const LV2_Atom* atom, uint32_t size)
    {
        const LV2_Atom* value = nullptr;
        if (sizeof(LV2_Atom) + atom->size > size)
            return;
        if (patch.read(atom, patch.patchSet, patch.cabinetRefusal, false, &value))
        {
            if (const char* reason = patch.text(value, patch.forge.String, atom->size))
                fileRefused(reason);
        }
        else if (patch.read(atom, patch.patchSet, patch.cabinetFile, false, &value))
            if (const char* path = patch.text(value, patch.forge.Path, atom->size))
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
    Lv2CabinetPatch patch;
    LV2_URID scaleFactorKey = 0;

  public:
    // Last: the panel reads the values above from its first idle on.
    PanelWindow window;
};

Ui* uiOf(LV2UI_Handle handle)
{
    return static_cast<Ui*>(handle);
}
template <auto method> constexpr auto forward = HostCall<&uiOf, method>;

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features)
{
    if (pluginUri == nullptr || std::strcmp(pluginUri, ZRV4_LV2_URI) != 0 || widget == nullptr)
        return nullptr;
    Ui* ui = new (std::nothrow) Ui(write, controller, features);
    if (ui == nullptr)
        return nullptr;
    ui->setOptions(static_cast<const LV2_Options_Option*>(lv2_features_data(features, LV2_OPTIONS__options)));
    // A host that names no parent shows the panel's own top-level window.
    if (!ui->window.open(lv2_features_data(features, LV2_UI__parent), true))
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
    delete uiOf(handle);
}

const void* extensionData(const char* uri)
{
    static const LV2UI_Idle_Interface idle = {forward<&Ui::idle>};
    // Later changes of ui:scaleFactor.
    static const LV2_Options_Interface options = {forward<&Ui::getOptions>, forward<&Ui::setOptions>};
    static const LV2UI_Resize resize = {nullptr, forward<&Ui::hostResized>};
    static const NamedTable interfaces[] = {
        {LV2_UI__idleInterface, &idle}, {LV2_OPTIONS__interface, &options}, {LV2_UI__resize, &resize}};
    return tableNamed(uri, interfaces);
}

const LV2UI_Descriptor descriptor = {
    ZRV4_LV2_UI_URI, instantiate, cleanup, forward<&Ui::portEvent>, extensionData,
};

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
