// The standalone panel's link to the effect: values are the effect's own;
// edits set them and tell the owner that the sound is no longer a stored
// preset; a right-click on a control goes to the owner (MIDI learn).
#pragma once

#include <functional>
#include <utility>

#include "editor/EditorHost.h"
#include "shell/ZRV4Effect.h"

class EffectEditorHost : public EditorHost
{
  public:
    EffectEditorHost(ZRV4Effect& effect, std::function<void()> onEdit, std::function<void(int32_t)> onContext)
        : effect(effect), onEdit(std::move(onEdit)), onContext(std::move(onContext))
    {
    }
    float getParameter(int32_t index) override { return effect.getParameter(index); }
    void beginEdit(int32_t) override {}
    void performEdit(int32_t index, float value) override
    {
        effect.setParameter(index, value);
        if (index != kPanelView)
            onEdit();
    }
    void endEdit(int32_t) override {}
    void controlContextRequested(int32_t index) override
    {
        if (onContext)
            onContext(index);
    }

  private:
    ZRV4Effect& effect;
    std::function<void()> onEdit;
    std::function<void(int32_t)> onContext;
};
