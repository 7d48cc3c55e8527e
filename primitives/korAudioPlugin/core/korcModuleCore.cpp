/*
 * Common base of the audio modules: it keeps a module's on/off switch, output adjust, preset
 * block, stream state and panel, while the sound itself is left to hooks that do nothing here. The
 * typed setters and getters take the engine lock, answer the enable and output adjust ids
 * themselves and pass other ids to the hooks. The switch is a set of gains and countdowns:
 * switchTo starts a move, the per-block methods carry it on, and settleSwitch ends it at once when
 * the stream is prepared or unprepared or a preset is applied.
 */
#include "primitives/korAudioPlugin/core/korcModuleCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "primitives/korAudioPlugin/engine/korDefaultCabinetRequest.h"
#include "primitives/korMessage/korGuiBridge.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/sessionlog/korLog.h"

namespace {
// Scope names as the session log shows them.
template <int B>
struct korScopeNames;
// The primary template has no definition, so a core with a B other than 0 or 1 does not compile
// until it gets its own set of names here.
template <>
struct korScopeNames<0> {
    static constexpr const char* prepare = "korcModuleCore<float, 0>::prepare";
    static constexpr const char* unprepare = "korcModuleCore<float, 0>::unprepare";
    static constexpr const char* getGUI = "korcModuleCore<float, 0>::getGUI";
    static constexpr const char* destroyGUI = "korcModuleCore<float, 0>::destroyGUI";
};
template <>
struct korScopeNames<1> {
    static constexpr const char* prepare = "korcModuleCore<double, 1>::prepare";
    static constexpr const char* unprepare = "korcModuleCore<double, 1>::unprepare";
    static constexpr const char* getGUI = "korcModuleCore<double, 1>::getGUI";
    static constexpr const char* destroyGUI = "korcModuleCore<double, 1>::destroyGUI";
};

// One OnGetParameter call; the typed getters hand on the field they serve.
struct korParameterReadout {
    float f = 0.0f;
    int32_t i = 0;
    bool b = false;
    bool ok = false;
};
// The caller's present value goes into the field it asks for, so an id the
// module does not answer leaves the caller's value as it was.
template <typename M, typename V>
korParameterReadout readParameterInto(M& module, int32_t id, const V* out) {
    // The hook gets three valid pointers even when out is null, so a caller can ask whether an id
    // is answered without taking the value.
    korParameterReadout r;
    if (out) {
        if constexpr (std::is_same_v<V, float>) r.f = *out;
        if constexpr (std::is_same_v<V, int32_t>) r.i = *out;
        if constexpr (std::is_same_v<V, bool>) r.b = *out;
    }
    r.ok = module.OnGetParameter(id, &r.f, &r.i, &r.b);
    return r;
}

// Holds the engine's critical section for the length of a scope, so every return path leaves it.
// The section is looked up once and kept, so Leave goes to the one that was entered. Without an
// engine, or with an engine that has no section, nothing is locked.
class korEngineLock {
public:
    explicit korEngineLock(Ux_miscNativeAccess* engine) : m_pSection(engine ? engine->getLock() : nullptr) {
        if (m_pSection) m_pSection->Enter();
    }
    ~korEngineLock() {
        if (m_pSection) m_pSection->Leave();
    }
    korEngineLock(const korEngineLock&) = delete;
    korEngineLock& operator=(const korEngineLock&) = delete;

private:
    korCriticalSection* m_pSection;
};
}  // namespace

// The adjust goes through its setter so that the dB value, the gain, the active flag and the ramp
// agree from the start: 0 dB gives gain 1 with the flag off.
template <typename T, int B>
korcModuleCore<T, B>::korcModuleCore(Ux_miscNativeAccess* engine) : m_pEngine(engine) {
    setOutputAdjust(0.0);
}

template <typename T, int B>
korcModuleCore<T, B>::~korcModuleCore() {
    m_workBuffers.release();
}

// ---------------------------------------------------------------- state

template <typename T, int B>
int32_t korcModuleCore<T, B>::getSplitterType() {
    // 0 means an ordinary module, whose switch fades between input and output. A module returning
    // 1 or 2 gets the dip of applySwitchDip instead.
    return 0;
}

// Turns false as soon as the switch goes off, although the module can still be heard until its
// move out has ended; isSwitchFading tells about that time.
template <typename T, int B>
bool korcModuleCore<T, B>::isActive() {
    return m_bPrepared && m_bEnabled;
}

// Takes the lock and leaves the rest to switchTo, which takes none itself. setParameterBool calls
// switchTo as well, under its own lock.
template <typename T, int B>
void korcModuleCore<T, B>::setEnabled(bool on) {
    korEngineLock lock(m_pEngine);
    switchTo(on);
}

template <typename T, int B>
bool korcModuleCore<T, B>::isSplitterSwitch() {
    const int32_t type = getSplitterType();
    return type == 1 || type == 2;
}

// For a splitter the move lasts until the routing has followed the switch and the dip is back at
// 1. For other modules it covers the wait for the first output, the output move and, when on, the
// time the input still needs to reach full level. The drain after switching off is not counted.
template <typename T, int B>
bool korcModuleCore<T, B>::isSwitchFading() {
    if (isSplitterSwitch()) return m_bRouting != m_bEnabled || m_switchGain < T(1);
    return m_switchLeft > 0 || m_switchWait > 0 || (m_bEnabled && m_switchInGain < T(1));
}

// Starts a move of the switch; the audio methods then carry it on sample by sample. m_bEnabled
// changes at once and the gains follow. The caller holds the engine lock.
template <typename T, int B>
void korcModuleCore<T, B>::switchTo(bool on) {
    const bool was = m_bEnabled;
    m_bEnabled = on;
    if (!m_bPrepared) {
        // A module that is not prepared has no stream to carry a move, so it takes its end state
        // directly.
        settleSwitch();
        return;
    }
    const double rate = static_cast<double>(getSampleRate());
    // At least one step, since the rate below divides by it; a sample rate of 0 or less counts as
    // 44100.
    const int32_t steps =
        std::max<int32_t>(1, static_cast<int32_t>(std::lround(kSwitchFadeSeconds * (rate > 0.0 ? rate : 44100.0))));
    m_switchRate = T(1) / static_cast<T>(steps);
    // A splitter's dip follows the switch from where it stands, block by
    // block (applySwitchDip).
    if (isSplitterSwitch()) return;
    // From where the move stands, at the full move's pace: a second press
    // during a move turns it back without a step.
    const T target = on ? T(1) : T(0);
    const T distance = std::fabs(target - m_switchGain);
    if (on) m_drainLeft = 0;  // back in the chain, its input coming in from where it stands
    // Out of silence, the output comes in once the module's own output
    // does (at most a second later).
    m_switchWait = 0;
    // The wait applies only from full silence. When a move is turned back halfway the module is
    // still sounding, so its gain can rise at once.
    if (on && m_switchGain <= T(0))
        m_switchWait = std::clamp<int32_t>(getOutputLag(), 0, static_cast<int32_t>(rate > 0.0 ? rate : 44100.0));
    if (distance == T(0)) {
        // Already there (on and off again between two blocks: the drain
        // that the on stopped goes on).
        m_switchLeft = 0;
        // Only a real change from on to off starts the drain. A repeated off finds was false and
        // leaves a drain under way with its counters as they are.
        if (!on && was) endSwitchOff();
        return;
    }
    // The move is shortened to the distance left, so the pace stays the same. With 100 steps for a
    // full move and the gain at 0.4, switching on gives 60 steps of 0.01; switching off gives 40
    // steps of -0.01.
    m_switchLeft = std::max<int32_t>(1, static_cast<int32_t>(std::lround(static_cast<double>(distance) * steps)));
    m_switchStep = (target - m_switchGain) / static_cast<T>(m_switchLeft);
}

// Scales the module's input in place while the switch moves. With the switch on and the gain at 1
// there is nothing to do. With the switch off the gain stays where it is: 1 leaves the loop at
// once, 0.5 halves the whole block. Null channels are skipped.
template <typename T, int B>
void korcModuleCore<T, B>::rampSwitchInput(T* const* in, int32_t channels, int32_t frames) {
    T g = m_switchInGain;
    if (g >= T(1) && m_bEnabled) return;
    for (int32_t i = 0; i < frames; ++i) {
        // On: up at the move's pace; off: held (the module is heard with
        // the input it had while its output moves out).
        if (m_bEnabled) g = std::min(T(1), g + m_switchRate);
        if (g >= T(1)) break;
        for (int32_t c = 0; c < channels; ++c)
            if (in[c]) in[c][i] *= g;
    }
    m_switchInGain = g;
}

template <typename T, int B>
void korcModuleCore<T, B>::fadeDrainInput(T* const* in, int32_t channels, int32_t frames) {
    T g = m_switchInGain;
    for (int32_t i = 0; i < frames; ++i) {
        g = g > m_switchRate ? g - m_switchRate : T(0);
        for (int32_t c = 0; c < channels; ++c)
            if (in[c]) in[c][i] *= g;
    }
    m_switchInGain = g;
}

// Counts one drained block. The drain ends after enough quiet frames in a row, or when its total
// time has run out; one block that is not quiet sets the quiet count back to 0. While the input
// gain is above 0 one frame is kept on the counter, so the drain cannot end before the input has
// faded out.
template <typename T, int B>
void korcModuleCore<T, B>::drained(int32_t frames, bool quiet) {
    m_drainQuiet = quiet ? m_drainQuiet + frames : 0;
    m_drainLeft -= frames;
    if (m_drainQuiet >= m_drainNeed) m_drainLeft = 0;
    if (m_drainLeft < 0) m_drainLeft = 0;
    // Its input goes out first, whatever it plays meanwhile.
    if (m_drainLeft == 0 && m_switchInGain > T(0)) m_drainLeft = 1;
}

// Called once the module's output is no longer heard. A module that keeps its state just stops,
// and its input gain goes to 0 so that the next switch on brings the input in from silence.
template <typename T, int B>
void korcModuleCore<T, B>::endSwitchOff() {
    if (keepsStateWhenOff()) {
        // It stops where it stands; on again, its input comes back in.
        m_switchInGain = T(0);
        return;
    }
    // Off: drain what it holds, unheard, its input faded out first.
    const double rate = static_cast<double>(getSampleRate());
    const double r = rate > 0.0 ? rate : 44100.0;
    const int64_t held = std::max<int32_t>(0, getHeldSamples());
    // Quiet must last for the held samples plus 0.05 s, so sound still inside a delay is not
    // missed; the drain as a whole is limited to the held samples plus 2 s. At 48000 with 1000
    // samples held that is 3400 quiet frames and at most 97000 frames, apart from the input fade.
    m_drainNeed = held + static_cast<int64_t>(0.05 * r);
    m_drainLeft = held + static_cast<int64_t>(2.0 * r);
    m_drainQuiet = 0;
}

// Drops any move, wait or drain and puts the gains where the switch stands. Call it after
// m_bEnabled has been set, because the routing and both gains are taken from it.
template <typename T, int B>
void korcModuleCore<T, B>::settleSwitch() {
    m_switchLeft = 0;
    m_switchWait = 0;
    m_drainLeft = 0;
    m_switchStep = T(0);
    m_bRouting = m_bEnabled;
    const bool splitter = isSplitterSwitch();
    // A splitter rests at 1 whether on or off, since its gain is a dip over the output and not a
    // mix. Another module rests at 0 when off, which mixSwitchFade turns into the plain input.
    m_switchGain = splitter || m_bEnabled ? T(1) : T(0);
    m_switchInGain = m_switchGain;
}

template <typename T, int B>
void korcModuleCore<T, B>::mixSwitchFade(T* const* out, const T* const* dry, int32_t channels, int32_t frames) {
    const T target = m_bEnabled ? T(1) : T(0);
    for (int32_t i = 0; i < frames; ++i) {
        // While the wait runs the gain stays at 0, so the input is heard and the module has time
        // to produce its first output.
        if (m_switchWait > 0) {
            --m_switchWait;
        } else if (m_switchLeft > 0) {
            m_switchGain += m_switchStep;
            if (--m_switchLeft == 0) {
                // Set to the exact end value because the added steps carry rounding errors, and
                // later tests compare the gain with 0 and 1.
                m_switchGain = target;
                if (!m_bEnabled) endSwitchOff();
            }
        }
        const T g = m_switchGain;
        for (int32_t c = 0; c < channels; ++c)
            if (out[c] && dry[c]) out[c][i] = dry[c][i] + g * (out[c][i] - dry[c][i]);
    }
}

// Tells whether the splitter's routing is in force for the coming block. It follows the switch
// only once applySwitchDip has brought the gain to 0, so call it before the block is routed and
// applySwitchDip after it. Until it has taken over the new routing, the following blocks stay
// silent.
template <typename T, int B>
bool korcModuleCore<T, B>::routesNow() {
    // At the bottom of the dip the routing the switch gives comes in.
    if (m_bRouting != m_bEnabled && m_switchGain <= T(0)) m_bRouting = m_bEnabled.load();
    return m_bPrepared && m_bRouting;
}

// Moves a splitter's output gain down while the routing differs from the switch, and up again once
// they agree. If the switch is turned back before the bottom is reached, routing and switch agree
// again and the gain climbs from where it stands without a change of routing.
template <typename T, int B>
void korcModuleCore<T, B>::applySwitchDip(T* const* out, int32_t channels, int32_t frames) {
    if (frames <= 0) return;
    const T rate = m_switchRate > T(0) ? m_switchRate : T(1);
    T g = m_switchGain;
    if (m_bRouting != m_bEnabled) {
        // Down at the move's pace, landing on the block's last sample: the
        // routing changes between two blocks, with nothing cut. The samples
        // the descent still needs end the block; those before keep the gain.
        const int32_t left = std::max<int32_t>(1, static_cast<int32_t>(std::lround(static_cast<double>(g / rate))));
        // The descent needs more samples than this block has, so it goes down over the whole block
        // and continues in the next one. With 100 samples to go and blocks of 64, 36 remain for
        // the second block.
        if (left > frames) {
            for (int32_t i = 0; i < frames; ++i) {
                g -= rate;
                for (int32_t c = 0; c < channels; ++c)
                    if (out[c]) out[c][i] *= g;
            }
            m_switchGain = std::max(T(0), g);
            return;
        }
        const int32_t hold = frames - left;
        const T top = g;
        for (int32_t i = 0; i < frames; ++i) {
            // With 8 frames, a gain of 1 and 4 samples of descent, the first four samples keep 1
            // and the rest get 0.75, 0.5, 0.25 and 0. Ending on the last sample puts the change of
            // routing exactly on the block border.
            const T gi = i < hold ? top : top * static_cast<T>(frames - 1 - i) / static_cast<T>(left);
            for (int32_t c = 0; c < channels; ++c)
                if (out[c]) out[c][i] *= gi;
        }
        m_switchGain = T(0);
        return;
    }
    // Up again from where it stands.
    for (int32_t i = 0; i < frames && g < T(1); ++i) {
        g = std::min(T(1), g + rate);
        for (int32_t c = 0; c < channels; ++c)
            if (out[c]) out[c][i] *= g;
    }
    m_switchGain = g;
}

template <typename T, int B>
int32_t korcModuleCore<T, B>::reservedQuery(int32_t, int32_t, int32_t) {
    return 0;
}

template <typename T, int B>
int32_t korcModuleCore<T, B>::reservedEntry() {
    return 0;
}

// Keeps the dB value, the gain and the active flag in step. For example 6 dB gives a gain of about
// 2, 40 dB is held at 32, and the silence value gives gain 0 and still counts as active.
template <typename T, int B>
void korcModuleCore<T, B>::setOutputAdjust(double db) {
    // From a setter, automation or a preset block alike: within the range of
    // the level faders.
    db = korHoldLevelDb(db, KOR_OUTPUT_ADJUST_MIN_DB, KOR_OUTPUT_ADJUST_MAX_DB);
    m_outputAdjustDb = static_cast<T>(db);
    m_outputGain = korIsSilenceDb(db) ? T(0) : static_cast<T>(std::exp(db / KOR_DB_DIVISOR));
    m_bOutputAdjustActive = std::fabs(db) > 0.1;
    // Within 0.1 dB of zero the adjust counts as off and the ramp aims at exactly 1, so
    // applyOutputGain can skip the block once the ramp has ended. A prepared module glides to the
    // new gain; one that is not prepared takes it at once.
    const T used = m_bOutputAdjustActive ? m_outputGain : T(1);
    if (m_bPrepared)
        m_outputRamp.setTarget(used);
    else
        m_outputRamp.snap(used);
}

// ------------------------------------------------------------ parameters

template <typename T, int B>
bool korcModuleCore<T, B>::setParameterText(int32_t id, const std::string& text) {
    korEngineLock lock(m_pEngine);
    return OnSetParameterText(id, text);
}

template <typename T, int B>
bool korcModuleCore<T, B>::setParameterBool(int32_t id, bool value) {
    korEngineLock lock(m_pEngine);
    if (id == KOR_CTRL_MODULE_ENABLE) {
        // No click and no silence of the chain: the module's output moves to
        // its input (or back) over a few milliseconds.
        switchTo(value);
        return true;
    }
    // The hook has one argument for each value type; the two that do not apply are passed as zero
    // or false, and the id tells the module which one to read.
    return OnSetParameter(id, 0.0f, 0, value);
}

template <typename T, int B>
bool korcModuleCore<T, B>::setParameterInt(int32_t id, int32_t value) {
    korEngineLock lock(m_pEngine);
    return OnSetParameter(id, 0.0f, value, false);
}

template <typename T, int B>
bool korcModuleCore<T, B>::setParameterFloat(int32_t id, float value) {
    korEngineLock lock(m_pEngine);
    if (id == KOR_CTRL_OUTPUT_ADJUST) {
        setOutputAdjust(static_cast<double>(value));
        return true;
    }
    return OnSetParameter(id, value, 0, false);
}

template <typename T, int B>
bool korcModuleCore<T, B>::getParameterData(int32_t id, float* out, int32_t count) {
    korEngineLock lock(m_pEngine);
    return OnGetParameterData(id, out, count);
}

template <typename T, int B>
bool korcModuleCore<T, B>::getParameterText(int32_t id, std::string& out) {
    korEngineLock lock(m_pEngine);
    return OnGetParameterText(id, out);
}

template <typename T, int B>
bool korcModuleCore<T, B>::getParameterBool(int32_t id, bool* out) {
    korEngineLock lock(m_pEngine);
    if (id == KOR_CTRL_MODULE_ENABLE) {
        if (out) *out = m_bEnabled;
        return true;
    }
    const korParameterReadout r = readParameterInto(*this, id, out);
    // Written back even when the id was not answered: readParameterInto started from the caller's
    // own value, so an untouched field changes nothing.
    if (out) *out = r.b;
    return r.ok;
}

template <typename T, int B>
bool korcModuleCore<T, B>::getParameterInt(int32_t id, int32_t* out) {
    korEngineLock lock(m_pEngine);
    const korParameterReadout r = readParameterInto(*this, id, out);
    if (out) *out = r.i;
    return r.ok;
}

template <typename T, int B>
bool korcModuleCore<T, B>::getParameterFloat(int32_t id, float* out) {
    korEngineLock lock(m_pEngine);
    if (id == KOR_CTRL_OUTPUT_ADJUST) {
        if (out) *out = static_cast<float>(m_outputAdjustDb);
        return true;
    }
    const korParameterReadout r = readParameterInto(*this, id, out);
    if (out) *out = r.f;
    return r.ok;
}

// --------------------------------------------------------- preset blocks

template <typename T, int B>
int32_t korcModuleCore<T, B>::getPresetBlockSize(int32_t type) {
    const int32_t header = korPresetHeaderSize(type);
    if (header == 0) return 0;
    // A negative payload size counts as empty. A payload of 20 bytes makes a block of 28 bytes in
    // the short form and 64 in the long form; an unknown type gives 0.
    const int32_t payload = getPresetSize();
    return (payload > 0 ? payload : 0) + header;
}

template <typename T, int B>
std::unique_ptr<uint8_t[]> korcModuleCore<T, B>::getPresetBlock(int32_t type) {
    const int32_t header = korPresetHeaderSize(type);
    if (header == 0) return nullptr;
    int32_t payloadSize = getPresetSize();
    if (payloadSize < 0) payloadSize = 0;
    // Zero-filled, so the payload part is defined even when OnGetPreset returns nothing. The
    // payload it does return must hold at least getPresetSize() bytes, since that many are copied.
    std::unique_ptr<uint8_t[]> block(new uint8_t[static_cast<size_t>(header + payloadSize)]());
    MODULE_PRESET_HEADER h;
    h.enabledCode = m_bEnabled ? KOR_TRUE : KOR_FALSE;
    h.monoCode = getChannelMode() == KOR_CHANNEL_MODE_MONO ? KOR_TRUE : KOR_FALSE;
    h.outputAdjustDb = static_cast<float>(m_outputAdjustDb);
    korWritePresetHeader(block.get(), type, h);
    if (payloadSize > 0) {
        std::unique_ptr<uint8_t[]> payload = OnGetPreset();
        if (payload) std::memcpy(block.get() + header, payload.get(), static_cast<size_t>(payloadSize));
    }
    return block;
}

// Switches the module on without a fade and has the hook restore its defaults, which a null
// payload of size 0 asks for. The stored channel mode is not set here.
template <typename T, int B>
int32_t korcModuleCore<T, B>::resetPreset() {
    m_bEnabled = true;
    settleSwitch();
    const int32_t result = OnSetPreset(nullptr, 0);
    // On a prepared module this glides back to 0 dB, unlike setPresetBlock, which jumps to the
    // stored adjust.
    setOutputAdjust(0.0);
    checkGuardBytes("resetting preset");
    return result;
}

// Applies a stored block: first the header (switch, channel mode and, in the long form, the output
// adjust), then the payload through OnSetPreset. An unknown type or a block shorter than its
// header returns 0 with nothing changed. The switch settles at once, so loading a preset starts no
// fade.
template <typename T, int B>
int32_t korcModuleCore<T, B>::setPresetBlock(const uint8_t* block, int32_t size, int32_t type) {
    const int32_t headerSize = korPresetHeaderSize(type);
    if (headerSize == 0) return 0;
    MODULE_PRESET_HEADER h;
    if (!korReadPresetHeader(block, size, type, h)) {
        KOR_LOG(KOR_LOG_ERROR, "Module %s: preset block of %d bytes is shorter than its %d-byte header. Ignored.",
                getName(), size, headerSize);
        return 0;
    }
    m_bEnabled = h.enabledCode == KOR_TRUE;
    settleSwitch();
    setChannelMode(h.monoCode == KOR_TRUE ? KOR_CHANNEL_MODE_MONO : KOR_CHANNEL_MODE_STEREO);
    if (type == KOR_PRESET_BLOCK_LONG) {
        // A stored block applies as it stands: no move from the adjust before.
        setOutputAdjust(static_cast<double>(korSanitizeStored(h.outputAdjustDb)));
        m_outputRamp.snap(m_bOutputAdjustActive ? m_outputGain : T(1));
    }

    const int32_t payloadSize = size - headerSize;
    const int32_t currentBlockSize = getPresetBlockSize(type);
    // With a payload of 100 bytes the long block is 144 bytes. One of 104 carries only 60 payload
    // bytes, so the defaults go in first and the values it lacks do not stay from the preset
    // before.
    if (size != currentBlockSize) {
        KOR_LOG(KOR_LOG_STATUS,
                "Module preset size differs from current version, probably an old version. Applying default "
                "values first.");
        OnSetPreset(nullptr, 0);
        checkGuardBytes("resetting preset due to bad preset");
        // The block is too short for a module that takes no older presets: it keeps the defaults
        // just applied along with the header's settings, and the payload is not read.
        if (size < currentBlockSize && !acceptsOlderPresets()) {
            KOR_LOG(KOR_LOG_STATUS, "Module does not accept older version presets");
            return 1;
        }
    }
    int32_t handOver = payloadSize;
    const int32_t own = getPresetSize();
    // A longer payload is cut to the module's own size unless acceptsPresetSize agrees to it. With
    // 120 bytes stored and 100 of its own, the module gets the first 100.
    if (payloadSize > own && !acceptsPresetSize(payloadSize)) {
        KOR_LOG(KOR_LOG_STATUS, "Module %s reads %d of the %d payload bytes; the rest is ignored.", getName(),
                own > 0 ? own : 0, payloadSize);
        handOver = own > 0 ? own : 0;
    }
    const int32_t result = OnSetPreset(block + headerSize, handOver);
    checkGuardBytes("loading preset");
    return result;
}

// Helper for modules that keep their preset as one plain record, which must be at least
// getPresetSize() bytes long. A null record gives zeros, and the extra byte means the array has an
// element even for an empty preset.
template <typename T, int B>
std::unique_ptr<uint8_t[]> korcModuleCore<T, B>::copyPresetRecord(const void* record) {
    int32_t n = getPresetSize();
    if (n < 0) n = 0;
    std::unique_ptr<uint8_t[]> out(new uint8_t[static_cast<size_t>(n) + 1]());
    if (record && n > 0) std::memcpy(out.get(), record, static_cast<size_t>(n));
    return out;
}

// Counterpart of copyPresetRecord. Copies the shorter of the two sizes, so bytes beyond a short
// payload keep what the record held, such as the defaults set beforehand. A null payload, which
// OnSetPreset receives for a reset, copies nothing and returns 0; the defaults must then be set by
// the module itself.
template <typename T, int B>
int32_t korcModuleCore<T, B>::applyPresetRecord(void* record, int32_t recordSize, const void* payload,
                                                int32_t size) {
    if (!payload || !record) return 0;
    int32_t n = size < recordSize ? size : recordSize;
    if (n > 0) std::memcpy(record, payload, static_cast<size_t>(n));
    return 1;
}

template <typename T, int B>
bool korcModuleCore<T, B>::acceptsOlderPresets() {
    return false;
}

template <typename T, int B>
bool korcModuleCore<T, B>::acceptsPresetSize(int32_t payloadSize) {
    // Only payloads up to the module's own size pass; a module that can read longer ones overrides
    // this and then receives them whole.
    return getPresetSize() >= payloadSize;
}

// ---------------------------------------------------------------- stream

template <typename T, int B>
void korcModuleCore<T, B>::prepare() {
    KOR_LOG_SCOPE(korScopeNames<B>::prepare);
    if (m_bPrepared) {
        KOR_LOG(KOR_LOG_STATUS, "Already prepared... Returning...");
        return;
    }
    // The hold on processing is requested before the lock is taken and given back in
    // finishPrepare. The early return stands above it, so the two calls stay paired.
    doSkipProcessing();
    korEngineLock lock(m_pEngine);
    OnPrepare();
    finishPrepare();
}

// Same steps as prepare, but without taking the engine lock.
template <typename T, int B>
void korcModuleCore<T, B>::prepareOutsideChain() {
    KOR_LOG_SCOPE(korScopeNames<B>::prepare);
    if (m_bPrepared) return;
    doSkipProcessing();
    OnPrepare();
    finishPrepare();
}

// Shared end of both prepare methods, run after OnPrepare. It lets processing go on, arms the
// start fades from silence and brings switch and ramp to rest.
template <typename T, int B>
void korcModuleCore<T, B>::finishPrepare() {
    checkGuardBytes("preparing stream");
    dontSkipProcessing();
    m_bStartFadeInput = true;
    m_bStartFadeOutput = true;
    m_startFadeInputGain = T(0);
    m_startFadeOutputGain = T(0);
    // One step per sample, so the ramp length depends on the sample rate: 768 steps at 48000. The
    // snap that follows ends a move left over from an earlier stream.
    m_outputRamp.setSteps(korParamRampSteps(static_cast<double>(getSampleRate()), 1));
    m_outputRamp.snap(m_bOutputAdjustActive ? m_outputGain : T(1));
    m_bPrepared = true;
    settleSwitch();
    reflectPresetOnGUI();
}

template <typename T, int B>
void korcModuleCore<T, B>::unprepare() {
    KOR_LOG_SCOPE(korScopeNames<B>::unprepare);
    if (!m_bPrepared) {
        KOR_LOG(KOR_LOG_STATUS, "Already unprepared... Returning...");
        return;
    }
    doSkipProcessing();
    korEngineLock lock(m_pEngine);
    OnUnprepare();
    checkGuardBytes("unpreparing stream");
    dontSkipProcessing();
    m_bPrepared = false;
    settleSwitch();
}

// Takes no lock and does not hold off processing, unlike unprepare.
template <typename T, int B>
void korcModuleCore<T, B>::unprepareOutsideChain() {
    KOR_LOG_SCOPE(korScopeNames<B>::unprepare);
    if (!m_bPrepared) return;
    OnUnprepare();
    checkGuardBytes("unpreparing stream");
    m_bPrepared = false;
    settleSwitch();
}

template <typename T, int B>
bool korcModuleCore<T, B>::isPrepared() {
    return m_bPrepared;
}

// Drops the pointer without destroying the panel, for a panel that goes away by other means than
// destroyGUI.
template <typename T, int B>
void korcModuleCore<T, B>::forgetGUI() {
    m_pPanel = nullptr;
}

template <typename T, int B>
int32_t korcModuleCore<T, B>::getChannelMode() {
    return m_iChannelMode;
}

template <typename T, int B>
void korcModuleCore<T, B>::setChannelMode(int32_t mode) {
    m_iChannelMode = mode;
}

// --------------------------------------------------------- detail dialog

template <typename T, int B>
int32_t korcModuleCore<T, B>::OnCreateTweakComponents(Ux_tweakModuleDialog*) {
    return 0;
}
template <typename T, int B>
void korcModuleCore<T, B>::OnTweakTonestack(Ux_korTweakPage*, int32_t) {}
template <typename T, int B>
void korcModuleCore<T, B>::OnTweakTube(Ux_korTweakPage*, int32_t) {}
template <typename T, int B>
void korcModuleCore<T, B>::OnTweakMiking(Ux_korTweakPage*, int32_t) {}
template <typename T, int B>
void korcModuleCore<T, B>::OnTweakSpeakers(Ux_korTweakPage*, int32_t) {}
template <typename T, int B>
void korcModuleCore<T, B>::OnTweakCabinetBox(Ux_korTweakPage*, int32_t) {}
template <typename T, int B>
void korcModuleCore<T, B>::OnTweakGenfilter(Ux_korTweakPage*, int32_t) {}

template <typename T, int B>
double korcModuleCore<T, B>::getExtraValue() {
    return 0.0;
}

// ---------------------------------------------------------- engine access

template <typename T, int B>
float korcModuleCore<T, B>::getSampleRate() {
    // The fallback of 44100 lets a module work out its rates and fades without an engine.
    return m_pEngine ? m_pEngine->getInternalSampleRate() : 44100.0f;
}

template <typename T, int B>
void korcModuleCore<T, B>::doSkipProcessing() {
    if (m_pEngine) m_pEngine->doSkipProcessing(false, false);
}

template <typename T, int B>
void korcModuleCore<T, B>::dontSkipProcessing() {
    if (m_pEngine) m_pEngine->dontSkipProcessing();
}

// For sections that do not fit one scope; each call needs its own unlockEngine. Within a scope
// korEngineLock does the pairing itself.
template <typename T, int B>
void korcModuleCore<T, B>::lockEngine() {
    if (m_pEngine && m_pEngine->getLock()) m_pEngine->getLock()->Enter();
}

template <typename T, int B>
void korcModuleCore<T, B>::unlockEngine() {
    if (m_pEngine && m_pEngine->getLock()) m_pEngine->getLock()->Leave();
}

// Runs process() on plain sample arrays in place: it copies them into the work buffers as T,
// processes and copies the result back. At most two channels are handled; further ones stay as
// they are. No switch fade, start fade or output adjust is applied around the call.
template <typename T, int B>
template <typename S>
void korcModuleCore<T, B>::processPlainArrays(S** channels, int32_t frames, int32_t channelCount) {
    if (!channels || frames <= 0) return;
    if (channelCount > 2) channelCount = 2;
    if (channelCount < 1) return;
    // Both records grow whatever the channel count.
    if (!m_workBuffers.template grow<T>(frames)) return;
    // All channels are checked before the first copy, so a null one leaves every array unchanged.
    for (int32_t c = 0; c < channelCount; ++c) {
        if (!channels[c]) return;
    }
    for (int32_t c = 0; c < channelCount; ++c) {
        T* dst = m_workBuffers[c].template data<T>();
        const S* src = channels[c];
        for (int32_t i = 0; i < frames; ++i) dst[i] = static_cast<T>(src[i]);
    }
    process(&m_workBuffers, frames, channelCount);
    for (int32_t c = 0; c < channelCount; ++c) {
        const T* src = m_workBuffers[c].template data<T>();
        S* dst = channels[c];
        for (int32_t i = 0; i < frames; ++i) dst[i] = static_cast<S>(src[i]);
    }
}

template <typename T, int B>
void korcModuleCore<T, B>::processFloatBuffers(float** channels, int32_t frames, int32_t channelCount) {
    processPlainArrays<float>(channels, frames, channelCount);
}

template <typename T, int B>
void korcModuleCore<T, B>::processDoubleBuffers(double** channels, int32_t frames, int32_t channelCount) {
    processPlainArrays<double>(channels, frames, channelCount);
}

// ----------------------------------------------------- cabinets and panel

template <typename T, int B>
std::string korcModuleCore<T, B>::getDefaultCabinet() {
    return std::string();
}

template <typename T, int B>
bool korcModuleCore<T, B>::acceptsDefaultCabinet() {
    return false;
}

template <typename T, int B>
void korcModuleCore<T, B>::loadDefaultCabinet(const std::string&) {}

template <typename T, int B>
void korcModuleCore<T, B>::reflectPresetOnGUI() {
    // The face belongs to the GUI thread: any other thread asks the engine,
    // which names the module to the GUI thread by its serial.
    if (korGuiIsGuiThread()) {
        if (m_pPanel) m_pPanel->reflectPresetOnGUI(false);
    } else if (auto* lookup = dynamic_cast<Ux_korModuleLookup*>(m_pEngine)) {
        // Reached only when the engine also offers the lookup interface; with another engine, or
        // none, the request is dropped.
        lookup->requestPanelRefresh(this);
    }
}

// The panel is created on the first call and handed out again until destroyGUI or forgetGUI clears
// it; parent is not used while a panel exists. If createGUI returns null, the next call tries
// again.
template <typename T, int B>
Ux_korModulePanel* korcModuleCore<T, B>::getGUI(wxWindow* parent) {
    korEngineLock lock(m_pEngine);
    KOR_LOG_SCOPE(korScopeNames<B>::getGUI);
    if (m_pPanel) return m_pPanel;
    m_pPanel = createGUI(parent, korPoint{0, 0});
    return m_pPanel;
}

template <typename T, int B>
void korcModuleCore<T, B>::destroyGUI() {
    korEngineLock lock(m_pEngine);
    KOR_LOG_SCOPE(korScopeNames<B>::destroyGUI);
    if (m_pPanel) {
        Ux_korModulePanel* panel = m_pPanel;
        // Cleared before the panel is destroyed, so a call back into the module meanwhile does not
        // find a panel that is going down.
        m_pPanel = nullptr;
        panel->destroyPanel();
    }
    checkGuardBytes("closing GUI");
}

// ----------------------------------------------------------- audio thread

template <typename T, int B>
void korcModuleCore<T, B>::applyStartFade(korcChannelBuffers* buffers, int32_t frames, int32_t channelMode,
                                          bool inputSide) {
    // Input and output each have their own flag and gain, so the two fades run independently of
    // each other across blocks. finishPrepare arms both.
    bool& running = inputSide ? m_bStartFadeInput : m_bStartFadeOutput;
    T& gain = inputSide ? m_startFadeInputGain : m_startFadeOutputGain;
    if (!running || !buffers) return;
    // Equals 10 divided by the sample rate, which makes the fade a tenth of a second: at 44100
    // about 4410 samples.
    const T step = T(1000) / (static_cast<T>(getSampleRate()) * T(100));
    // Channel 0 fades in mono and stereo, channel 1 only in stereo; any other
    // mode only advances the gain.
    const bool stereo = channelMode == KOR_CHANNEL_MODE_STEREO;
    T* left = stereo || channelMode == KOR_CHANNEL_MODE_MONO ? buffers->buffers[0].template data<T>() : nullptr;
    T* right = stereo ? buffers->buffers[1].template data<T>() : nullptr;
    for (int32_t i = 0; i < frames; ++i) {
        gain = gain + step;
        // The sample that reaches full gain and the rest of the block stay unscaled, and later
        // blocks return at the top.
        if (gain >= T(1)) {
            running = false;
            return;
        }
        if (left) left[i] *= gain;
        if (right) right[i] *= gain;
    }
}

template <typename T, int B>
void korcModuleCore<T, B>::applyOutputGain(korcChannelBuffers* buffers, int32_t frames, int32_t channelMode) {
    // A mode of 0 or less applies nothing, 1 scales the first channel, and 2 or more scales both.
    if (!buffers || channelMode <= 0) return;
    const int32_t channels = channelMode >= KOR_CHANNEL_MODE_STEREO ? 2 : 1;
    T* p[2] = {buffers->buffers[0].template data<T>(), channels == 2 ? buffers->buffers[1].template data<T>() : nullptr};
    // The ramp advances once per frame for both channels together, so they keep the same gain.
    // When it lands inside the block, next() goes on returning the target for the remaining
    // samples.
    if (m_outputRamp.moving()) {
        for (int32_t i = 0; i < frames; ++i) {
            const T g = m_outputRamp.next();
            if (p[0]) p[0][i] *= g;
            if (p[1]) p[1][i] *= g;
        }
        return;
    }
    // At rest an adjust that counts as off leaves the samples untouched.
    if (!m_bOutputAdjustActive) return;
    const T g = m_outputGain;
    for (T* q : p) {
        if (!q) continue;
        for (int32_t i = 0; i < frames; ++i) q[i] *= g;
    }
}

// ------------------------------------------------------------------ hooks

template <typename T, int B>
void korcModuleCore<T, B>::resetChannelMode() {
    setChannelMode(getDefaultChannelMode());
}

template <typename T, int B>
void korcModuleCore<T, B>::OnPrepare() {}

template <typename T, int B>
void korcModuleCore<T, B>::OnUnprepare() {}

template <typename T, int B>
void korcModuleCore<T, B>::process(korcChannelBuffers*, int32_t, int32_t) {}

template <typename T, int B>
void korcModuleCore<T, B>::mergeChains(korcChannelBuffers*, korcChannelBuffers*, korcChannelBuffers*, int32_t,
                                       int32_t) {}

template <typename T, int B>
void korcModuleCore<T, B>::OnMidiMessage(uint8_t, uint8_t, uint8_t) {}

template <typename T, int B>
bool korcModuleCore<T, B>::OnSetParameterText(int32_t, const std::string&) {
    return false;
}

template <typename T, int B>
bool korcModuleCore<T, B>::OnSetParameter(int32_t, float, int32_t, bool) {
    return false;
}

template <typename T, int B>
bool korcModuleCore<T, B>::OnGetParameterData(int32_t, float*, int32_t) {
    return false;
}

template <typename T, int B>
bool korcModuleCore<T, B>::OnGetParameterText(int32_t, std::string&) {
    return false;
}

template <typename T, int B>
bool korcModuleCore<T, B>::OnGetParameter(int32_t, float*, int32_t*, bool*) {
    return false;
}

template <typename T, int B>
int32_t korcModuleCore<T, B>::getDefaultChannelMode() {
    return KOR_CHANNEL_MODE_STEREO;
}

// ------------------------------------------------------------ guard words

template <typename T, int B>
void korcModuleCore<T, B>::checkGuardBytes(const char* action) {
    // Compares up to four guard words with their fixed value; a changed word means something wrote
    // over it. Null pointers are skipped. Callers run this right after a hook or the panel's
    // destruction, so the action text names the step during which the damage showed up.
    int32_t* const guards[4] = {pCheckGuardBytes00, pCheckGuardBytes01, pCheckGuardBytes02, pCheckGuardBytes03};
    bool failed = false;
    for (int i = 0; i < 4; ++i) {
        if (guards[i] && *guards[i] != KOR_GUARD_BYTES) {
            KOR_LOG(KOR_LOG_BUG, "Module %s => pCheckGuardBytes%02d != KOR_GUARD_BYTES => 0x%08x", getName(), i,
                    static_cast<unsigned>(*guards[i]));
            failed = true;
        }
    }
    // Every damaged word has its own log line, but the user sees a single message for the whole
    // check.
    if (failed) {
        korMessage(KOR_MB_OK | KOR_MB_ICON_ERROR,
                   "Error - Please contact Dunmor\nthat the following error has occured:\nWhen %s, \"%s\" has "
                   "corrupt guard bytes",
                   action ? action : "", getName());
    }
}

// The member definitions are in this source file, so each combination in use must be instantiated
// here for other files to link. A new one also needs its own korScopeNames.
template class korcModuleCore<float, 0>;
template class korcModuleCore<double, 1>;
