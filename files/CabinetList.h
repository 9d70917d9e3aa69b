// The Cabinet list of the front ends that load the player's impulse
// responses (the panel of the VST3 and CLAP plug-ins, the standalone): Off,
// the built-in cabinets, the response in use by its name (unless it is one
// of the files, or "User IR" when none is loaded), then every audio file in
// the user cabinet folder, sorted by name. Choosing a file reads it here (on
// the caller's thread, never the audio thread), gives it to the effect and
// selects the last Cabinet choice; a file that is refused changes nothing.
// Stepping through the list passes over refused files.
#pragma once

#include <string>
#include <vector>

#include "files/UserCabinetFolder.h"

class ZRV4Effect;

class CabinetList
{
  public:
    // UserCabinetFolder::path().
    static std::string userFolder();

    CabinetList(ZRV4Effect& effect, std::string folder = userFolder());

    // Reads the folder again.
    std::vector<std::string> names();
    // The entry of a Cabinet choice (the one the front end shows), in the
    // list names() gave last: panels ask at every idle, and the folder is
    // not read for that.
    int current(int choice);
    // Chooses an entry: the Cabinet choice to select (0 Off .. the user's
    // response), or -1 with the reason in `message` for a file refused or an
    // entry out of range. `message` may also tell of a cut on success; a
    // file chosen is named in `file`.
    int choose(int entry, std::string& message, std::string* file = nullptr);
    // Chooses the entry `step` entries on from `from`, wrapping, or, when
    // that is a file refused, the next one on in the step's direction that
    // is taken: its entry, with choose()'s answer in `choice`; -1 when none
    // is (back at `from`; nothing changed). `message` holds one line for
    // each file passed over, then any note of the one chosen.
    int step(int from, int step, int& choice, std::string& message, std::string* file = nullptr);

  private:
    std::string loadedName() const;

    ZRV4Effect& effect;
    std::string folder;
    // The folder's files as names() read them last.
    std::vector<UserCabinetFolder::File> files;
    bool read = false;
};
