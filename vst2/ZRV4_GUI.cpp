#include "vst2/ZRV4_GUI.h"

#include "vst2/AudioEffect.h"

ZRV4_GUI::ZRV4_GUI(EditorHost& host, AudioEffect* effect)
    : AEffEditor(effect), owner(effect),
      link(host,
           [this](int width, int height)
           {
               if (owner != nullptr && owner->getAudioMaster() != nullptr)
                   owner->getAudioMaster()(owner->getAeffect(), audioMasterSizeWindow, width, height, nullptr,
                                           0.0f);
           }),
      ampPanel(link)
{
    if (effect != nullptr)
        effect->setEditor(this);
}

bool ZRV4_GUI::getRect(ERect** ppRect)
{
    if (ppRect == nullptr)
        return false;
    rect = ERect{0, 0, static_cast<int16_t>(ampPanel.viewHeight()), static_cast<int16_t>(ampPanel.viewWidth())};
    *ppRect = &rect;
    return true;
}
