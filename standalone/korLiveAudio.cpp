/*
 * Holds the audio logic between the driver and the engine: it turns stored device choices into
 * list entries and stream channels, tells whether the device set changed or a stream died, and
 * passes blocks to the engine. A choice is one integer that joins a device index and a channel
 * code. korBuildDeviceList makes these codes and korDecodeChannelCode undoes them, so their
 * numbering must change in both together. korStreamBlock runs on the driver's thread and reports
 * through the atomic counters of korStreamStats.
 */
#include "standalone/korLiveAudio.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include "primitives/korAudioPlugin/engine/korFormatWrapper.h"
#include "primitives/sessionlog/korLog.h"

// The position is PortAudio's host API type id, so 8 gives ALSA and 12 gives JACK; reordering the
// entries would misname drivers. korHostApiName never returns the empty last entry.
const char* const korHostApiNames[14] = {"Unknown", "DirectSound", "MME",  "ASIO", "SoundManager",
                                         "CoreAudio", "Unknown",   "OSS",  "ALSA", "AL",
                                         "BeOS",    "WDMKS",       "JACK", ""};

const char* korHostApiName(int32_t type) {
    if (type < 0 || type >= 13) return "Unknown";
    return korHostApiNames[type];
}

int32_t korDefaultAudioTech(bool jackServerRunning) { return jackServerRunning ? KOR_TECH_JACK : KOR_TECH_ALSA; }

// Codes run in threes for each pair of channels: first, second, both. Code 5 gives k = 1 and r =
// 2, so channel 3 alone; code 6 gives r = 3, so channels 2 and 3. Codes 0 and 0xFFFF stand for the
// first two channels. The caller provides room for two selectors; the result is how many were set,
// 0 for a negative code.
int32_t korDecodeChannelCode(int32_t code, int32_t* selectors) {
    if (!selectors || code < 0) return 0;
    if (code == 0 || code == 0xFFFF) {
        selectors[0] = 0;
        selectors[1] = 1;
        return 2;
    }
    const int32_t k = (code - 1) / 3;
    const int32_t r = code - 3 * k;
    int32_t first = 2 * k;
    int32_t count = 1;
    if (r == 2) first = 2 * k + 1;
    if (r == 3) count = 2;
    for (int32_t i = 0; i < count; ++i) selectors[i] = first + i;
    return count;
}

// Only ASIO takes its channels from the codes and fills the selectors. The other listed
// technologies open plain stereo, and a technology not listed keeps the struct's defaults.
korStreamChannels korStreamChannelsFor(int32_t technology, int32_t inputCode, int32_t outputCode) {
    korStreamChannels c;
    switch (technology) {
        case KOR_TECH_ASIO:
            c.input = korDecodeChannelCode(korChannelCodeOf(inputCode), c.inputSelectors);
            c.output = korDecodeChannelCode(korChannelCodeOf(outputCode), c.outputSelectors);
            break;
        case KOR_TECH_WDMKS:
        case KOR_TECH_MME:
        case KOR_TECH_DIRECTSOUND:
        case KOR_TECH_ALSA:
        case KOR_TECH_JACK:
            c.input = 2;
            c.output = 2;
            break;
        default:
            break;
    }
    return c;
}

namespace {
// "name (Ch a)", "name (Ch a + b)" and "name (Mono)".
std::string channelEntry(const std::string& name, int a) { return name + " (Ch " + std::to_string(a) + ")"; }
std::string pairEntry(const std::string& name, int a, int b) {
    return name + " (Ch " + std::to_string(a) + " + " + std::to_string(b) + ")";
}

// An empty result makes korBuildDeviceList drop that single-channel entry.
std::string channelName(const std::vector<std::string>& names, int32_t channel) {
    if (channel >= 0 && channel < static_cast<int32_t>(names.size())) return names[channel];
    return std::string();
}
}  // namespace

// The outputs offered depend on the chosen input, so that both sides have the same number of
// channels. Devices without channels in the wanted direction are left out. A device's index is its
// position in the full list, not among those of the chosen host API, so the vector must keep
// PortAudio's order.
korDeviceList korBuildDeviceList(const std::vector<korAudioDeviceFacts>& devices, int32_t hostApiIndex,
                                 int32_t technology, bool forInput, int32_t current, int32_t inputCode) {
    korDeviceList list;
    bool offerWhole = true, offerSingles = true, offerPairs = true;
    if (!forInput) {
        const int32_t c = korChannelCodeOf(inputCode);
        // A code that is not a multiple of 3 is a single channel, so only single outputs fit it.
        // Codes 0, 3, 6 and also 0xFFFF go with whole devices and pairs.
        if (inputCode >= 0 && c % 3 != 0) {
            offerWhole = false;
            offerPairs = false;
        } else {
            offerSingles = false;
        }
    }
    const bool perChannel = technology == KOR_TECH_ASIO || technology == KOR_TECH_COREAUDIO;
    auto add = [&](const std::string& text, int32_t index, int32_t code) {
        const int32_t value = korMakeDeviceCode(index, code);
        if (list.selected < 0 && value == current) list.selected = static_cast<int32_t>(list.entries.size());
        list.entries.push_back({text, value});
    };
    for (size_t i = 0; i < devices.size() && i <= 0xFFFF; ++i) {
        const korAudioDeviceFacts& d = devices[i];
        if (d.hostApiIndex != hostApiIndex || hostApiIndex < 0) continue;
        const int32_t index = static_cast<int32_t>(i);
        const int32_t n = std::max(0, forInput ? d.maxInputChannels : d.maxOutputChannels);
        if (n == 0) continue;
        if (!perChannel) {
            add(d.name, index, 0);
            continue;
        }
        if (offerWhole) add(d.name, index, 0);
        const std::vector<std::string>& names = forInput ? d.inputChannelNames : d.outputChannelNames;
        // Codes must fit the 16 bits of the channel code.
        const int32_t groups = std::min((n + 1) / 2, 21844);
        // Three channels make two groups: the first offers codes 1, 2 and 3, the second only code
        // 4 for the odd last channel. The cap on groups keeps the highest code at 65532, below the
        // 0xFFFF that the decoder reads as the first two channels.
        for (int32_t j = 0; j < groups; ++j) {
            const bool lastOdd = (n % 2 == 1) && j == n / 2;
            std::string a, b, p;
            if (technology == KOR_TECH_ASIO) {
                a = channelName(names, 2 * j);
                if (!lastOdd) {
                    b = channelName(names, 2 * j + 1);
                    p = a + " + " + b;
                }
            } else if (lastOdd) {
                a = d.name + " (Mono)";
            } else {
                a = channelEntry(d.name, 2 * j + 1);
                b = channelEntry(d.name, 2 * j + 2);
                p = pairEntry(d.name, 2 * j + 1, 2 * j + 2);
            }
            if (offerSingles) {
                if (!a.empty()) add(a, index, 3 * j + 1);
                if (!b.empty()) add(b, index, 3 * j + 2);
            }
            if (offerPairs && !p.empty()) add(p, index, 3 * j + 3);
        }
    }
    // When the current choice is no longer offered, the first entry is selected instead.
    if (list.selected < 0 && !list.entries.empty()) list.selected = 0;
    return list;
}

// Said in Hz, in full: "48.000" reads as 48 Hz.
const korRateEntry korStandardRates[5] = {
    {"32000 Hz", 32000}, {"44100 Hz", 44100}, {"48000 Hz", 48000}, {"88200 Hz", 88200}, {"96000 Hz", 96000}};

int32_t korRateIndex(int32_t hz) {
    for (int32_t i = 0; i < 5; ++i)
        if (korStandardRates[i].hz == hz) return i;
    return -1;
}

// A choice of -1 counts as device 0, so with no devices at all the result is true even if the
// digests match.
bool korAudioConfigChanged(const std::string& digest, const std::string& stored, int32_t inputCode,
                           int32_t outputCode, int32_t deviceCount) {
    if (digest != stored) return true;
    const int32_t in = inputCode == -1 ? 0 : korDeviceIndexOf(inputCode);
    const int32_t out = outputCode == -1 ? 0 : korDeviceIndexOf(outputCode);
    return in >= deviceCount || out >= deviceCount;
}

// Names are joined in device order, so a reordered list also changes the text.
std::string korDeviceDigestText(const std::string& versionText, const std::vector<korAudioDeviceFacts>& devices,
                                int32_t jackHostApi, int32_t inputCode, int32_t outputCode) {
    std::string text = versionText;
    const int32_t in = inputCode < 0 ? -1 : korDeviceIndexOf(inputCode);
    const int32_t out = outputCode < 0 ? -1 : korDeviceIndexOf(outputCode);
    for (size_t i = 0; i < devices.size(); ++i) {
        const korAudioDeviceFacts& d = devices[i];
        const int32_t index = static_cast<int32_t>(i);
        // JACK lists running clients as devices, and these come and go with other programs. Only
        // "system" and the chosen devices count, so starting an unrelated client does not look
        // like a change of hardware.
        if (jackHostApi >= 0 && d.hostApiIndex == jackHostApi && d.name != "system" && index != in && index != out)
            continue;
        text += d.name;
    }
    return text;
}

// Pa_IsStreamActive gives 1 for a running stream, so 0 and negative error codes both count as
// dead. Before the first callback the wait is measured from the stream's start; with neither time
// known, no stall is assumed.
bool korStreamLooksDead(const korStreamHealth& h) {
    if (h.activeResult != 1 || h.finished) return true;
    const int64_t since = h.lastCallbackNs > 0 ? h.lastCallbackNs : h.startedNs;
    return since > 0 && h.nowNs - since > KOR_STREAM_STALL_NS;
}

// A firstNs of 0 marks a run without a callback yet; stamp relies on it to record the first time
// once.
void korStreamStats::reset() {
    callbacks = 0;
    engineBlocks = 0;
    zeroedBlocks = 0;
    lastFrames = 0;
    lastZeroedLoad = 0.0f;
    lastZeroedFrames = 0;
    firstNs = 0;
    lastNs = 0;
}

void korStreamStats::stamp(int64_t now) {
    if (firstNs.load(std::memory_order_relaxed) == 0) firstNs.store(now, std::memory_order_relaxed);
    lastNs.store(now, std::memory_order_relaxed);
}

// Returns false if the work is still running after ms milliseconds; it then carries on in its
// detached thread. Whatever it captures must therefore outlive this call, and the shared promise
// stays alive for the late set_value. An exception leaving the work would end the program.
bool korRunBounded(std::function<void()> work, int ms) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([work = std::move(work), done]() {
        work();
        done->set_value();
    }).detach();
    return finished.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

int64_t korSteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Load is the time spent as a share of the block's duration: 480 frames at 48000 Hz last 10 ms, so
// 5 ms of work is 50 percent. Each block moves the average by a tenth, from 0 to 5 here. Unusable
// figures leave it unchanged.
double korBlockLoad::add(int64_t elapsedNs, int32_t frames, int32_t rate) {
    if (frames <= 0 || rate <= 0 || elapsedNs < 0) return percent;
    const double measured = static_cast<double>(elapsedNs) * 1e-9 * rate / frames * 100.0;
    percent = 0.9 * percent + 0.1 * measured;
    return percent;
}

// True only when the engine processed the block. This runs under the driver's deadline, so it
// neither logs nor allocates here.
bool korStreamBlock(korAudioStreamSettings* s, const float* const* inputs, float* const* outputs, int32_t frames,
                    double loadPercent) {
    if (!s) return false;
    korStreamStats& st = s->stats;
    st.callbacks.fetch_add(1, std::memory_order_relaxed);
    st.lastFrames.store(frames, std::memory_order_relaxed);
    const int32_t process = std::clamp(s->processChannels, 0, 3);
    // The engine gets the last channels of the stream: with 4 opened and 2 processed, the offset
    // is 2 and channels 2 and 3 are used.
    const int32_t inOffset = std::max(0, s->streamInputChannels - s->processChannels);
    const int32_t outOffset = std::max(0, s->streamOutputChannels - s->processChannels);
    const bool overloaded = loadPercent > KOR_OVERLOAD_PERCENT;
    // The outputs must be silenced when the engine is skipped, or the driver would play whatever
    // the buffers held. Only an overload counts as a zeroed block, not a missing input or wrapper.
    if (overloaded || !inputs || !s->wrapper || frames <= 0) {
        if (outputs && frames > 0)
            for (int32_t c = 0; c < process; ++c)
                if (outputs[outOffset + c]) std::memset(outputs[outOffset + c], 0, sizeof(float) * frames);
        if (overloaded) {
            // The GUI thread writes the log line; the driver thread only counts.
            st.zeroedBlocks.fetch_add(1, std::memory_order_relaxed);
            st.lastZeroedLoad.store(static_cast<float>(loadPercent), std::memory_order_relaxed);
            st.lastZeroedFrames.store(frames, std::memory_order_relaxed);
        }
        return false;
    }
    if (!outputs) return false;
    float* in[3] = {nullptr, nullptr, nullptr};
    float* out[3] = {nullptr, nullptr, nullptr};
    for (int32_t c = 0; c < process; ++c) {
        in[c] = const_cast<float*>(inputs[inOffset + c]);
        out[c] = outputs[outOffset + c];
    }
    s->wrapper->processNonInterleaved(in, out, frames);
    st.engineBlocks.fetch_add(1, std::memory_order_relaxed);
    return true;
}

namespace {
// Results the optimiser must keep.
volatile int32_t g_systemCheckFloor = 0;
volatile double g_systemCheckError = 0.0;
volatile float g_systemCheckFraction = 0.0f;
}  // namespace

korSystemCheckResult korSystemCheck() {
    korSystemCheckResult result;
    const double value = 36753.0;
    KOR_LOG(KOR_LOG_STATUS, "Test of 32 bit finite. Value: %f wxFinite: %d", value,
            static_cast<int>(std::isfinite(static_cast<float>(value))));
    KOR_LOG(KOR_LOG_STATUS, "Test of 64 bit finite. Value: %f wxFinite: %d", value,
            static_cast<int>(std::isfinite(value)));
    KOR_LOG(KOR_LOG_STATUS, "Denormals dealt with in software.");

    // Volatile makes each product a real 32-bit store, so the loop can neither be folded away nor
    // run in higher precision.
    volatile float xf = 1.0f;
    for (int32_t i = 0; i < 100; ++i) {
        xf = xf * 0.09f;
        const float v = xf;
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof(bits));
        KOR_LOG(KOR_LOG_STATUS, "32 bit Denormal test, float: %.020g, uint word: 0x%08x.", static_cast<double>(v),
                bits);
        if (v == 0.0f) KOR_LOG(KOR_LOG_STATUS, "Reached zero after %d iterations.", i);
        // An exponent field of zero means a denormal or zero itself, so the loop also ends where
        // the processor flushes denormals to zero. Without a change of rounding mode this happens
        // at i = 36, as 0.09 to the 37th power is below the smallest normal float.
        if (((bits >> 23) & 0xFF) == 0) {
            KOR_LOG(KOR_LOG_STATUS, "Reached 32 bit denormal after %d iteration.", i);
            result.floatDenormalAfter = i;
            break;
        }
    }
    volatile double xd = 1.0;
    for (int32_t i = 0; i < 500; ++i) {
        xd = xd * 0.09000000357627869;
        const double v = xd;
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof(bits));
        KOR_LOG(KOR_LOG_STATUS, "64 bit Denormal test, double: %.020g, uint word: 0x%08x 0x%08x.", v,
                static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
        if (v == 0.0) KOR_LOG(KOR_LOG_STATUS, "Reached zero after %d iterations.", i);
        // The same test on the 11-bit exponent of a double, reached at i = 294.
        if (((bits >> 52) & 0x7FF) == 0) {
            KOR_LOG(KOR_LOG_STATUS, "Reached 64 bit denormal after %d iteration.", i);
            result.doubleDenormalAfter = i;
            break;
        }
    }

    // The table is filled before the clock starts, so only the split into whole and fractional
    // parts is timed.
    static float values[1024];
    for (int32_t i = 0; i < 1024; ++i) {
        const float v = static_cast<float>(std::rand() % 1000) * 0.057f;
        values[i] = (i & 1) ? -v : v;
    }
    const auto start = std::chrono::steady_clock::now();
    double error = 0.0;
    int32_t n = 0;
    float d = 0.0f;
    for (int32_t pass = 0; pass < 10240; ++pass) {
        for (int32_t i = 0; i < 1024; ++i) {
            const float v = values[i];
            n = static_cast<int32_t>(v);
            // The cast truncates toward zero, so negative values need one less to reach the floor:
            // -2.5 becomes -2, then -3, leaving a fraction of 0.5. Adding both parts gives -2.5
            // again, an error of 0.
            if (v < 0.0f) n -= 1;
            const float f = static_cast<float>(n);
            d = v - f;
            error += std::fabs(static_cast<double>(f + d - v));
        }
    }
    g_systemCheckFloor = n;
    g_systemCheckError = error;
    g_systemCheckFraction = d;
    result.errorSum = error;
    result.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                           .count();
    return result;
}
