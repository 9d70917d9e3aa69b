// The panel link of a front end whose effect runs elsewhere and reports to
// it (the LV2 UI, fed by its host with the plug-in's ports and messages).
// The panel reads what the effect last reported: each parameter's value
// (the defaults until then), the gate's lamp, and the meters' peaks since
// its last look, which it lets fall and holds.
//
// The effect reads the player's impulse responses itself and answers later
// (the LV2 plug-in loads a file on the host's worker). The cabinet selector offers Off, the cabinets,
// the response in use, then the user cabinet folder's files. A chosen file is
// sent to the effect and selected (one gesture on Cabinet) only when the
// effect answers that it plays it; an answer naming another file means the
// file was refused: the selector goes on showing what plays, the arrows step
// on past it to the next file and pass over it until the file changes. The
// effect's reason for a refusal is shown on the panel.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "editor/EditorHost.h"
#include "files/UserCabinetFolder.h"
#include "shell/MeterClock.h"

class RemoteEffectHost : public EditorHost
{
  public:
    explicit RemoteEffectHost(std::string folder = UserCabinetFolder::path());

    // What the effect reports: a parameter's value (an invalid index is
    // passed over), the gate's state, and peaks, which add up until the
    // panel reads the meters.
    void valueReported(int32_t index, float value)
    {
        if (ParameterTable::isValid(index))
            values[index] = value;
    }
    void gateReported(bool isClosed) { closed = isClosed; }
    void peaksReported(const MeterPeaks& p) { peaks = peaks.with(p); }

    float getParameter(int32_t index) override
    {
        return ParameterTable::isValid(index) ? values[index] : 0.0f;
    }
    bool gateClosed() override { return closed; }
    bool hasMeters() override { return true; }
    ShownMeters meters() override;

    std::vector<std::string> cabinetNames() override;
    int currentCabinet() override;
    void chooseCabinet(int entry) override;
    // A file is answered later: -1 until then, as nothing changed yet.
    int stepCabinet(int step) override;

    // The effect's answer: the file it plays now (empty for none).
    void fileInUse(const std::string& path);
    // Why the effect refused a file, told before its answer.
    void fileRefused(const std::string& reason) { notice = reason; }
    std::string takeCabinetNotice() override { return std::exchange(notice, {}); }

  protected:
    // Asks the effect to read and play a file; it answers through fileInUse.
    virtual void sendCabinetFile(const std::string& path) = 0;
    // False: the front end cannot send files, and the selector offers the
    // Cabinet parameter's own choices.
    bool offersFiles = true;

  private:
    struct Sent
    {
        std::string path;
        int choice;
        int step;   // the arrow's direction, or 0 for a file chosen directly
        int origin; // the entry in use when the arrow was clicked
    };

    std::vector<UserCabinetFolder::Entry> entries() const;
    std::string loadedName() const;
    // Chooses the first entry, `step` on from `at` and then on in the step's
    // direction, that is not a file seen refused; stops back at `origin`.
    int stepFrom(const std::vector<UserCabinetFolder::Entry>& list, int origin, int at, int step);

    float values[kNumParameters];
    bool closed = false;
    MeterPeaks peaks;
    MeterClock meterClock;

    std::string folder;
    std::string playing;   // the file the effect last said it plays
    std::deque<Sent> sent; // files not yet answered, oldest first
    // Files refused, with their size and time of change then: one changed
    // since is offered again.
    std::map<std::string, std::pair<long long, long long>> refused;
    std::string notice;
};
