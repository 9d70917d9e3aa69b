// zrv4-render run as a user runs it, and the phrase it synthesises.
#include "tools/render/GuitarPhrase.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
struct Result
{
    // The exit code from WEXITSTATUS, or -1 when the process did not exit normally or no pipe
    // could be opened.
    int status;
    std::string output;
};

// Runs the renderer with --quiet and the given arguments pasted in unquoted, so callers wrap each
// path in single quotes themselves; 2>&1 merges stderr into the captured text, which is where the
// tests look for reasons such as "cannot read".
Result render(const std::string& args)
{
    const std::string command = std::string("'") + ZRV4_RENDER + "' --quiet " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[512];
    // fgets returns at most 511 characters per call, so long lines arrive in pieces; appending
    // them all rebuilds the full output.
    while (pipe && fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    const int status = pipe ? pclose(pipe) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// A sound as read from or written to disk, kept as interleaved floats whatever the file's sample
// type.
struct Audio
{
    // format keeps libsndfile's combined container and sample bits, which is why tests compare it
    // whole or after SF_FORMAT_TYPEMASK or SF_FORMAT_SUBMASK.
    int channels = 0, rate = 0, format = 0;
    std::vector<float> samples; // interleaved
    // Samples divided by channels, e.g. 88200 stereo samples give 44100 frames; zero channels
    // yield 0 rather than a division by zero.
    sf_count_t frames() const { return channels ? static_cast<sf_count_t>(samples.size()) / channels : 0; }
};

// Returns false only when the file cannot be opened; the buffer is sized from the header, so a
// short read leaves zeros at the end rather than failing.
bool readAudio(const std::string& path, Audio& audio)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return false;
    audio.channels = info.channels;
    audio.rate = info.samplerate;
    audio.format = info.format;
    // 1.5 s of mono at 48000 Hz gives 72000 floats here.
    audio.samples.resize(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(f, audio.samples.data(), info.frames);
    sf_close(f);
    return true;
}

// Always writes 32-bit float WAV, whatever the path's extension; the ASSERT only returns from this
// function, so the calling test carries on after a failure.
void writeAudio(const std::string& path, const Audio& audio)
{
    SF_INFO info{};
    info.channels = audio.channels;
    info.samplerate = audio.rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_writef_float(f, audio.samples.data(), audio.frames());
    sf_close(f);
}

// A 196 Hz tone at amplitude 0.2 on channel 0, all other channels silent, so stereo tests can see
// whether anything reaches the right side.
Audio sine(int channels, int rate, double seconds)
{
    Audio a;
    a.channels = channels;
    a.rate = rate;
    // Truncated toward zero: 0.05 s at 44100 Hz gives 2205 frames.
    const int frames = static_cast<int>(seconds * rate);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            a.samples.push_back(c == 0 ? static_cast<float>(0.2 * std::sin(2.0 * M_PI * 196.0 * i / rate))
                                       : 0.0f);
    return a;
}

// Largest absolute sample of one channel, stepping through the interleaved buffer by the channel
// count.
double peak(const Audio& a, int channel)
{
    double p = 0.0;
    for (sf_count_t i = 0; i < a.frames(); ++i)
        p = std::max(p, std::fabs(double(a.samples[i * a.channels + channel])));
    return p;
}

// Each test gets a fresh folder under /tmp, removed afterwards, so entries() can prove that a
// refused or interrupted run left nothing behind.
class RenderTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char name[] = "/tmp/zrv4-render-test-XXXXXX";
        // mkdtemp rewrites the X's in place, so name holds the created path afterwards.
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // Everything in the folder, hidden temporary files included.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        // A folder that cannot be opened is reported as empty.
        if (DIR* d = opendir(dir.c_str()))
        {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }
    std::string file(const std::string& name) const { return dir + "/" + name; }

    std::string dir;
};
} // namespace

// Usage mistakes exit with 2 and name the problem; an unknown output extension is only required to
// exit non-zero.
TEST_F(RenderTest, ArgumentErrorsExitNonZeroWithAReason)
{
    Result r = render("");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("no output file"), std::string::npos) << r.output;
    r = render("--bogus '" + file("o.wav") + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("unknown option --bogus"), std::string::npos) << r.output;
    r = render("--format mp3 '" + file("o.wav") + "'");
    EXPECT_EQ(r.status, 2);
    r = render("--set Channel '" + file("o.wav") + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("NAME=VALUE"), std::string::npos) << r.output;
    r = render("--set Channel=abc '" + file("o.wav") + "'");
    EXPECT_EQ(r.status, 2);
    // Three paths are one more than input and output.
    r = render("a.wav b.wav c.wav");
    EXPECT_EQ(r.status, 2);
    r = render("'" + file("o.mp9") + "'");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("extension"), std::string::npos) << r.output;
    // None of the refused runs may have created any file.
    EXPECT_TRUE(entries().empty());

    r = render("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("Usage: zrv4-render"), std::string::npos);
}

// Parameters are named or numbered and take values from 0 to 1; anything outside that, or nan or
// inf, is a usage error.
TEST_F(RenderTest, UnknownNamesAndOutOfRangeValuesAreRefused)
{
    Result r = render("--set 'Gain Leed=0.5' '" + file("o.wav") + "'");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("unknown parameter 'Gain Leed'"), std::string::npos) << r.output;
    // A bare number is taken as a parameter index, and 28 is refused as out of range.
    r = render("--set 28=0.5 '" + file("o.wav") + "'");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("out of range"), std::string::npos) << r.output;
    for (const char* bad : {"'Gain Lead=1.01'", "'Gain Lead=-0.1'", "0=nan", "0=inf"})
    {
        r = render(std::string("--set ") + bad + " '" + file("o.wav") + "'");
        EXPECT_EQ(r.status, 2) << bad << ": " << r.output;
    }
    EXPECT_TRUE(entries().empty());
}

// Failures at run time exit with 1, unlike the usage errors' 2.
TEST_F(RenderTest, UnreadableInputAndUnwritableOutputLeaveNoFile)
{
    Result r = render("'" + file("missing.wav") + "' '" + file("o.wav") + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("cannot read"), std::string::npos) << r.output;

    // Not audio at all.
    FILE* f = std::fopen(file("text.wav").c_str(), "w");
    std::fputs("this is not a sound file\n", f);
    std::fclose(f);
    r = render("'" + file("text.wav") + "' '" + file("o.wav") + "'");
    EXPECT_EQ(r.status, 1);

    // With one path only the output is given, and the synthesised phrase is rendered into it.
    r = render("'" + file("no/such/folder/o.wav") + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("cannot write"), std::string::npos) << r.output;
    // text.wav is a regular file, so nothing can be created beneath it.
    r = render("'" + file("text.wav/o.wav") + "'"); // a file where a folder should be
    EXPECT_EQ(r.status, 1);

    // FLAC cannot hold float samples: refused after the temporary file was
    // made, which must be gone again.
    r = render("--format float '" + file("o.flac") + "'");
    EXPECT_EQ(r.status, 1);
    // Only the earlier text file remains: no o.flac and no temporary file.
    EXPECT_EQ(entries(), std::vector<std::string>{"text.wav"});
}

// 1.5 s at 48000 Hz must come back as 72000 mono frames in 24-bit PCM WAV, as asked by --format.
TEST_F(RenderTest, MonoRoundTripKeepsRateChannelsAndLength)
{
    writeAudio(file("in.wav"), sine(1, 48000, 1.5));
    Result r = render("--format pcm24 '" + file("in.wav") + "' '" + file("out.wav") + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    Audio out;
    ASSERT_TRUE(readAudio(file("out.wav"), out));
    EXPECT_EQ(out.channels, 1);
    EXPECT_EQ(out.rate, 48000);
    EXPECT_EQ(out.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    EXPECT_EQ(out.frames(), 72000);
    EXPECT_GT(peak(out, 0), 1e-5);
    struct stat st;
    ASSERT_EQ(stat(file("out.wav").c_str(), &st), 0);
    // Group read permission shows that the finished file no longer carries the restricted mode of
    // a temporary file.
    EXPECT_NE(st.st_mode & S_IRGRP, 0u) << "the output should not stay private like a temporary file";
    // Exactly in.wav and out.wav.
    EXPECT_EQ(entries().size(), 2u) << "no temporary file left";
}

// A stereo file in the plug-in's default mono mode gets the processed left
// channel on both sides; in stereo mode each side is processed on its own
// (the right input here is silent).
TEST_F(RenderTest, StereoRoundTripInBothPluginModes)
{
    // One second at 44100 Hz: 44100 stereo frames with a silent right channel.
    writeAudio(file("in.wav"), sine(2, 44100, 1.0));
    Result r = render("--format float '" + file("in.wav") + "' '" + file("mono.wav") + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    // The .aiff extension picks the AIFF container while --format float picks the sample type, as
    // the mask checks below confirm.
    r = render("--format float --set 'Plugin Mode=1' '" + file("in.wav") + "' '" + file("stereo.aiff") + "'");
    ASSERT_EQ(r.status, 0) << r.output;

    Audio mono, stereo;
    ASSERT_TRUE(readAudio(file("mono.wav"), mono));
    ASSERT_TRUE(readAudio(file("stereo.aiff"), stereo));
    for (const Audio* a : {&mono, &stereo})
    {
        EXPECT_EQ(a->channels, 2);
        EXPECT_EQ(a->rate, 44100);
        EXPECT_EQ(a->format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
        EXPECT_EQ(a->frames(), 44100);
    }
    EXPECT_EQ(stereo.format & SF_FORMAT_TYPEMASK, SF_FORMAT_AIFF);
    EXPECT_GT(peak(mono, 0), 1e-5);
    // Mono mode copies the processed left side to both channels, so the peaks match exactly.
    EXPECT_EQ(peak(mono, 0), peak(mono, 1));
    EXPECT_GT(peak(stereo, 0), 1e-5);
    // In stereo mode the silent right input must stay below a tenth of the left output.
    EXPECT_LT(peak(stereo, 1), 0.1 * peak(stereo, 0));
}

// A module named .clap is rendered through the CLAP host layer: the same
// settings give the VST module's samples.
TEST_F(RenderTest, ClapModuleRendersAsTheVstModule)
{
    writeAudio(file("in.wav"), sine(2, 44100, 0.5));
    const std::string settings = "--format float --set Channel=1 --set 'Plugin Mode=1' --set Oversampling=0 ";
    Result r = render(settings + "'" + file("in.wav") + "' '" + file("vst.wav") + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    // ZRV4_CLAP_MODULE is a string literal joined to its neighbours at compile time.
    r = render(settings + "--plugin '" ZRV4_CLAP_MODULE "' '" + file("in.wav") + "' '" + file("clap.wav") +
               "'");
    ASSERT_EQ(r.status, 0) << r.output;
    Audio vst, clap;
    ASSERT_TRUE(readAudio(file("vst.wav"), vst));
    ASSERT_TRUE(readAudio(file("clap.wav"), clap));
    EXPECT_GT(peak(vst, 0), 1e-5);
    // Sample-for-sample equality, not merely similar loudness.
    EXPECT_EQ(clap.samples, vst.samples);
}

// zrv4-render says which cabinet played, as the plug-in shows it: two values
// that play the same cabinet render the same samples under the same name,
// the next cabinet differs in both, and the VST 2.4 module (no cabinet) says none.
TEST_F(RenderTest, NamesTheCabinetThatPlayed)
{
    // Each call overwrites cab.wav and reads it back at once, then returns the line starting
    // "cabinet: " without its newline, or an empty string when no such line was printed.
    writeAudio(file("in.wav"), sine(1, 44100, 0.25));
    auto renderCabinet = [&](const std::string& value, Audio& audio)
    {
        const Result r = render("--format float --plugin '" ZRV4_CLAP_MODULE "' --set Cabinet=" + value + " '" +
                                file("in.wav") + "' '" + file("cab.wav") + "'");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(readAudio(file("cab.wav"), audio));
        const size_t at = r.output.find("cabinet: ");
        return at == std::string::npos ? std::string() : r.output.substr(at, r.output.find('\n', at) - at);
    };
    Audio fifth, half, sixth;
    // As asserted below, 0.5 and 0.6 must select the same cabinet and 0.4 a different one.
    const std::string fifthName = renderCabinet("0.4", fifth), halfName = renderCabinet("0.5", half),
                      sixthName = renderCabinet("0.6", sixth);
    EXPECT_EQ(halfName, sixthName);
    EXPECT_EQ(half.samples, sixth.samples);
    EXPECT_NE(fifthName, halfName);
    EXPECT_NE(fifth.samples, half.samples);
    // The name must be more than the bare prefix.
    EXPECT_GT(halfName.size(), std::string("cabinet: ").size());
    const Result vst = render("'" + file("in.wav") + "' '" + file("vst.wav") + "'");
    ASSERT_EQ(vst.status, 0) << vst.output;
    // The default module prints no cabinet line at all.
    EXPECT_EQ(vst.output.find("cabinet:"), std::string::npos) << vst.output;
}

TEST_F(RenderTest, DefaultPhraseIsRenderedAtTheAskedRate)
{
    // No input path, so the phrase is rendered; 44100 Hz is the rate when none is asked.
    Result r = render("--set Channel=1 '" + file("phrase.wav") + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    Audio a;
    ASSERT_TRUE(readAudio(file("phrase.wav"), a));
    EXPECT_EQ(a.channels, 1);
    EXPECT_EQ(a.rate, 44100);
    EXPECT_EQ(a.frames(), static_cast<sf_count_t>(GuitarPhrase::length * 44100));
    double energy = 0.0;
    for (float s : a.samples)
    {
        ASSERT_TRUE(std::isfinite(s));
        energy += double(s) * s;
    }
    EXPECT_GT(std::sqrt(energy / a.samples.size()), 1e-6); // far above the 1e-25 floor

    r = render("--rate 48000 '" + file("phrase48.wav") + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(readAudio(file("phrase48.wav"), a));
    EXPECT_EQ(a.rate, 48000);
    // A rate of 100 is refused as a usage error, not at run time.
    EXPECT_EQ(render("--rate 100 '" + file("bad.wav") + "'").status, 2);
}

// A factory preset by name is the same as setting its values one by one,
// and --set values given with it apply after it.
TEST_F(RenderTest, PresetsAreListedAndRenderTheirSettings)
{
    // Searching with the newline included requires each name to stand complete on its own line.
    Result r = render("--list-presets");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Blues Crunch\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Singing Lead\n"), std::string::npos) << r.output;

    // Blues Crunch: Rhythm, gain 4, mids 7, volume 4.4 (the others at 5, switches off).
    const std::string byHand =
        "--set Channel=0.5 --set 'Gain Rhythm=0.4' --set 'Mids Rhythm=0.7' --set 'Volume Rhythm=0.44' ";
    // The lowercase name must still find the preset, since its samples are compared with the
    // by-hand render.
    ASSERT_EQ(render("--format float --preset 'blues crunch' '" + file("preset.wav") + "'").status, 0);
    ASSERT_EQ(render("--format float " + byHand + "'" + file("hand.wav") + "'").status, 0);
    // A --set given after the preset overrides the preset's value, so this render must differ.
    ASSERT_EQ(
        render("--format float --preset 'Blues Crunch' --set 'Gain Rhythm=0.9' '" + file("more.wav") + "'")
            .status,
        0);
    Audio preset, hand, more;
    ASSERT_TRUE(readAudio(file("preset.wav"), preset));
    ASSERT_TRUE(readAudio(file("hand.wav"), hand));
    ASSERT_TRUE(readAudio(file("more.wav"), more));
    EXPECT_EQ(preset.samples, hand.samples);
    EXPECT_NE(preset.samples, more.samples);

    // An unknown preset exits with 2 and points the user to --list-presets.
    r = render("--preset 'No Such Sound' '" + file("none.wav") + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("--list-presets"), std::string::npos) << r.output;
}

// Ctrl-C or a kill in the middle of a render removes the unfinished file.
// The render goes through an effect that holds its first block until the
// signal comes: the interruption always lands mid-render.
TEST_F(RenderTest, InterruptedRenderLeavesNoFile)
{
    writeAudio(file("in.wav"), sine(1, 44100, 1.0));
    // The holding module creates the marker once it holds its first block; the output gets its own
    // subfolder so the counts see only the render's files, not in.wav or the marker.
    const std::string out = dir + "/out", marker = file("holding");
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    auto entries = [&out]
    {
        int count = 0;
        if (DIR* d = opendir(out.c_str()))
        {
            while (dirent* e = readdir(d))
                count += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
            closedir(d);
        }
        return count;
    };
    // fork and execl, unlike popen, give the pid needed to send the signal.
    const pid_t pid = fork();
    if (pid == 0)
    {
        setenv("FAKE_HOLD_FILE", marker.c_str(), 1);
        const std::string in = file("in.wav"), target = out + "/o.wav";
        execl(ZRV4_RENDER, ZRV4_RENDER, "--quiet", "--plugin", HOLDING_MODULE, in.c_str(), target.c_str(),
              static_cast<char*>(nullptr));
        // Reached only if exec fails; _exit keeps the child from running the test framework's exit
        // handling.
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    bool holding = false;
    // Polls every millisecond, at most 60000 times.
    for (int i = 0; i < 60000 && !holding; ++i) // up to a minute on a loaded machine
    {
        holding = access(marker.c_str(), F_OK) == 0;
        if (!holding)
            usleep(1000);
    }
    // Counted while the render is held, when exactly one file, the unfinished output, should
    // exist.
    const int whileHeld = entries(); // the temporary file
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // Checked only after kill and waitpid, so the child is reaped even when it never held.
    ASSERT_TRUE(holding) << "the render never reached its first block";
    EXPECT_EQ(whileHeld, 1);
    ASSERT_TRUE(WIFEXITED(status));
    // The render must exit normally with 130 rather than die from the signal.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_EQ(entries(), 0) << "an interrupted render left a file behind";
}

// The phrase lasts 7 s, is identical on every call, and peaks at -12 dBFS, a peak of about 0.251,
// within 0.01 dB.
TEST(GuitarPhrase, PeaksAtMinusTwelveDbfsAndIsDeterministic)
{
    const std::vector<float> a = GuitarPhrase::render(44100.0);
    const std::vector<float> b = GuitarPhrase::render(44100.0);
    ASSERT_EQ(a.size(), static_cast<size_t>(7 * 44100));
    EXPECT_EQ(a, b);
    double p = 0.0;
    double early = 0.0, late = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(a[i]));
        p = std::max(p, std::fabs(double(a[i])));
        (i < a.size() / 2 ? early : late) += double(a[i]) * a[i];
    }
    EXPECT_NEAR(20.0 * std::log10(p), -12.0, 0.01);
    // Notes throughout the phrase, not one pluck at the start.
    EXPECT_GT(late, 0.05 * early);
    // A nonsense rate falls back to 44100 rather than allocate wildly.
    EXPECT_EQ(GuitarPhrase::render(0.0).size(), a.size());
}

// --cabinet plays the file as the cabinet (through the CLAP module unless
// another is named): a render that differs from the one without; a bad file
// or the VST 2.4 module is refused with a reason and leaves no output.
TEST_F(RenderTest, CabinetFilePlaysAsTheCabinet)
{
    // The input is at 48000 Hz and the impulse at 44100 Hz; the impulse is 2205 frames decaying by
    // e every 200 samples.
    writeAudio(file("in.wav"), sine(1, 48000, 0.5));
    Audio ir = sine(1, 44100, 0.05);
    for (size_t n = 0; n < ir.samples.size(); ++n)
        ir.samples[n] *= static_cast<float>(std::exp(-static_cast<double>(n) / 200.0));
    writeAudio(file("ir.wav"), ir);
    const std::string in = "'" + file("in.wav") + "' ";
    Result r = render("--format float " + in + "'" + file("plain.wav") + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    r = render("--format float --cabinet '" + file("ir.wav") + "' " + in + "'" + file("cab.wav") + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    // The report names the cabinet file, ending with "ir.wav)".
    EXPECT_NE(r.output.find("ir.wav)\n"), std::string::npos) << r.output;
    Audio plain, cab;
    ASSERT_TRUE(readAudio(file("plain.wav"), plain));
    ASSERT_TRUE(readAudio(file("cab.wav"), cab));
    EXPECT_GT(peak(cab, 0), 1e-3);
    EXPECT_NE(cab.samples, plain.samples);

    // A folder given as the cabinet is refused with "is a folder".
    r = render("--cabinet '" + dir + "' " + in + "'" + file("bad.wav") + "'");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("is a folder"), std::string::npos) << r.output;
    // The module named by ZRV4_MODULE_SO is refused for --cabinet, with a reason naming VST3 or
    // CLAP.
    r = render("--plugin '" ZRV4_MODULE_SO "' --cabinet '" + file("ir.wav") + "' " + in + "'" + file("bad.wav") + "'");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("VST3 or CLAP"), std::string::npos) << r.output;
    const std::vector<std::string> left = entries();
    // Neither refused run left bad.wav behind.
    EXPECT_EQ(std::count(left.begin(), left.end(), std::string("bad.wav")), 0);
}
