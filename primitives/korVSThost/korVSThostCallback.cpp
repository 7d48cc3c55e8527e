// The host callback: the requests a hosted plug-in makes of its host.
#include <algorithm>
#include <climits>
#include <cstring>

#include "primitives/korVSThost/korVSThost.h"
#include "primitives/sessionlog/korLog.h"

namespace {
// One flag per thread, so marking the audio thread does not silence logging on the others.
thread_local bool t_onAudioThread = false;

// Unhandled requests, each logged once per process: 0 not seen, 1 seen on
// the audio thread and not yet logged, 2 logged. Opcodes outside 0..255
// share the last slot (the first one seen is logged).
constexpr int32_t kSlots = 257;
// Static storage starts at zero, so every slot begins as not seen without any set-up.
std::atomic<uint8_t> g_unhandled[kSlots];
// Keeps the real opcode, because the shared slot's index does not tell it: 300 and -5 both land in
// slot 256.
std::atomic<int32_t> g_unhandledOpcode[kSlots];
std::atomic<bool> g_pending{false};

int32_t slotOf(int32_t opcode) { return (opcode >= 0 && opcode < kSlots - 1) ? opcode : kSlots - 1; }

// On the audio thread a request is only marked with atomics, and flushCallbackLog writes the line
// later. Other threads log at once.
void noteUnhandled(int32_t opcode) {
    const int32_t s = slotOf(opcode);
    if (g_unhandled[s].load(std::memory_order_relaxed) == 2) return;
    if (t_onAudioThread) {
        uint8_t expected = 0;
        // Only the step from 0 to 1 records an opcode, so later requests for the same slot do not
        // overwrite the first one.
        if (g_unhandled[s].compare_exchange_strong(expected, 1)) {
            g_unhandledOpcode[s].store(opcode);
            g_pending.store(true);
        }
        return;
    }
    // The exchange lets just one of several racing threads see the old state and log. It also
    // takes over a slot still at 1, which the flush then skips.
    if (g_unhandled[s].exchange(2) != 2) KOR_LOG(KOR_LOG_VERBOSE, "HostCallback: Unhandled opcode = %d", opcode);
}

// size counts the terminator and must be at least 1, since size - 1 would wrap at 0. Longer texts
// are cut to fit.
void copyText(void* ptr, const char* text, size_t size) {
    char* out = static_cast<char*>(ptr);
    const size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(out, text, n);
    out[n] = 0;
}
}  // namespace

// Saves the earlier value instead of assuming false, so when scopes nest, the end of the inner one
// leaves the thread marked.
korVSThostAudioThreadScope::korVSThostAudioThreadScope() : bPrevious(t_onAudioThread) { t_onAudioThread = true; }
korVSThostAudioThreadScope::~korVSThostAudioThreadScope() { t_onAudioThread = bPrevious; }
bool korVSThostOnAudioThread() { return t_onAudioThread; }

void korVSThost::flushCallbackLog() {
    // The audio thread returns before the exchange and so leaves the pending mark standing.
    // Clearing it ahead of the loop means a request noted during the loop sets it again for the
    // next flush.
    if (t_onAudioThread || !g_pending.exchange(false)) return;
    for (int32_t s = 0; s < kSlots; ++s) {
        uint8_t expected = 1;
        if (g_unhandled[s].compare_exchange_strong(expected, 2))
            KOR_LOG(KOR_LOG_VERBOSE, "HostCallback: Unhandled opcode = %d", g_unhandledOpcode[s].load());
    }
}

VstTimeInfo* korVSThost::fillTimeInfo() {
    m_timeInfo = VstTimeInfo{};
    const double rate = fLastSampleRate;
    // Until the plug-in has been given a rate there is no position to tell.
    if (!(rate > 0.0)) return &m_timeInfo;
    m_timeInfo.samplePos = dSamplePosition;
    m_timeInfo.sampleRate = rate;
    m_timeInfo.nanoSeconds = dSamplePosition * 1.0e9 / rate;
    // At the fixed 120 beats per minute two quarter notes pass each second. At 48000 Hz, position
    // 24000 is 0.5 seconds, so nanoSeconds is 5.0e8 and ppqPos is 1.0.
    m_timeInfo.ppqPos = dSamplePosition / rate * 2.0;
    m_timeInfo.tempo = 120.0;
    m_timeInfo.timeSigNumerator = 4;
    m_timeInfo.timeSigDenominator = 4;
    m_timeInfo.flags = kVstTransportPlaying | kVstNanosValid | kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid;
    return &m_timeInfo;
}

intptr_t HostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    (void)opt;
    // A null record is let through, since a plug-in may ask for the version from its entry
    // function, before it has a record to pass.
    if (effect && effect->magic != kEffectMagic) return 0;
    korVSThost* host = effect ? reinterpret_cast<korVSThost*>(effect->resvd1) : nullptr;
    if (!t_onAudioThread) korVSThost::flushCallbackLog();
    switch (opcode) {
        // These are known requests answered with 0 on purpose. Listing them keeps them out of the
        // unhandled log.
        case audioMasterAutomate:
        case audioMasterIdle:
        case audioMasterWantMidi:
        case audioMasterTempoAt:
        case audioMasterNeedIdle:
        case audioMasterGetSampleRate:
        case audioMasterGetCurrentProcessLevel:
            return 0;
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterGetTime:
            // The plug-in gets a pointer into the host object, and the next time request
            // overwrites that record.
            return host ? reinterpret_cast<intptr_t>(host->fillTimeInfo()) : 0;
        case audioMasterGetVendorString:
            if (!ptr) return 0;
            copyText(ptr, korVSThost::vendorText, kVstMaxVendorStrLen);
            return 1;
        case audioMasterGetProductString:
            if (!ptr) return 0;
            copyText(ptr, korVSThost::productText, kVstMaxProductStrLen);
            return 1;
        case audioMasterGetVendorVersion:
            return korVSThost::vendorVersion;
        // value is pointer-sized and is narrowed to 32 bits for requestSize, hence the upper bound
        // on it; index is already 32 bits wide.
        case audioMasterSizeWindow: {
            // index width, value height; the editor window resizes itself on
            // the GUI thread.
            // A plug-in thread never waits for the link: the GUI thread may
            // hold it while it waits for that thread inside the editor.
            if (!host || index <= 0 || value <= 0 || value > INT32_MAX) return 0;
            korVSTEditorLink& link = *host->editorLink();
            std::unique_lock<std::recursive_mutex> lock(link.lock, std::try_to_lock);
            if (!lock.owns_lock() || !link.editor) return 0;
            return link.editor->requestSize(index, static_cast<int32_t>(value)) ? 1 : 0;
        }
        case audioMasterCanDo: {
            if (!ptr) {
                // On the audio thread these lines are dropped, not queued; only unhandled opcodes
                // are kept for later.
                if (!t_onAudioThread) KOR_LOG(KOR_LOG_ERROR, "Plug-in sent NULL pointer as string");
                return 0;
            }
            const char* text = static_cast<const char*>(ptr);
            if (!t_onAudioThread) KOR_LOG(KOR_LOG_STATUS, "VST plug-in ask if host can do: %s", text);
            static const char* const known[] = {"sendVstEvents", "sendVstMidiEvents", "supplyIdle", "sizeWindow",
                                                "sendVstMidiEventFlagIsRealtime"};
            // The match is exact, including case. Any other text gets 0.
            for (const char* k : known)
                if (std::strcmp(text, k) == 0) return 1;
            return 0;
        }
        default:
            noteUnhandled(opcode);
            return 0;
    }
}
