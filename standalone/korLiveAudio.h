// The standalone host's audio rules that need no toolkit and no driver:
// driver technology names, device codes and channel codes, the device lists
// of the audio devices dialog, the check for a changed device set, the
// stream block with its overload guard, and the start-up system check.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class korFormatWrapper;

// PortAudio host-API type ids as stored in "audio tech".
enum : int32_t {
    KOR_TECH_DIRECTSOUND = 1,
    KOR_TECH_MME = 2,
    KOR_TECH_ASIO = 3,
    KOR_TECH_COREAUDIO = 5,
    KOR_TECH_OSS = 7,
    KOR_TECH_ALSA = 8,
    KOR_TECH_WDMKS = 11,
    KOR_TECH_JACK = 12,
};

// Technology names by host-API type id; an empty name ends the table.
extern const char* const korHostApiNames[14];
// The name of a type id; "Unknown" outside the table.
const char* korHostApiName(int32_t type);

// The technology the host offers first on this system: JACK while a JACK
// server runs, else ALSA.
int32_t korDefaultAudioTech(bool jackServerRunning);

// Device code: bits 0-15 device index, bits 16-31 channel code.
inline int32_t korDeviceIndexOf(int32_t code) { return code & 0xFFFF; }
inline int32_t korChannelCodeOf(int32_t code) { return (code >> 16) & 0xFFFF; }
inline int32_t korMakeDeviceCode(int32_t index, int32_t channelCode) {
    return static_cast<int32_t>((static_cast<uint32_t>(channelCode) << 16) | (static_cast<uint32_t>(index) & 0xFFFF));
}

// Fills selectors (room for 2) with the channels of a channel code and
// returns their count; a null array or a negative code gives 0.
int32_t korDecodeChannelCode(int32_t code, int32_t* selectors);

// Channels per side the stream uses for a technology: 2 for the fixed
// stereo technologies (DirectSound, MME, WDM-KS, ALSA, JACK), the decoded
// selectors for ASIO, 0 for any other.
struct korStreamChannels {
    int32_t input = 0;
    int32_t output = 0;
    int32_t inputSelectors[2] = {0, 0};
    int32_t outputSelectors[2] = {0, 0};
};
korStreamChannels korStreamChannelsFor(int32_t technology, int32_t inputCode, int32_t outputCode);

// What the audio devices dialog needs to know of one PortAudio device.
struct korAudioDeviceFacts {
    std::string name;
    int32_t hostApiIndex = -1;
    int32_t maxInputChannels = 0;
    int32_t maxOutputChannels = 0;
    // The driver's channel names (ASIO); may be shorter than the count.
    std::vector<std::string> inputChannelNames;
    std::vector<std::string> outputChannelNames;
};

struct korDeviceEntry {
    std::string text;
    int32_t value = 0;  // device code
};

struct korDeviceList {
    std::vector<korDeviceEntry> entries;
    int32_t selected = -1;  // entry index, -1 when the list is empty
    // The code to store: the selected entry's value, 0 for an empty list.
    int32_t chosenValue() const { return selected >= 0 ? entries[selected].value : 0; }
};

// The input or output list for the devices of one host API (index into
// PortAudio's host-API list) under a technology type id. current is the
// stored code of that side; inputCode decides what the output list offers.
korDeviceList korBuildDeviceList(const std::vector<korAudioDeviceFacts>& devices, int32_t hostApiIndex,
                                 int32_t technology, bool forInput, int32_t current, int32_t inputCode);

// The five standard rates of the rate list, and the entry index of a rate
// (-1 when it is not one of them).
struct korRateEntry {
    const char* text;
    int32_t hz;
};
extern const korRateEntry korStandardRates[5];
int32_t korRateIndex(int32_t hz);

// True when the stored device set no longer holds: a different digest, or a
// device index (-1 counts as 0) not below the device count.
bool korAudioConfigChanged(const std::string& digest, const std::string& stored, int32_t inputCode,
                           int32_t outputCode, int32_t deviceCount);

// The text whose digest stands for the device set: PortAudio's version text,
// then the device names in index order. PortAudio lists every JACK client
// with ports as a device, so of the JACK host API (index jackHostApi) only
// the devices that matter count: the server's own ports ("system") and the
// chosen input and output devices. Other programs coming and going change
// nothing.
std::string korDeviceDigestText(const std::string& versionText, const std::vector<korAudioDeviceFacts>& devices,
                                int32_t jackHostApi, int32_t inputCode, int32_t outputCode);

// What the GUI thread sees of a running stream, for telling a stream that
// died (the audio server went away, the device was pulled) from one that runs.
struct korStreamHealth {
    int32_t activeResult = 1;    // Pa_IsStreamActive: 1 runs, 0 stopped, < 0 error
    bool finished = false;       // PortAudio's stream-finished callback came
    int64_t nowNs = 0;           // steady clock
    int64_t startedNs = 0;       // when the stream was started
    int64_t lastCallbackNs = 0;  // 0 before the first callback
};
// Time without a callback after which a started stream counts as dead.
constexpr int64_t KOR_STREAM_STALL_NS = 2'000'000'000;
// True when a stream we started and never stopped no longer runs: PortAudio
// says it is inactive or finished, or no callback came for KOR_STREAM_STALL_NS.
bool korStreamLooksDead(const korStreamHealth& h);

// Counts the stream callback keeps; written on the driver thread, read on
// the GUI thread.
struct korStreamStats {
    std::atomic<int64_t> callbacks{0};
    std::atomic<int64_t> engineBlocks{0};
    std::atomic<int64_t> zeroedBlocks{0};
    std::atomic<int32_t> lastFrames{0};
    std::atomic<float> lastZeroedLoad{0.0f};
    std::atomic<int32_t> lastZeroedFrames{0};
    // steady_clock nanoseconds of the first and the latest callback.
    std::atomic<int64_t> firstNs{0};
    std::atomic<int64_t> lastNs{0};
    void reset();
    // Notes a callback at now (steady_clock nanoseconds).
    void stamp(int64_t now);
};

// Runs work on a thread of its own and waits for it at most ms
// milliseconds: calls into an audio system whose server went away may never
// return. False when the work did not end in time (it goes on, detached).
bool korRunBounded(std::function<void()> work, int ms);

// Steady clock nanoseconds.
int64_t korSteadyNs();

// The share of a block's duration that processing it took, in percent,
// smoothed over the blocks (nine tenths of the last figure, one tenth of the
// new block) as PortAudio figures a stream's processor load.
struct korBlockLoad {
    double percent = 0.0;
    double add(int64_t elapsedNs, int32_t frames, int32_t rate);
};

// The block handed to the stream callback (its user data).
struct korAudioStreamSettings {
    korFormatWrapper* wrapper = nullptr;
    int32_t processChannels = 0;
    int32_t streamInputChannels = 0;
    int32_t streamOutputChannels = 0;
    int32_t sampleRate = 44100;
    int32_t processingChunk = 1024;
    int32_t inputDevice = -1;
    int32_t outputDevice = -1;
    int32_t bufferMultiplier = 4;
    void* streamForCallback = nullptr;
    korStreamStats stats;
    // Set by PortAudio's stream-finished callback (any thread).
    std::atomic<bool> streamFinished{false};
};

// Load above which a block is not processed but silenced, in percent.
constexpr double KOR_OVERLOAD_PERCENT = 95.0;

// One stream block with the measured processor load in percent: above 95
// the outputs of the processed channels are zero-filled and the engine is
// not called; otherwise up to three input and output pointers go to the
// wrapper's process entry. Returns true when the engine was called.
// Allocates nothing and takes no lock.
bool korStreamBlock(korAudioStreamSettings* settings, const float* const* inputs, float* const* outputs,
                    int32_t frames, double loadPercent);

// The start-up check of the floating-point unit.
struct korSystemCheckResult {
    int32_t floatDenormalAfter = -1;   // multiplications until a float denormal
    int32_t doubleDenormalAfter = -1;  // the same for double
    double errorSum = 0.0;             // of the floor test; above 100 is an error
    int64_t elapsedMs = 0;
};
korSystemCheckResult korSystemCheck();
