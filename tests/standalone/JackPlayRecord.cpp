// zrv4-jack-check: the test client of the standalone's tests. Two JACK
// clients in one process, a player and a recorder, so that the graph runs
// player -> amplifier -> recorder in one cycle without a feedback loop.
//
//   zrv4-jack-check wait PORT                  waits up to 60 s for PORT to exist
//   zrv4-jack-check connected PORT OTHER       exit 0 when the two are connected
//   zrv4-jack-check figures                    prints the round-trip latency from
//       system:capture_1 through ZRV4 to system:playback_1 and JACK's DSP load
//   zrv4-jack-check pad IN.wav OUT.wav SECONDS  writes SECONDS of silence, then IN
//   zrv4-jack-check play IN.wav TO FROM REF.wav SKIP LATENCY
//       plays IN into port TO and records port FROM in the same cycles;
//       exit 0 when the recording equals REF from frame SKIP on within 1e-6
//       and FROM reports LATENCY frames (the plug-in's delay, which zrv4-render's
//       output holds as well; -1: not checked).
//   zrv4-jack-check record IN.wav TO FROM OUT.wav
//       plays IN into TO and writes what FROM gave in the same cycles to OUT
//   zrv4-jack-check compare TAKE.wav REF.wav SKIP [TOLERANCE]
//       exit 0 when TAKE equals REF from frame SKIP on within TOLERANCE (1e-6)
//   zrv4-jack-check click BUTTON X Y
//       clicks mouse button BUTTON (1 left, 3 right) at X, Y of the X screen
//   zrv4-jack-check quiet FILE.wav
//       exit 0 when every sample of FILE is zero
//   zrv4-jack-check midi [--physical] [--to PORT] EVENT...
//       registers the MIDI output zrv4-check-midi:out (flagged physical, as a
//       MIDI interface's port is, with --physical), connects it to PORT or
//       waits up to 10 s until something connects to it, then sends each
//       EVENT ("B0 50 7F": hex bytes, any content) as one JACK MIDI event,
//       one a cycle
//
// A reference rendered from silence and then the signal (pad) is compared
// from the signal on: a new effect given a preset before its first block
// starts from the settled state of the defaults and needs a fraction of a
// second to settle into the preset's, which the amplifier, running on
// silence until the signal comes, has done.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

bool clickScreen(unsigned button, int x, int y);

namespace
{

std::vector<float> readMono(const char* path, int& rate)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path, SFM_READ, &info);
    std::vector<float> out;
    if (f == nullptr)
        return out;
    std::vector<float> all(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(f, all.data(), info.frames);
    sf_close(f);
    for (sf_count_t i = 0; i < info.frames; ++i)
        out.push_back(all[static_cast<size_t>(i * info.channels)]);
    rate = info.samplerate;
    return out;
}

jack_client_t* openClient(const char* name)
{
    return jack_client_open(name, JackNoStartServer, nullptr);
}

struct Player
{
    jack_port_t* port = nullptr;
    const std::vector<float>* signal = nullptr;
    std::atomic<bool> start{false};
    std::atomic<bool> started{false};
    std::atomic<size_t> silentFrames{0}; // played before the start
    size_t position = 0;

    static int process(jack_nframes_t n, void* self)
    {
        Player& p = *static_cast<Player*>(self);
        auto* out = static_cast<float*>(jack_port_get_buffer(p.port, n));
        std::fill(out, out + n, 0.0f);
        if (!p.start.load())
        {
            p.silentFrames.store(p.silentFrames.load() + n);
            return 0;
        }
        p.started.store(true);
        for (jack_nframes_t i = 0; i < n && p.position < p.signal->size(); ++i)
            out[i] = (*p.signal)[p.position++];
        return 0;
    }
};

struct Recorder
{
    jack_port_t* port = nullptr;
    const Player* player = nullptr;
    std::vector<float> take;
    std::atomic<size_t> recorded{0};

    static int process(jack_nframes_t n, void* self)
    {
        Recorder& r = *static_cast<Recorder*>(self);
        const auto* in = static_cast<const float*>(jack_port_get_buffer(r.port, n));
        // The player ran before us in this cycle: record from its first cycle on.
        if (!r.player->started.load())
            return 0;
        size_t at = r.recorded.load();
        for (jack_nframes_t i = 0; i < n && at < r.take.size(); ++i)
            r.take[at++] = in[i];
        r.recorded.store(at);
        return 0;
    }
};

int waitFor(const char* port)
{
    jack_client_t* c = openClient("zrv4-check-wait");
    if (c == nullptr)
        return 1;
    int status = 1;
    for (int i = 0; i < 1200 && status != 0; ++i) // a minute: a safety limit for a loaded machine
    {
        if (jack_port_by_name(c, port) != nullptr)
            status = 0;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    jack_client_close(c);
    return status;
}

int connected(const char* a, const char* b)
{
    jack_client_t* c = openClient("zrv4-check-connected");
    if (c == nullptr)
        return 1;
    jack_port_t* p = jack_port_by_name(c, a);
    const int status = p != nullptr && jack_port_connected_to(p, b) ? 0 : 1;
    jack_client_close(c);
    return status;
}

int figures()
{
    jack_client_t* c = openClient("zrv4-check-figures");
    if (c == nullptr)
        return 1;
    jack_port_t* capture = jack_port_by_name(c, "system:capture_1");
    jack_port_t* out = jack_port_by_name(c, "ZRV4:out_1");
    jack_port_t* in = jack_port_by_name(c, "ZRV4:in_1");
    jack_port_t* playback = jack_port_by_name(c, "system:playback_1");
    if (capture == nullptr || out == nullptr || in == nullptr || playback == nullptr)
        return 1;
    jack_latency_range_t cap{}, amp{}, ampIn{}, play{};
    jack_port_get_latency_range(capture, JackCaptureLatency, &cap);
    jack_port_get_latency_range(out, JackCaptureLatency, &amp);
    jack_port_get_latency_range(in, JackCaptureLatency, &ampIn);
    jack_port_get_latency_range(playback, JackPlaybackLatency, &play);
    float load = 0.0f;
    for (int i = 0; i < 20; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        load = std::max(load, jack_cpu_load(c));
    }
    const unsigned rate = jack_get_sample_rate(c), period = jack_get_buffer_size(c);
    const unsigned total = cap.max + (amp.max - ampIn.max) + play.max;
    std::printf("%u Hz, %u frames: capture %u + amplifier %u + playback %u = %u frames (%.2f ms); "
                "DSP load up to %.1f %%\n",
                rate, period, cap.max, amp.max - ampIn.max, play.max, total, 1000.0 * total / rate,
                static_cast<double>(load));
    jack_client_close(c);
    return 0;
}

bool writeMono(const char* path, const std::vector<float>& signal, int rate)
{
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path, SFM_WRITE, &info);
    if (f == nullptr)
        return false;
    const bool written = sf_writef_float(f, signal.data(), static_cast<sf_count_t>(signal.size())) ==
                         static_cast<sf_count_t>(signal.size());
    return sf_close(f) == 0 && written;
}

int pad(const char* inPath, const char* outPath, double seconds)
{
    int rate = 0;
    std::vector<float> signal = readMono(inPath, rate);
    if (signal.empty() || !(seconds >= 0.0 && seconds < 60.0))
        return 1;
    signal.insert(signal.begin(), static_cast<size_t>(seconds * rate), 0.0f);
    return writeMono(outPath, signal, rate) ? 0 : 1;
}

// Plays signal into port `to` and records port `from` in the same cycles:
// take holds the recording (signal's length and more), range FROM's latency.
bool playAndRecord(const std::vector<float>& signal, int rate, const char* to, const char* from,
                   std::vector<float>& take, jack_latency_range_t& range)
{
    jack_client_t* pc = openClient("zrv4-check-player");
    jack_client_t* rc = openClient("zrv4-check-recorder");
    if (pc == nullptr || rc == nullptr)
    {
        std::fprintf(stderr, "no JACK server\n");
        return false;
    }
    if (static_cast<int>(jack_get_sample_rate(pc)) != rate)
    {
        std::fprintf(stderr, "the server runs at %u Hz, the files at %d Hz\n", jack_get_sample_rate(pc),
                     rate);
        return false;
    }
    Player player;
    player.signal = &signal;
    player.port = jack_port_register(pc, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    Recorder recorder;
    recorder.player = &player;
    recorder.take.assign(signal.size() + 8192, 0.0f);
    recorder.port = jack_port_register(rc, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(pc, Player::process, &player);
    jack_set_process_callback(rc, Recorder::process, &recorder);
    if (jack_activate(pc) != 0 || jack_activate(rc) != 0 ||
        jack_connect(pc, jack_port_name(player.port), to) != 0 ||
        jack_connect(rc, from, jack_port_name(recorder.port)) != 0)
    {
        std::fprintf(stderr, "cannot connect to %s and %s\n", to, from);
        return false;
    }
    // The amplifier runs on 1.5 s of silence before the first sample (it
    // settles into its settings within half a second): counted in frames the
    // server ran, however slowly a loaded machine runs its cycles. The
    // deadlines here are only safety limits against a stuck server.
    const auto settleDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (player.silentFrames.load() < static_cast<size_t>(rate) * 3 / 2 &&
           std::chrono::steady_clock::now() < settleDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    player.start.store(true);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(static_cast<long>(signal.size() / rate) + 120);
    while (recorder.recorded.load() < recorder.take.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    jack_port_get_latency_range(jack_port_by_name(rc, from), JackCaptureLatency, &range);
    jack_client_close(pc);
    jack_client_close(rc);
    if (recorder.recorded.load() < recorder.take.size())
    {
        std::fprintf(stderr, "the recording stopped after %zu frames\n", recorder.recorded.load());
        return false;
    }
    take = std::move(recorder.take);
    return true;
}

// The recorder ran in the same cycles as the player, after the amplifier:
// the recording is the amplifier's output sample for sample, which includes
// its own delay, as zrv4-render's output does.
bool matches(const std::vector<float>& take, const std::vector<float>& reference, double tolerance = 1e-6)
{
    double worst = 0.0, peak = 0.0;
    for (size_t i = 0; i < reference.size() && i < take.size(); ++i)
    {
        worst = std::max(worst, std::fabs(static_cast<double>(take[i]) - reference[i]));
        peak = std::max(peak, std::fabs(static_cast<double>(reference[i])));
    }
    std::printf("peak %.4f; largest difference %.3g\n", peak, worst);
    return worst <= tolerance && peak > 0.01 && take.size() >= reference.size();
}

// Reads a file and the reference it is compared with, less the reference's
// first `skip` frames; false when they differ in length or rate.
bool readPair(const char* path, const char* refPath, size_t skip, std::vector<float>& samples,
              std::vector<float>& reference, int& rate)
{
    int refRate = 0;
    samples = readMono(path, rate);
    reference = readMono(refPath, refRate);
    if (skip <= reference.size())
        reference.erase(reference.begin(), reference.begin() + static_cast<long>(skip));
    if (samples.empty() || reference.size() != samples.size() || rate != refRate)
    {
        std::fprintf(stderr, "cannot read %s and %s as files of the same length and rate\n", path, refPath);
        return false;
    }
    return true;
}

int play(const char* inPath, const char* to, const char* from, const char* refPath, size_t skip,
         int expectedLatency)
{
    int rate = 0;
    std::vector<float> signal, reference;
    if (!readPair(inPath, refPath, skip, signal, reference, rate))
        return 1;
    std::vector<float> take;
    jack_latency_range_t range{};
    if (!playAndRecord(signal, rate, to, from, take, range))
        return 1;
    std::printf("reported latency %u..%u frames; ", range.min, range.max);
    const bool same = matches(take, reference);
    if (expectedLatency >= 0 &&
        (range.min != static_cast<unsigned>(expectedLatency) || range.max != range.min))
    {
        std::printf("the amplifier reports %u..%u frames of latency, not %d\n", range.min, range.max,
                    expectedLatency);
        return 1;
    }
    return same ? 0 : 1;
}

int record(const char* inPath, const char* to, const char* from, const char* outPath)
{
    int rate = 0;
    const std::vector<float> signal = readMono(inPath, rate);
    std::vector<float> take;
    jack_latency_range_t range{};
    if (signal.empty() || !playAndRecord(signal, rate, to, from, take, range))
        return 1;
    take.resize(signal.size());
    return writeMono(outPath, take, rate) ? 0 : 1;
}

int compare(const char* takePath, const char* refPath, size_t skip, double tolerance)
{
    int rate = 0;
    std::vector<float> take, reference;
    if (!readPair(takePath, refPath, skip, take, reference, rate))
        return 1;
    return matches(take, reference, tolerance) ? 0 : 1;
}

int quiet(const char* path)
{
    int rate = 0;
    const std::vector<float> take = readMono(path, rate);
    const auto loud = std::find_if(take.begin(), take.end(), [](float s) { return s != 0.0f; });
    if (take.empty() || loud != take.end())
    {
        std::printf("sound at frame %ld of %zu\n", static_cast<long>(loud - take.begin()), take.size());
        return 1;
    }
    return 0;
}

struct MidiSender
{
    jack_port_t* port = nullptr;
    std::vector<std::vector<unsigned char>> events;
    std::atomic<size_t> sent{0};
    std::atomic<int> cyclesAfter{0};
    std::atomic<bool> go{false};

    static int process(jack_nframes_t n, void* self)
    {
        MidiSender& s = *static_cast<MidiSender*>(self);
        void* buffer = jack_port_get_buffer(s.port, n);
        jack_midi_clear_buffer(buffer);
        if (!s.go.load())
            return 0;
        const size_t i = s.sent.load();
        if (i < s.events.size())
        {
            jack_midi_event_write(buffer, 0, s.events[i].data(), s.events[i].size());
            s.sent.store(i + 1);
        }
        else
            s.cyclesAfter.fetch_add(1);
        return 0;
    }
};

int sendMidi(int argc, char** argv)
{
    bool physical = false;
    const char* to = nullptr;
    MidiSender sender;
    for (int i = 0; i < argc; ++i)
    {
        if (std::string(argv[i]) == "--physical")
        {
            physical = true;
            continue;
        }
        if (std::string(argv[i]) == "--to" && i + 1 < argc)
        {
            to = argv[++i];
            continue;
        }
        std::vector<unsigned char> bytes;
        for (const char* p = argv[i]; *p != '\0';)
        {
            char* end = nullptr;
            const unsigned long b = std::strtoul(p, &end, 16);
            if (end == p || b > 255)
                return 2;
            bytes.push_back(static_cast<unsigned char>(b));
            p = end;
            while (*p == ' ')
                ++p;
        }
        if (!bytes.empty())
            sender.events.push_back(bytes);
    }
    jack_client_t* c = openClient("zrv4-check-midi");
    if (c == nullptr)
        return 1;
    const unsigned long flags = JackPortIsOutput | (physical ? JackPortIsPhysical | JackPortIsTerminal : 0);
    sender.port = jack_port_register(c, "out", JACK_DEFAULT_MIDI_TYPE, flags, 0);
    jack_set_process_callback(c, MidiSender::process, &sender);
    if (sender.port == nullptr || jack_activate(c) != 0 ||
        (to != nullptr && jack_connect(c, jack_port_name(sender.port), to) != 0))
        return 1;
    // The waits are a minute long: safety limits for a loaded machine.
    for (int i = 0; i < 1200 && jack_port_connected(sender.port) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (jack_port_connected(sender.port) == 0)
    {
        std::fprintf(stderr, "nothing connected to zrv4-check-midi:out\n");
        jack_client_close(c);
        return 1;
    }
    sender.go.store(true);
    // Every event sent, and two cycles more: the receiver had them all.
    for (int i = 0; i < 2400 && sender.cyclesAfter.load() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const bool done = sender.cyclesAfter.load() >= 2;
    jack_client_close(c);
    return done ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "wait" && argc == 3)
        return waitFor(argv[2]);
    if (command == "connected" && argc == 4)
        return connected(argv[2], argv[3]);
    if (command == "figures" && argc == 2)
        return figures();
    if (command == "pad" && argc == 5)
        return pad(argv[2], argv[3], std::atof(argv[4]));
    if (command == "record" && argc == 6)
        return record(argv[2], argv[3], argv[4], argv[5]);
    if (command == "compare" && (argc == 5 || argc == 6))
        return compare(argv[2], argv[3], std::strtoul(argv[4], nullptr, 10),
                       argc == 6 ? std::atof(argv[5]) : 1e-6);
    if (command == "click" && argc == 5)
        return clickScreen(static_cast<unsigned>(std::atoi(argv[2])), std::atoi(argv[3]), std::atoi(argv[4]))
                   ? 0
                   : 1;
    if (command == "quiet" && argc == 3)
        return quiet(argv[2]);
    if (command == "midi" && argc >= 3)
        return sendMidi(argc - 2, argv + 2);
    if (command == "play" && argc == 8)
        return play(argv[2], argv[3], argv[4], argv[5], std::strtoul(argv[6], nullptr, 10),
                    std::atoi(argv[7]));
    std::fprintf(stderr, "usage: see the comment at the top of JackPlayRecord.cpp\n");
    return 2;
}
