// The convolution reverb module (registered by modules/reverb_3.cpp); the
// class is here so that tests can reach its convolver.
//
// Convolution reverb: each channel convolved with a room impulse from the
// installation's "reverbs/" folder through one class-9 FFT convolver (N 512,
// partitions of 256 samples, normally at half the rate), which also runs the
// three-band equaliser and the dry/wet blend.
//
// The impulse name is outside input (presets, hosts, the panel): whatever it
// says, only a file inside the reverbs folder is ever opened. A bare name is
// joined to the folder (no ".." may climb out of it); a full path is taken
// only when it lies inside the folder. Anything else is refused like a
// missing file: the stored name stays, the previous impulse keeps playing
// and the player is told through the module message sink.
//
// Loading never reads the file under the engine lock when the caller does
// not hold it already: the record and rate are taken under the lock, the
// file is read and transformed without it, and only the swap happens under
// it. When two loads overlap, only the newest is installed.
#pragma once
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "modules/amp/korAmpSpringReverb.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korAudioPlugin/core/korCriticalSection.h"
#include "primitives/korConvolver/korcFFTConvolver.h"
#include "primitives/korConvolver/korcImpulseSettings.h"
#include "primitives/sessionlog/korLog.h"

struct korReverb3Record {
    korcImpulseSettings impulse;  // 0..335: name, folder and half-rate flags, mix, equaliser
    uint8_t reserved[64];
};
static_assert(sizeof(korReverb3Record) == 400, "the reverb_3 record is 400 bytes");
static_assert(offsetof(korReverb3Record, reserved) == 336);

inline constexpr int32_t kReverb3IdName = 116;
inline constexpr int32_t kReverb3IdUseFolder = 118;
inline constexpr int32_t kReverb3IdMix = 162;
inline constexpr int32_t kReverb3IdLow = 12;
inline constexpr int32_t kReverb3IdMid = 16;
inline constexpr int32_t kReverb3IdHigh = 65;
inline constexpr int32_t kReverb3SizeClass = 9;
inline constexpr const char* kReverb3DefaultImpulse = "Default.ewav";


struct reverb_3_traits : korTraitsDefaults {
    static constexpr const char* kName = "reverb_3";
    static constexpr int32_t kCategory = KOR_CATEGORY_EFFECTS;
    static constexpr const char* kPanel = "reverb_3_gui";
    static constexpr int32_t kChannelMode = KOR_CHANNEL_MODE_STEREO;
    using Record = korReverb3Record;
    // The name, both flags and the mix; the equaliser fields keep their values.
    static void writeDefaults(Record& r) {
        korcImpulseSettings& s = r.impulse;
        std::memset(s.szFileName, 0, sizeof s.szFileName);
        std::memcpy(s.szFileName, kReverb3DefaultImpulse, std::strlen(kReverb3DefaultImpulse));
        s.iUseFolder = KOR_TRUE;
        s.iHalfRate = KOR_TRUE;
        s.fMix = 1.0f;
        s.iReserved = 0;
    }
};

template <typename T, int B>
class reverb_3 : public korModuleFrame<reverb_3<T, B>, reverb_3_traits, T, B> {
    using Frame = korModuleFrame<reverb_3, reverb_3_traits, T, B>;
    using Conv = Ux_fftconv<T, B>;
    using Conv9 = korcFFTConvolver<T, B, 9, 512>;

public:
    using Frame::Frame;

    static std::span<const korFrame::Control<reverb_3>> controlTable() {
        using C = korFrame::Control<reverb_3>;
        using K = korControlKind;
        constexpr size_t at = offsetof(korReverb3Record, impulse);
        static constexpr C k[] = {
            {.id = kReverb3IdUseFolder, .kind = K::Switch, .field = at + offsetof(korcImpulseSettings, iUseFolder)},
            {.id = kReverb3IdMix, .kind = K::Float, .field = at + offsetof(korcImpulseSettings, fMix), .apply = &reverb_3::onMix,
             .store = &korSpringMixStore, .read = &korSpringMixRead, .smooth = korSmooth::Linear},
            {.id = kReverb3IdLow, .kind = K::Float, .field = at + offsetof(korcImpulseSettings, fLowGainDb), .apply = &reverb_3::onBand},
            {.id = kReverb3IdMid, .kind = K::Float, .field = at + offsetof(korcImpulseSettings, fMidGainDb), .apply = &reverb_3::onBand},
            {.id = kReverb3IdHigh, .kind = K::Float, .field = at + offsetof(korcImpulseSettings, fHighGainDb), .apply = &reverb_3::onBand},
        };
        return k;
    }

    // ---- the impulse name (116): stored under the lock, loaded without it ----
    bool setParameterText(int32_t id, const std::string& text) override {
        if (id != kReverb3IdName) return Frame::setParameterText(id, text);
        {
            korCriticalSectionLocker lock(engineLock());
            storeName(text);
        }
        reloadImpulse();
        return false;
    }
    bool OnSetParameterText(int32_t id, const std::string& text) override {
        if (id != kReverb3IdName) return false;
        storeName(text);
        reloadImpulse();
        return false;
    }
    bool OnGetParameterText(int32_t id, std::string& out) override {
        if (id == kReverb3IdName) out = storedName();
        return false;
    }

    int32_t tweakStages(Ux_tweakModuleDialog& dialog) {
        korcImpulseSettings& s = this->m_record.impulse;
        const struct {
            float* value;
            const char* label;
            float lo, hi;
        } stages[] = {
            {&s.fLowFrequency, "Low end frequency adjust", 50.0f, 500.0f},
            {&s.fMidFrequency, "Mid frequency adjust", 100.0f, 1500.0f},
            {&s.fHighFrequency, "High end frequency adjust", 500.0f, 5000.0f},
        };
        for (const auto& st : stages) {
            dialog.addFloat32(st.value, nullptr, st.label, st.lo, st.hi, 5.0f);
            ++dialog.iCurrentColumn;
        }
        return 1;
    }

    void onPrepare() { reloadImpulse(); }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        if (!buffers || frames <= 0 || !m_conv) return;
        const int32_t n = channels < 2 ? 1 : 2;
        T* x[2] = {buffers->buffers[0].template data<T>(), n > 1 ? buffers->buffers[1].template data<T>() : nullptr};
        if (!x[0] || (n > 1 && !x[1])) return;
        m_conv->processBlock(x, frames, n);
    }

    // ---- read-outs for tests ----
    const Conv* impulseConvolver() const { return m_conv.get(); }

private:
    korCriticalSection* engineLock() {
        Ux_miscNativeAccess* e = this->getEngine();
        return e ? e->getLock() : nullptr;
    }

    // At most 255 bytes and a terminating zero; the rest of the field is cleared.
    void storeName(const std::string& text) {
        char* f = this->m_record.impulse.szFileName;
        std::memset(f, 0, sizeof this->m_record.impulse.szFileName);
        std::memcpy(f, text.data(), std::min(text.size(), korMaxImpulseName));
    }
    std::string storedName() const {
        const korcImpulseSettings& s = this->m_record.impulse;
        return std::string(s.szFileName, s.fileNameLength());
    }

    // The record the loader is given for a stored one: the name made safe
    // (a bare name below the folder, or a full path that lies inside it);
    // false when the name may not be opened. `shown` is the path the player
    // is told about.
    static bool safeSettings(const korcImpulseSettings& stored, const std::string& folder, korcImpulseSettings& out,
                             std::string& shown) {
        std::memcpy(static_cast<void*>(&out), &stored, sizeof out);
        const bool joined = stored.iUseFolder == KOR_TRUE;
        const std::string raw(stored.szFileName, stored.fileNameLength());
        shown = joined ? folder + raw : raw;
        const std::string name = korImpulseNameFromPayload(stored.szFileName, sizeof stored.szFileName, std::string(), !joined);
        if (name.empty()) return false;
        const bool full = name[0] == '/';
        if (!korPathInsideFolder(full ? name : folder + name, folder)) return false;
        std::memset(out.szFileName, 0, sizeof out.szFileName);
        std::memcpy(out.szFileName, name.data(), std::min(name.size(), korMaxImpulseName));
        out.iUseFolder = full ? 0 : KOR_TRUE;
        return true;
    }

    void reloadImpulse() {
        korCriticalSection* lock = engineLock();
        korcImpulseSettings job;
        uint64_t serial = 0;
        float rate = 44100.0f;
        bool haveConv = false;
        {
            korCriticalSectionLocker held(lock);
            serial = ++m_loadSerial;
            std::memcpy(static_cast<void*>(&job), &this->m_record.impulse, sizeof job);
            rate = this->getSampleRate();
            haveConv = m_conv != nullptr;
        }
        std::unique_ptr<Conv> fresh;
        if (!haveConv) fresh.reset(createFFTConvolver<T, B>(kReverb3SizeClass));
        const std::string folder = korModuleAssetPath("reverbs") + "/";
        korcImpulseSettings safe;
        std::string shown;
        korcStagedImpulse<T> staged;  // freed after the lock is left
        korcImpulseLoadResult result = KOR_IMPULSE_NOT_OPENED;
        std::string cause;
        if (safeSettings(job, folder, safe, shown)) {
            result = Conv9::stageImpulseFile(staged, rate, safe, folder, &shown);
            cause = korImpulseFailureCause(result, shown);
        } else {
            KOR_LOG(KOR_LOG_WARNING, "Reverb impulse outside %s refused: %s", folder.c_str(), shown.c_str());
            cause = "It lies outside the reverbs folder.";
        }
        bool installed = false;
        {
            korCriticalSectionLocker held(lock);
            if (serial == m_loadSerial) {
                if (!m_conv) m_conv = std::move(fresh);
                if (m_conv) {
                    m_conv->applySettings(rate, &this->m_record.impulse);
                    if (result == KOR_IMPULSE_LOADED) m_conv->installImpulse(staged);
                    installed = true;
                }
            }
        }
        if (installed && result != KOR_IMPULSE_LOADED)
            korPostModuleMessage(reverb_3_traits::kName, "Could not load file " + shown + "\n" + cause);
    }

    void onMix(int32_t id) {
        if (m_conv) m_conv->setMix(this->usedFloat(id));
    }
    void onBand(int32_t id) {
        if (!m_conv) return;
        const float v = this->usedFloat(id);
        if (id == kReverb3IdLow)
            m_conv->setLowAdjust(v);
        else if (id == kReverb3IdMid)
            m_conv->setMidAdjust(v);
        else
            m_conv->setHighAdjust(v);
    }

    std::unique_ptr<Conv> m_conv;  // swapped under the engine lock
    uint64_t m_loadSerial = 0;
};
