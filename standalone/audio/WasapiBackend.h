// The standalone's audio on Windows: WASAPI, event-driven, in shared mode by
// default or exclusive mode on request, with the audio thread registered with
// MMCSS as "Pro Audio". One thread serves both devices: on each event of the
// output it takes what the input captured (one chosen channel, or that one
// and the next in stereo) and writes the amplifier's output. A device that
// goes away or changes format stops the thread; poll() then says so and
// opens the device again every two seconds, falling back to the default
// device and to shared mode. MIDI comes through WinMM (WinMidiInput). COM
// stays inside WasapiBackend.cpp.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "standalone/audio/AudioBackend.h"
#include "standalone/audio/Player.h"
#include "standalone/audio/WinMidiInput.h"

class WasapiBackend : public AudioBackend
{
  public:
    struct Options
    {
        // Part of a device's name; empty: the default device.
        std::string outputDevice, inputDevice;
        int inputChannel = 1; // from 1
        unsigned rate = 0;    // 0: the device's
        unsigned buffer = 0;  // frames a period, exclusive mode; 0: the device's
        bool exclusive = false;
        // MIDI through WinMM: part of the input's name; empty: the first one.
        std::string midiInput;
        bool midi = true;
        // The settings given on the command line, which saved ones do not
        // override: "audio_output", "audio_input", ... as in the settings file.
        std::vector<std::string> given;
    };
    struct Device
    {
        std::string name;
        bool output = false;
        bool isDefault = false;
    };

    WasapiBackend(Player& player, Options options);
    ~WasapiBackend() override;

    bool open(std::string& error) override;
    bool start(std::string& error) override;
    void close() override;
    std::string startLine() const override;
    State poll(std::string& message) override;
    Figures figures() const override;
    std::string name() const override;
    std::vector<AudioChoice> choices() const override;
    bool apply(const std::vector<int>& chosen, std::string& message) override;
    std::vector<std::string> settingLines() const override;
    bool readSetting(const std::string& key, const std::string& value) override;

    // The active devices, outputs first.
    static std::vector<Device> devices();

  private:
    struct Stream;
    bool openStream(const Options& wanted, std::string& error);
    void stopStream();

    Player& player;
    Options options;
    std::unique_ptr<Stream> stream;
    WinMidiInput midi;
    bool midiOpened = false;
    bool comReady = false;
    std::string notice;        // why the stream differs from what was asked
    std::string lostReason;    // set while recovering
    unsigned long retryAt = 0; // GetTickCount() of the next attempt
};
