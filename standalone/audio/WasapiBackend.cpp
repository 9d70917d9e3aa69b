#include "standalone/audio/WasapiBackend.h"

// windows.h first, then initguid.h so that the property keys used here are
// defined in this file.
#include <windows.h>

#include <initguid.h>

#include <audioclient.h>
#include <avrt.h>
#include <functiondiscoverykeys_devpkey.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "files/WideText.h"

namespace
{

constexpr REFERENCE_TIME hundredNsPerSecond = 10000000;
// The amplifier runs in pieces of at most this many frames.
constexpr uint32_t maxChunk = 1024;
// A device that sends no event for this long has stopped.
constexpr DWORD stallMs = 2000;
constexpr DWORD retryMs = 2000;

template <typename T> void release(T*& p)
{
    if (p != nullptr)
        p->Release();
    p = nullptr;
}

std::string hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(hr));
    return text;
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

std::string friendlyName(IMMDevice* device)
{
    std::string name = "(unnamed device)";
    IPropertyStore* store = nullptr;
    if (SUCCEEDED(device->OpenPropertyStore(STGM_READ, &store)))
    {
        PROPVARIANT value;
        PropVariantInit(&value);
        if (SUCCEEDED(store->GetValue(PKEY_Device_FriendlyName, &value)) && value.vt == VT_LPWSTR)
            name = WideText::narrow(value.pwszVal);
        PropVariantClear(&value);
        store->Release();
    }
    return name;
}

// A sample format the converters below read and write.
struct SampleFormat
{
    unsigned channels = 0;
    unsigned bytes = 0; // per sample
    unsigned validBits = 0;
    bool isFloat = false;
};

bool describe(const WAVEFORMATEX* f, SampleFormat& s)
{
    s.channels = f->nChannels;
    s.bytes = f->wBitsPerSample / 8u;
    s.validBits = f->wBitsPerSample;
    GUID sub{};
    if (f->wFormatTag == WAVE_FORMAT_EXTENSIBLE && f->cbSize >= 22)
    {
        const auto* x = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(f);
        sub = x->SubFormat;
        if (x->Samples.wValidBitsPerSample != 0)
            s.validBits = x->Samples.wValidBitsPerSample;
        s.isFloat = IsEqualGUID(sub, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT) != 0;
        if (!s.isFloat && !IsEqualGUID(sub, KSDATAFORMAT_SUBTYPE_PCM))
            return false;
    }
    else if (f->wFormatTag == WAVE_FORMAT_IEEE_FLOAT)
        s.isFloat = true;
    else if (f->wFormatTag != WAVE_FORMAT_PCM)
        return false;
    if (s.isFloat)
        return s.bytes == 4;
    return s.bytes == 2 || s.bytes == 3 || s.bytes == 4;
}

float readSample(const BYTE* p, const SampleFormat& f)
{
    if (f.isFloat)
    {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    int32_t v = 0;
    if (f.bytes == 2)
        v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 24);
    else if (f.bytes == 3)
        v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                 static_cast<uint32_t>(p[2]) << 24);
    else
        std::memcpy(&v, p, 4);
    return static_cast<float>(static_cast<double>(v) * (1.0 / 2147483648.0));
}

void writeSample(BYTE* p, const SampleFormat& f, float x)
{
    if (f.isFloat)
    {
        std::memcpy(p, &x, 4);
        return;
    }
    const double clamped = std::max(-1.0, std::min(1.0, static_cast<double>(x)));
    const auto v =
        static_cast<int32_t>(std::max(-2147483648.0, std::min(2147483647.0, clamped * 2147483648.0)));
    const auto u = static_cast<uint32_t>(v);
    if (f.bytes == 2)
    {
        p[0] = static_cast<BYTE>(u >> 16);
        p[1] = static_cast<BYTE>(u >> 24);
    }
    else if (f.bytes == 3)
    {
        p[0] = static_cast<BYTE>(u >> 8);
        p[1] = static_cast<BYTE>(u >> 16);
        p[2] = static_cast<BYTE>(u >> 24);
    }
    else
        std::memcpy(p, &u, 4);
}

// An exclusive-mode format at `rate` with the device's channel count: float,
// then 32-, 24- and 16-bit integers, the first the device takes.
bool exclusiveFormat(IAudioClient* client, unsigned channels, unsigned rate, WAVEFORMATEXTENSIBLE& chosen)
{
    struct Candidate
    {
        WORD bits, valid;
        bool isFloat;
    };
    const Candidate candidates[] = {
        {32, 32, true}, {32, 32, false}, {32, 24, false}, {24, 24, false}, {16, 16, false}};
    for (const Candidate& c : candidates)
    {
        WAVEFORMATEXTENSIBLE f{};
        f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        f.Format.nChannels = static_cast<WORD>(channels);
        f.Format.nSamplesPerSec = rate;
        f.Format.wBitsPerSample = c.bits;
        f.Format.nBlockAlign = static_cast<WORD>(channels * c.bits / 8);
        f.Format.nAvgBytesPerSec = rate * f.Format.nBlockAlign;
        f.Format.cbSize = 22;
        f.Samples.wValidBitsPerSample = c.valid;
        f.dwChannelMask = channels == 1   ? SPEAKER_FRONT_CENTER
                          : channels == 2 ? (SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT)
                                          : 0;
        f.SubFormat = c.isFloat ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
        if (client->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &f.Format, nullptr) == S_OK)
        {
            chosen = f;
            return true;
        }
    }
    return false;
}

} // namespace

// One open pair of devices and the thread that serves them.
struct WasapiBackend::Stream
{
    Player& player;
    IMMDevice* outDevice = nullptr;
    IMMDevice* inDevice = nullptr;
    IAudioClient* out = nullptr;
    IAudioClient* in = nullptr;
    IAudioRenderClient* render = nullptr;
    IAudioCaptureClient* capture = nullptr;
    HANDLE event = nullptr;
    SampleFormat outFormat, inFormat;
    std::string outName, inName;
    bool exclusive = false;
    unsigned rate = 0;
    UINT32 bufferFrames = 0; // the output's buffer
    UINT32 period = 0;       // frames an event asks for
    UINT32 sharedPeriod = 0; // a shared-mode period asked for (IAudioClient3)
    double deviceLatencyMs = 0.0;
    unsigned inputChannel = 0; // from 0
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<HRESULT> failure{S_OK};
    // Real dropouts: the input device lost data (its discontinuity flag), or
    // the output had to play silence for want of input.
    std::atomic<unsigned> xruns{0};
    // Times the input ran ahead of the output and its oldest frames were
    // dropped to hold the latency: the two devices' clocks drifting apart,
    // not a dropout of ours (Wine's null device captures far faster than it
    // plays, and would count it on every packet).
    std::atomic<unsigned> inputAhead{0};
    std::atomic<float> load{0.0f};

    // Audio thread: captured frames waiting to be played (channel pairs).
    std::vector<float> ring;
    size_t ringRead = 0, ringFill = 0;
    bool primed = false;
    float in0[maxChunk], in1[maxChunk], out0[maxChunk], out1[maxChunk];

    explicit Stream(Player& player) : player(player) {}

    // Opening, in the order openStream takes: the devices, their clients,
    // the exclusive or the shared stream, then the buffers.
    bool findDevices(const Options& wanted, std::string& error);
    HRESULT activate();
    HRESULT initExclusive(const Options& wanted, const WAVEFORMATEX& outMix, const WAVEFORMATEX& inMix,
                          std::string& notice);
    HRESULT initShared(const Options& wanted, WAVEFORMATEX* outMix, WAVEFORMATEX* inMix, std::string& notice);
    HRESULT initSharedPeriod(unsigned frames, WAVEFORMATEX* outMix);
    bool takeBuffers(const Options& wanted, std::string& error, std::string& notice);
    ~Stream()
    {
        stop();
        release(render);
        release(capture);
        release(out);
        release(in);
        release(outDevice);
        release(inDevice);
        if (event != nullptr)
            CloseHandle(event);
    }

    void stop()
    {
        running.store(false);
        if (thread.joinable())
        {
            SetEvent(event);
            thread.join();
        }
        if (out != nullptr)
            out->Stop();
        if (in != nullptr)
            in->Stop();
    }

    // Takes what the input has captured into the ring; the first failure.
    HRESULT drainInput()
    {
        UINT32 packet = 0;
        HRESULT hr;
        while (SUCCEEDED(hr = capture->GetNextPacketSize(&packet)) && packet > 0)
        {
            BYTE* data = nullptr;
            UINT32 frames = 0;
            DWORD flags = 0;
            if (FAILED(hr = capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr)))
                return hr;
            if (flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY)
                xruns.fetch_add(1, std::memory_order_relaxed);
            const size_t capacity = ring.size() / 2;
            const unsigned stride = inFormat.bytes * inFormat.channels;
            const unsigned second = inputChannel + 1 < inFormat.channels ? inputChannel + 1 : inputChannel;
            bool overflowed = false;
            for (UINT32 i = 0; i < frames; ++i)
            {
                float a = 0.0f, b = 0.0f;
                if (!(flags & AUDCLNT_BUFFERFLAGS_SILENT))
                {
                    a = readSample(data + i * stride + inputChannel * inFormat.bytes, inFormat);
                    b = readSample(data + i * stride + second * inFormat.bytes, inFormat);
                }
                if (ringFill == capacity) // the output fell behind: the oldest frame goes
                {
                    ringRead = (ringRead + 1) % capacity;
                    --ringFill;
                    overflowed = true;
                }
                const size_t at = (ringRead + ringFill) % capacity;
                ring[2 * at] = a;
                ring[2 * at + 1] = b;
                ++ringFill;
            }
            if (overflowed)
                inputAhead.fetch_add(1, std::memory_order_relaxed);
            if (FAILED(hr = capture->ReleaseBuffer(frames)))
                return hr;
        }
        return hr;
    }

    // Fills `frames` of the output buffer with the amplifier's output. The
    // input is read once the ring holds a cushion of two periods, so that
    // the two devices' events may come in any order; an input that falls
    // short gives silence until the cushion is there again (an xrun), never
    // a gap inside the sound.
    void play(BYTE* data, UINT32 frames)
    {
        const size_t capacity = ring.size() / 2;
        if (!primed && ringFill >= frames + 2 * static_cast<size_t>(period))
            primed = true;
        else if (primed && ringFill < frames)
        {
            primed = false;
            xruns.fetch_add(1, std::memory_order_relaxed);
        }
        const unsigned stride = outFormat.bytes * outFormat.channels;
        for (UINT32 done = 0; done < frames;)
        {
            const uint32_t n = std::min<uint32_t>(maxChunk, frames - done);
            for (uint32_t i = 0; i < n; ++i)
            {
                if (primed)
                {
                    in0[i] = ring[2 * ringRead];
                    in1[i] = ring[2 * ringRead + 1];
                    ringRead = (ringRead + 1) % capacity;
                    --ringFill;
                }
                else
                    in0[i] = in1[i] = 0.0f;
            }
            player.process(in0, in1, out0, out1, n);
            for (uint32_t i = 0; i < n; ++i)
                for (unsigned c = 0; c < outFormat.channels; ++c)
                    writeSample(data + (done + i) * stride + c * outFormat.bytes, outFormat,
                                c == 0   ? out0[i]
                                : c == 1 ? out1[i]
                                         : 0.0f);
            done += n;
        }
    }

    void serve()
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        DWORD task = 0;
        HANDLE mmcss = AvSetMmThreadCharacteristicsW(L"Pro Audio", &task);
        LARGE_INTEGER frequency, begin, end;
        QueryPerformanceFrequency(&frequency);
        double spentSeconds = 0.0;
        unsigned framesServed = 0;
        while (running.load(std::memory_order_acquire))
        {
            if (WaitForSingleObject(event, stallMs) != WAIT_OBJECT_0)
            {
                failure.store(AUDCLNT_E_DEVICE_INVALIDATED);
                break;
            }
            if (!running.load(std::memory_order_acquire))
                break;
            QueryPerformanceCounter(&begin);
            HRESULT hr = drainInput();
            UINT32 padding = 0;
            if (SUCCEEDED(hr) && !exclusive)
                hr = out->GetCurrentPadding(&padding);
            const UINT32 frames = exclusive ? bufferFrames : bufferFrames - std::min(padding, bufferFrames);
            BYTE* data = nullptr;
            if (SUCCEEDED(hr) && frames > 0 && SUCCEEDED(hr = render->GetBuffer(frames, &data)))
            {
                play(data, frames);
                hr = render->ReleaseBuffer(frames, 0);
            }
            if (FAILED(hr))
            {
                failure.store(hr);
                break;
            }
            QueryPerformanceCounter(&end);
            // The share of the audio's own time spent here, over half a
            // second of frames: single events of a few frames would say
            // little but the calls' fixed cost.
            spentSeconds +=
                static_cast<double>(end.QuadPart - begin.QuadPart) / static_cast<double>(frequency.QuadPart);
            framesServed += frames;
            if (framesServed >= rate / 2)
            {
                load.store(static_cast<float>(100.0 * spentSeconds * rate / framesServed),
                           std::memory_order_relaxed);
                spentSeconds = 0.0;
                framesServed = 0;
            }
        }
        if (mmcss != nullptr)
            AvRevertMmThreadCharacteristics(mmcss);
        CoUninitialize();
    }
};

WasapiBackend::WasapiBackend(Player& player, Options options)
    : player(player), options(std::move(options)), midi(player)
{
}

WasapiBackend::~WasapiBackend()
{
    close();
    if (comReady)
        CoUninitialize();
}

std::vector<WasapiBackend::Device> WasapiBackend::devices()
{
    std::vector<Device> list;
    IMMDeviceEnumerator* enumerator = nullptr;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&enumerator))))
        return list;
    for (EDataFlow flow : {eRender, eCapture})
    {
        std::string defaultName;
        IMMDevice* device = nullptr;
        if (SUCCEEDED(enumerator->GetDefaultAudioEndpoint(flow, eConsole, &device)))
            defaultName = friendlyName(device);
        release(device);
        IMMDeviceCollection* collection = nullptr;
        UINT count = 0;
        if (SUCCEEDED(enumerator->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, &collection)) &&
            SUCCEEDED(collection->GetCount(&count)))
            for (UINT i = 0; i < count; ++i)
                if (SUCCEEDED(collection->Item(i, &device)))
                {
                    Device d;
                    d.name = friendlyName(device);
                    d.output = flow == eRender;
                    d.isDefault = d.name == defaultName;
                    list.push_back(d);
                    release(device);
                }
        release(collection);
    }
    release(enumerator);
    return list;
}

bool WasapiBackend::open(std::string& error)
{
    if (!comReady)
    {
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        comReady = SUCCEEDED(hr);
        if (!comReady && hr != RPC_E_CHANGED_MODE)
        {
            error = "Windows' audio system (COM) did not start: " + hex(hr);
            return false;
        }
    }
    return openStream(options, error);
}

namespace
{

// The device of that name, else the first whose name holds `part`, else
// (empty part) the default one.
bool findDevice(IMMDeviceEnumerator* enumerator, EDataFlow flow, const std::string& part, IMMDevice*& found)
{
    if (part.empty())
        return SUCCEEDED(enumerator->GetDefaultAudioEndpoint(flow, eConsole, &found));
    IMMDeviceCollection* collection = nullptr;
    UINT count = 0;
    bool exact = false;
    if (SUCCEEDED(enumerator->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, &collection)) &&
        SUCCEEDED(collection->GetCount(&count)))
        for (UINT i = 0; i < count && !exact; ++i)
        {
            IMMDevice* device = nullptr;
            if (FAILED(collection->Item(i, &device)))
                continue;
            const std::string name = lower(friendlyName(device));
            exact = name == lower(part);
            if ((found == nullptr || exact) && name.find(lower(part)) != std::string::npos)
            {
                release(found);
                found = device;
            }
            else
                release(device);
        }
    release(collection);
    return found != nullptr;
}

} // namespace

bool WasapiBackend::Stream::findDevices(const Options& wanted, std::string& error)
{
    IMMDeviceEnumerator* enumerator = nullptr;
    const HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                        __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&enumerator));
    if (FAILED(hr))
    {
        error = "Windows' audio devices cannot be listed (" + hex(hr) + ")";
        return false;
    }
    const bool haveOut = findDevice(enumerator, eRender, wanted.outputDevice, outDevice);
    const bool haveIn = findDevice(enumerator, eCapture, wanted.inputDevice, inDevice);
    release(enumerator);
    if (!haveOut || !haveIn)
    {
        const std::string which = !haveOut ? "output" : "input";
        const std::string& part = !haveOut ? wanted.outputDevice : wanted.inputDevice;
        error = part.empty()
                    ? "no audio " + which +
                          " device was found (connect an audio interface, or check "
                          "Windows' sound settings)"
                    : "no audio " + which + " device is called '" + part + "' (--list-devices shows them)";
        return false;
    }
    outName = friendlyName(outDevice);
    inName = friendlyName(inDevice);
    return true;
}

HRESULT WasapiBackend::Stream::activate()
{
    HRESULT hr;
    if (FAILED(hr = outDevice->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                        reinterpret_cast<void**>(&out))))
        return hr;
    return inDevice->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&in));
}

// Both devices at one rate, in a format each takes, with the period asked
// for (aligned as the device wants it). On failure the clients are fresh
// again for shared mode, and `notice` says why.
HRESULT WasapiBackend::Stream::initExclusive(const Options& wanted, const WAVEFORMATEX& outMix,
                                             const WAVEFORMATEX& inMix, std::string& notice)
{
    WAVEFORMATEXTENSIBLE outChosen{}, inChosen{};
    REFERENCE_TIME defaultPeriod = 0, minimumPeriod = 0;
    out->GetDevicePeriod(&defaultPeriod, &minimumPeriod);
    REFERENCE_TIME asked = wanted.buffer != 0
                               ? static_cast<REFERENCE_TIME>(
                                     static_cast<double>(wanted.buffer) * hundredNsPerSecond / rate + 0.5)
                               : minimumPeriod;
    asked = std::max(asked, minimumPeriod);
    bool ok = exclusiveFormat(out, outMix.nChannels, rate, outChosen) &&
              exclusiveFormat(in, inMix.nChannels, rate, inChosen);
    HRESULT hr = ok ? out->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, asked,
                                      asked, &outChosen.Format, nullptr)
                    : AUDCLNT_E_UNSUPPORTED_FORMAT;
    if (hr == AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED)
    {
        // Ask again for the aligned size the device proposes.
        UINT32 frames = 0;
        out->GetBufferSize(&frames);
        asked = static_cast<REFERENCE_TIME>(static_cast<double>(frames) * hundredNsPerSecond / rate + 0.5);
        release(out);
        if (SUCCEEDED(outDevice->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                          reinterpret_cast<void**>(&out))))
            hr = out->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, asked, asked,
                                 &outChosen.Format, nullptr);
    }
    if (SUCCEEDED(hr))
        // Room for four periods: the input is read on the output's events.
        hr = in->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, 0, 4 * asked, 0, &inChosen.Format, nullptr);
    if (SUCCEEDED(hr))
    {
        exclusive = true;
        describe(&outChosen.Format, outFormat);
        describe(&inChosen.Format, inFormat);
        return hr;
    }
    // Another program holds the device, or it takes no such format: shared
    // mode still plays, on clients activated anew.
    notice = "exclusive mode was refused (" + hex(hr) + "); playing in shared mode";
    release(out);
    release(in);
    return activate();
}

// The engine's mix format, at the rate asked for when it is not the mix rate
// (Windows converts); a shorter period than the engine's where the device
// offers one.
HRESULT WasapiBackend::Stream::initShared(const Options& wanted, WAVEFORMATEX* outMix, WAVEFORMATEX* inMix,
                                          std::string& notice)
{
    const DWORD convert = AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
    bool converts[2] = {};
    WAVEFORMATEX* formats[2] = {outMix, inMix};
    for (int i = 0; i < 2; ++i)
    {
        converts[i] = formats[i]->nSamplesPerSec != rate;
        formats[i]->nSamplesPerSec = rate;
        formats[i]->nAvgBytesPerSec = rate * formats[i]->nBlockAlign;
    }
    HRESULT hr = wanted.buffer != 0 && !converts[0] ? initSharedPeriod(wanted.buffer, outMix) : E_NOTIMPL;
    if (FAILED(hr))
    {
        if (wanted.buffer != 0)
            notice = "the device offers no other period in shared mode; exclusive mode sets it";
        hr = out->Initialize(AUDCLNT_SHAREMODE_SHARED,
                             AUDCLNT_STREAMFLAGS_EVENTCALLBACK | (converts[0] ? convert : 0), 0, 0, outMix,
                             nullptr);
    }
    // The input's buffer holds 200 ms: it is read on the output's events.
    if (SUCCEEDED(hr))
        hr = in->Initialize(AUDCLNT_SHAREMODE_SHARED, converts[1] ? convert : 0, 2 * hundredNsPerSecond / 10,
                            0, inMix, nullptr);
    describe(outMix, outFormat);
    describe(inMix, inFormat);
    return hr;
}

// The output in shared mode with a period of about `frames`, where Windows
// (10 and later) and the driver offer one: a multiple of the engine's step,
// within its limits, at the mix rate only. E_NOTIMPL where none is offered.
HRESULT WasapiBackend::Stream::initSharedPeriod(unsigned frames, WAVEFORMATEX* outMix)
{
    HRESULT hr = E_NOTIMPL;
    IAudioClient3* client3 = nullptr;
    if (FAILED(out->QueryInterface(__uuidof(IAudioClient3), reinterpret_cast<void**>(&client3))))
        return hr;
    UINT32 standard = 0, step = 0, shortest = 0, longest = 0;
    if (SUCCEEDED(client3->GetSharedModeEnginePeriod(outMix, &standard, &step, &shortest, &longest)) &&
        step > 0)
    {
        const UINT32 chosen = std::max(shortest, std::min(longest, (frames + step / 2) / step * step));
        hr = client3->InitializeSharedAudioStream(AUDCLNT_STREAMFLAGS_EVENTCALLBACK, chosen, outMix, nullptr);
        if (SUCCEEDED(hr))
            sharedPeriod = chosen;
    }
    release(client3);
    return hr;
}

// The buffers, the period, the latency and the ring, once the clients are
// initialised.
bool WasapiBackend::Stream::takeBuffers(const Options& wanted, std::string& error, std::string& notice)
{
    HRESULT hr;
    inputChannel = static_cast<unsigned>(std::max(1, wanted.inputChannel) - 1);
    if (inputChannel >= inFormat.channels)
    {
        notice = "the input has " + std::to_string(inFormat.channels) + " channels; playing channel 1";
        inputChannel = 0;
    }
    if (FAILED(hr = out->SetEventHandle(event)) || FAILED(hr = out->GetBufferSize(&bufferFrames)) ||
        FAILED(hr = out->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&render))) ||
        FAILED(hr = in->GetService(__uuidof(IAudioCaptureClient), reinterpret_cast<void**>(&capture))))
    {
        error = "the audio device gave no buffers (" + hex(hr) + ")";
        return false;
    }
    REFERENCE_TIME defaultPeriod = 0, minimumPeriod = 0, outLatency = 0, inLatency = 0;
    out->GetDevicePeriod(&defaultPeriod, &minimumPeriod);
    period = exclusive ? bufferFrames
             : sharedPeriod != 0
                 ? sharedPeriod
                 : static_cast<UINT32>(static_cast<double>(defaultPeriod) * rate / hundredNsPerSecond + 0.5);
    out->GetStreamLatency(&outLatency);
    in->GetStreamLatency(&inLatency);
    // Input to output: the capture path, the cushion of two periods, one
    // output buffer of queued frames, and the output path, as the devices
    // report them.
    deviceLatencyMs =
        static_cast<double>(outLatency + inLatency) / 1e4 + 1000.0 * (bufferFrames + 2.0 * period) / rate;
    // Room for a few buffers of input between the two clocks.
    ring.assign(2 * (4 * static_cast<size_t>(bufferFrames) + 2 * period + maxChunk), 0.0f);
    return true;
}

bool WasapiBackend::openStream(const Options& wanted, std::string& error)
{
    std::unique_ptr<Stream> s(new Stream(player));
    if (!s->findDevices(wanted, error))
        return false;
    HRESULT hr;
    if (FAILED(hr = s->activate()))
    {
        error = "the audio device cannot be opened (" + hex(hr) + ")";
        return false;
    }
    WAVEFORMATEX* outMix = nullptr;
    WAVEFORMATEX* inMix = nullptr;
    if (FAILED(hr = s->out->GetMixFormat(&outMix)) || FAILED(hr = s->in->GetMixFormat(&inMix)))
    {
        CoTaskMemFree(outMix);
        error = "the audio device does not say its format (" + hex(hr) + ")";
        return false;
    }
    s->rate = wanted.rate != 0 ? wanted.rate : outMix->nSamplesPerSec;
    s->event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    notice.clear();
    hr = wanted.exclusive ? s->initExclusive(wanted, *outMix, *inMix, notice) : S_OK;
    // A client that could not be activated again after exclusive mode was
    // refused leaves nothing to play on.
    if (SUCCEEDED(hr) && !s->exclusive)
        hr = s->initShared(wanted, outMix, inMix, notice);
    CoTaskMemFree(outMix);
    CoTaskMemFree(inMix);
    if (FAILED(hr))
    {
        error = "the audio device refused the stream (" + hex(hr) + ")";
        return false;
    }
    if (s->outFormat.channels == 0 || s->inFormat.channels == 0 || s->outFormat.bytes == 0 ||
        s->inFormat.bytes == 0)
    {
        error = "the audio device uses a sample format this program cannot read";
        return false;
    }
    if (!s->takeBuffers(wanted, error, notice))
        return false;
    if (!player.prepare(s->rate))
    {
        error = "the device's rate of " + std::to_string(s->rate) + " Hz is outside 8 to 384 kHz";
        return false;
    }
    // The output starts with one silent buffer, so the first event finds room.
    BYTE* data = nullptr;
    if (SUCCEEDED(s->render->GetBuffer(s->bufferFrames, &data)))
        s->render->ReleaseBuffer(s->bufferFrames, AUDCLNT_BUFFERFLAGS_SILENT);
    stream = std::move(s);
    return true;
}

bool WasapiBackend::start(std::string& error)
{
    Stream& s = *stream;
    HRESULT hr;
    if (FAILED(hr = s.in->Start()) || FAILED(hr = s.out->Start()))
    {
        error = "the audio device did not start (" + hex(hr) + ")";
        return false;
    }
    s.running.store(true);
    s.thread = std::thread([&s] { s.serve(); });
    if (!notice.empty())
        std::fprintf(stderr, "zrv4-standalone: %s\n", notice.c_str());
    if (options.midi && !midiOpened)
    {
        midiOpened = true;
        std::string warning;
        if (!midi.open(options.midiInput, warning))
            std::fprintf(stderr, "zrv4-standalone: %s\n", warning.c_str());
    }
    return true;
}

void WasapiBackend::stopStream()
{
    if (stream && stream->thread.joinable())
        std::printf("zrv4-standalone: the audio stopped after %u xruns; the input ran ahead of the output "
                    "%u times\n",
                    stream->xruns.load(), stream->inputAhead.load());
    stream.reset();
}

void WasapiBackend::close()
{
    midi.close();
    stopStream();
}

std::string WasapiBackend::startLine() const
{
    if (!stream)
        return "WASAPI: no device";
    const Figures f = figures();
    char latency[32];
    std::snprintf(latency, sizeof latency, "%.1f", f.roundTripMs);
    return std::string("WASAPI ") + (stream->exclusive ? "exclusive" : "shared") + " mode, output " +
           stream->outName + ", input " + stream->inName + " channel " +
           std::to_string(stream->inputChannel + 1) + ", at " + std::to_string(f.rate) + " Hz, " +
           std::to_string(f.buffer) + " frames a period; the amplifier adds " + std::to_string(f.latency) +
           " frames of latency; round trip " + latency + " ms" +
           (midi.name().empty() ? "" : "; MIDI from " + midi.name());
}

AudioBackend::State WasapiBackend::poll(std::string& message)
{
    if (stream && stream->failure.load() == S_OK)
    {
        message = lostReason.empty() ? "" : "audio restarted: " + startLine();
        return State::running;
    }
    const DWORD now = GetTickCount();
    if (stream)
    {
        const HRESULT hr = stream->failure.load();
        lostReason = hr == AUDCLNT_E_DEVICE_INVALIDATED
                         ? "the audio device went away or changed its format; retrying every 2 s"
                         : "the audio device failed (" + hex(hr) + "); retrying every 2 s";
        stopStream();
        retryAt = now + retryMs;
    }
    if (static_cast<LONG>(now - retryAt) >= 0)
    {
        retryAt = now + retryMs;
        std::string error;
        // The device asked for, else the default one; shared mode if need be.
        Options fallback = options;
        fallback.outputDevice.clear();
        fallback.inputDevice.clear();
        fallback.exclusive = false;
        if ((openStream(options, error) || openStream(fallback, error)) && start(error))
        {
            lostReason = "recovered";
            message = "audio restarted: " + startLine();
            lostReason.clear();
            return State::running;
        }
        stopStream();
    }
    message = lostReason;
    return State::recovering;
}

std::string WasapiBackend::name() const
{
    if (!stream)
        return "WASAPI: NO DEVICE";
    return stream->exclusive ? "WASAPI EXCLUSIVE" : "WASAPI SHARED";
}

AudioBackend::Figures WasapiBackend::figures() const
{
    Figures f;
    if (!stream)
        return f;
    f.rate = stream->rate;
    f.buffer = stream->period;
    f.load = stream->load.load(std::memory_order_relaxed);
    f.xruns = stream->xruns.load(std::memory_order_relaxed);
    f.latency = player.effect().latencySamples();
    f.roundTripMs = stream->deviceLatencyMs + 1000.0 * f.latency / std::max(1u, f.rate);
    return f;
}

namespace
{
const unsigned rates[] = {44100, 48000, 88200, 96000};
const unsigned buffers[] = {32, 64, 128, 256, 512, 1024};
const char* const deviceDefault = "WINDOWS DEFAULT";
const char* const deviceChoice = "DEVICE'S OWN";

// Adds an option to a row, chosen when it is the one in use.
void offer(AudioChoice& row, const std::string& option, bool inUse)
{
    row.options.push_back(option);
    if (inUse)
        row.chosen = static_cast<int>(row.options.size()) - 1;
}
} // namespace

std::vector<AudioChoice> WasapiBackend::choices() const
{
    std::vector<AudioChoice> rows(6);
    rows[0].name = "OUTPUT";
    rows[1].name = "INPUT";
    for (int r = 0; r < 2; ++r)
        rows[static_cast<size_t>(r)].options.push_back(deviceDefault);
    for (const Device& d : devices())
        offer(rows[d.output ? 0 : 1], d.name,
              d.name == (d.output ? options.outputDevice : options.inputDevice));
    rows[2].name = "CHANNEL";
    const unsigned channels = stream ? std::max(2u, stream->inFormat.channels) : 2u;
    for (unsigned c = 1; c <= channels; ++c)
        rows[2].options.push_back(std::to_string(c));
    rows[2].chosen = std::min(static_cast<int>(channels), std::max(1, options.inputChannel)) - 1;
    rows[3].name = "RATE";
    rows[3].options.push_back(deviceChoice);
    for (unsigned r : rates)
        offer(rows[3], std::to_string(r) + " HZ", r == options.rate);
    rows[4].name = "BUFFER";
    rows[4].options.push_back(deviceChoice);
    for (unsigned b : buffers)
        offer(rows[4], std::to_string(b) + " FRAMES", b == options.buffer);
    rows[5].name = "MODE";
    rows[5].options = {"SHARED", "EXCLUSIVE"};
    rows[5].chosen = options.exclusive ? 1 : 0;
    AudioChoice midiRow;
    midiRow.name = "MIDI";
    midiRow.options.push_back("NONE");
    for (const std::string& name : WinMidiInput::devices())
        offer(midiRow, name, options.midi && name == midi.name());
    rows.push_back(midiRow);
    return rows;
}

bool WasapiBackend::apply(const std::vector<int>& chosen, std::string& message)
{
    const std::vector<AudioChoice> rows = choices();
    if (chosen.size() != rows.size())
    {
        message = "the settings changed meanwhile";
        return false;
    }
    auto option = [&](size_t r) { return rows[r].options[static_cast<size_t>(std::max(0, chosen[r]))]; };
    for (size_t r = 0; r < rows.size(); ++r)
        if (chosen[r] < 0 || chosen[r] >= static_cast<int>(rows[r].options.size()))
        {
            message = "no such choice";
            return false;
        }
    Options next = options;
    next.outputDevice = chosen[0] == 0 ? "" : option(0);
    next.inputDevice = chosen[1] == 0 ? "" : option(1);
    next.inputChannel = chosen[2] + 1;
    next.rate = chosen[3] == 0 ? 0 : rates[chosen[3] - 1];
    next.buffer = chosen[4] == 0 ? 0 : buffers[chosen[4] - 1];
    next.exclusive = chosen[5] == 1;
    next.midi = chosen[6] != 0;
    next.midiInput = chosen[6] == 0 ? "" : option(6);

    std::string error;
    const bool wasPlaying = stream != nullptr;
    stopStream();
    if (!openStream(next, error) || !start(error))
    {
        stopStream();
        // Nothing played before (no device at start): nothing to go back to.
        if (!wasPlaying)
        {
            message = error;
            return false;
        }
        message = error + "; the previous settings play on";
        std::string again;
        if (!openStream(options, again) || !start(again))
        {
            stopStream();
            lostReason = "the audio device failed; retrying every 2 s";
            retryAt = GetTickCount();
        }
        return false;
    }
    const bool midiChanged = next.midi != options.midi || next.midiInput != options.midiInput;
    options = next;
    if (midiChanged)
    {
        midi.close();
        std::string warning;
        if (options.midi && !midi.open(options.midiInput, warning))
            std::fprintf(stderr, "zrv4-standalone: %s\n", warning.c_str());
    }
    message = startLine();
    return true;
}

std::vector<std::string> WasapiBackend::settingLines() const
{
    return {"audio_output=" + options.outputDevice,
            "audio_input=" + options.inputDevice,
            "audio_input_channel=" + std::to_string(options.inputChannel),
            "audio_rate=" + std::to_string(options.rate),
            "audio_buffer=" + std::to_string(options.buffer),
            std::string("audio_exclusive=") + (options.exclusive ? "1" : "0"),
            "audio_midi=" +
                std::string(options.midi ? (options.midiInput.empty() ? "*" : options.midiInput) : "")};
}

bool WasapiBackend::readSetting(const std::string& key, const std::string& value)
{
    // A number in low..high, or 0 (the device's own).
    auto inRange = [&](unsigned long low, unsigned long high, unsigned long& into)
    {
        char* end = nullptr;
        const unsigned long v = std::strtoul(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || (v != 0 && (v < low || v > high)))
            return false;
        into = v;
        return true;
    };
    // Valid lines are taken; those the command line overrides change nothing.
    Options saved = options;
    unsigned long n = 0;
    if (key == "audio_output")
        saved.outputDevice = value;
    else if (key == "audio_input")
        saved.inputDevice = value;
    else if (key == "audio_input_channel" && inRange(1, 32, n) && n != 0)
        saved.inputChannel = static_cast<int>(n);
    else if (key == "audio_rate" && inRange(8000, 384000, n))
        saved.rate = static_cast<unsigned>(n);
    else if (key == "audio_buffer" && inRange(16, 8192, n))
        saved.buffer = static_cast<unsigned>(n);
    else if (key == "audio_exclusive" && (value == "0" || value == "1"))
        saved.exclusive = value == "1";
    else if (key == "audio_midi")
    {
        saved.midi = !value.empty();
        saved.midiInput = value == "*" ? "" : value;
    }
    else
        return false;
    if (std::find(options.given.begin(), options.given.end(), key) == options.given.end())
        options = saved;
    return true;
}
