/*
 * Registers itself as the effect's editor when given one, and gives the host its rectangle.
 */
#include "shell/ZRV4_GUI.h"

#include "vst/AudioEffect.h"

ZRV4_GUI::ZRV4_GUI(EditorHost& host, AudioEffect* effect) : AEffEditor(effect), ampPanel(host)
{
    if (effect != nullptr)
        effect->setEditor(this);
}

bool ZRV4_GUI::getRect(ERect** ppRect)
{
    if (ppRect == nullptr)
        return false;
    *ppRect = &rect;
    return true;
}
