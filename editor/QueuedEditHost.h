// The panel's link for a format whose host takes the panel's edits as events
// of its next process or flush call (CLAP): values come from the core; an
// edit reaches the core at once and waits in the queue, with the value the
// core took, until the format hands it to the host. `edited` tells the
// format of each, so that it can ask the host to collect them. Main thread.
#pragma once

#include <functional>
#include <utility>

#include "editor/CabinetListHost.h"
#include "shell/EditQueue.h"
#include "shell/ZRV4Effect.h"

class QueuedEditHost : public CabinetListHost
{
  public:
    QueuedEditHost(ZRV4Effect& core, std::function<void(PanelEdit::Kind, int32_t index)> edited)
        : CabinetListHost(core), edited(std::move(edited))
    {
    }

    float getParameter(int32_t index) override { return core.getParameter(index); }
    void beginEdit(int32_t index) override { edit(PanelEdit::begin, index, 0.0f); }
    void performEdit(int32_t index, float value) override { edit(PanelEdit::perform, index, value); }
    void endEdit(int32_t index) override { edit(PanelEdit::end, index, 0.0f); }

    // The host's side (the audio or flush call): the oldest edit not yet taken.
    bool pop(PanelEdit& e) { return queue.pop(e); }

  private:
    void edit(PanelEdit::Kind kind, int32_t index, float value)
    {
        if (!ParameterTable::isValid(index))
            return;
        if (kind == PanelEdit::perform)
            core.setParameter(index, value);
        queue.push({kind, index, core.getParameter(index)});
        edited(kind, index);
    }

    std::function<void(PanelEdit::Kind, int32_t)> edited;
    EditQueue queue;
};
