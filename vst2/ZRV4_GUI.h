// The VST 2.4 editor: the amplifier panel behind the host's effEdit* requests.
// It registers itself with the effect, which owns it; the rectangle, opening,
// closing, idling and the knob mode go to the panel. The rectangle is the
// panel's size at its scale; when the open panel changes it (the player's
// choice), the host is asked to size its window (audioMasterSizeWindow).
#pragma once

#include "editor/AmpPanel.h"
#include "vst2/AEffEditor.h"

class ZRV4_GUI : public AEffEditor
{
  public:
    // effect, if not null, is the VST effect that owns the editor; the
    // editor registers itself with it.
    ZRV4_GUI(EditorHost& host, AudioEffect* effect);

    bool getRect(ERect** rect) override;
    bool open(void* ptr) override { return ampPanel.open(ptr); }
    void close() override { ampPanel.close(); }
    bool isOpen() override { return ampPanel.isOpen(); }
    void idle() override { ampPanel.idle(); }
    bool setKnobMode(VstInt32 mode) override { return ampPanel.setKnobMode(mode); }

    AmpPanel& panel() { return ampPanel; }

  private:
    ERect rect{0, 0, AmpPanel::height, AmpPanel::width};
    AudioEffect* owner;
    SizedEditorHost link;
    AmpPanel ampPanel;
};
