// The LV2 UI: lv2ui_descriptor and the amplifier panel embedded in the host's
// window (ui:parent), driven by the host's idle calls. Port events reach the
// panel through its host link, which it reads when it idles; edits go back
// through the host's write function. Its scale comes from the option
// ui:scaleFactor (at instantiation or later through the options interface)
// unless the player chose one; the host hears of each size by ui:resize, and
// a size the host gives the window picks the largest scale that fits.
#include <cstring>
#include <new>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2_util.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "editor/AmpPanel.h"
#include "lv2/Lv2EditorHost.h"
#include "lv2/Lv2Uris.h"

namespace
{

struct Ui
{
    Lv2EditorHost host;
    const LV2UI_Resize* resize;
    SizedEditorHost link;
    AmpPanel panel;
    LV2_URID scaleFactorKey = 0;
    LV2_URID floatType = 0;

    Ui(LV2UI_Write_Function write, LV2UI_Controller controller, const LV2UI_Touch* touch,
       const LV2UI_Resize* resize, LV2_URID_Map* map)
        : host(write, controller, touch, map), resize(resize), link(host, [this](int, int) { tellSize(); }),
          panel(link)
    {
    }

    void tellSize()
    {
        if (resize != nullptr && resize->ui_resize != nullptr)
            resize->ui_resize(resize->handle, panel.viewWidth(), panel.viewHeight());
    }

    // Applies ui:scaleFactor among options (an array ended by a null key and
    // value); true when one was there.
    bool applyOptions(const LV2_Options_Option* options)
    {
        if (options == nullptr || scaleFactorKey == 0)
            return false;
        bool found = false;
        for (const LV2_Options_Option* o = options; o->key != 0 || o->value != nullptr; ++o)
            if (o->key == scaleFactorKey && o->type == floatType && o->size == sizeof(float) && o->value != nullptr)
            {
                float factor;
                std::memcpy(&factor, o->value, sizeof factor);
                if (panel.setHostScale(factor) && panel.isOpen())
                    tellSize();
                found = true;
            }
        return found;
    }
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
    const auto* options = static_cast<const LV2_Options_Option*>(lv2_features_data(features, LV2_OPTIONS__options));

    Ui* ui = new (std::nothrow) Ui(write, controller, touch, resize, map);
    if (ui == nullptr)
        return nullptr;
    if (map != nullptr && map->map != nullptr)
    {
        ui->scaleFactorKey = map->map(map->handle, LV2_UI__scaleFactor);
        ui->floatType = map->map(map->handle, LV2_ATOM__Float);
    }
    ui->applyOptions(options);
    if (!ui->panel.open(parent))
    {
        delete ui;
        return nullptr;
    }
    *widget = static_cast<LV2UI_Widget>(ui->panel.platformWindow());
    ui->host.askForCabinetFile();
    ui->tellSize();
    return ui;
}

void cleanup(LV2UI_Handle handle)
{
    delete static_cast<Ui*>(handle);
}

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    static_cast<Ui*>(handle)->host.portEvent(port, size, format, buffer);
}

int idle(LV2UI_Handle handle)
{
    static_cast<Ui*>(handle)->panel.idle();
    return 0;
}

const LV2UI_Idle_Interface idleInterface = {idle};

// Later changes of ui:scaleFactor; the UI reports no options of its own.
const LV2_Options_Interface optionsInterface = {
    [](LV2_Handle, LV2_Options_Option*) -> uint32_t { return LV2_OPTIONS_ERR_UNKNOWN; },
    [](LV2_Handle handle, const LV2_Options_Option* options) -> uint32_t
    { return static_cast<Ui*>(handle)->applyOptions(options) ? LV2_OPTIONS_SUCCESS : LV2_OPTIONS_ERR_UNKNOWN; },
};

// The host gave the window a size: the largest scale that fits.
const LV2UI_Resize resizeInterface = {
    nullptr,
    [](LV2UI_Feature_Handle handle, int width, int height)
    {
        Ui* ui = static_cast<Ui*>(handle);
        return ui->panel.setScale(AmpPanel::scaleToFit(width, height)) ? 0 : 1;
    },
};

const void* extensionData(const char* uri)
{
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    if (std::strcmp(uri, LV2_OPTIONS__interface) == 0)
        return &optionsInterface;
    if (std::strcmp(uri, LV2_UI__resize) == 0)
        return &resizeInterface;
    return nullptr;
}

const LV2UI_Descriptor descriptor = {
    ZRV4_LV2_UI_URI, instantiate, cleanup, portEvent, extensionData,
};

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
