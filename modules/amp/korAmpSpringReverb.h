// The built-in spring reverb of the amps (amp_m15, amp_m13, amp_m16,
// amp_m18 ...): one owned size-class-9 FFT convolver (FFT length 512,
// blocks of 256) run one sample at a time inside the amp's per-sample loop.
//
//   korAmpSpringReverb<T, B> reverb;                       // a member of the amp
//
//   void onPrepare() {                                      // under the engine lock
//       ...
//       reverb.prepare(fs, r.reverbImpulse, "Amps/M15 spring.ewav", "amp_m15");
//       this->replayControls({162});                        // the amount control
//   }
//   void onReverb(int32_t) {                                // the amount's apply hook
//       reverb.setLevel(r.reverbImpulse.fMix, korAmpTaper(r.reverbImpulse.fMix, 0.1));
//   }
//   T tick(T x, int k) { ... x += reverb.tick(x * send, k, channels); ... }
//
// prepare
//   keeps the convolver from one prepare to the next (created on the first,
//   re-created only when the size class differs, deleted with the owner);
//   reads the impulse the record names on every prepare: the name follows
//   the payload name rule (korImpulseNameFromPayload: a relative name below
//   the folder, no ".." and no full path; else the owner's default name),
//   always inside the installed reverbs folder (installation folder +
//   "/reverbs/"). The record's half-rate flag, mix and equaliser are used as
//   stored (its equaliser frequencies are repaired in place as the loader
//   does). A file that does not load posts one message to the player
//   ("Could not load file <full path>") and keeps the impulse held before
//   (none after the first prepare: the reverb is silent). Without a
//   convolver (no memory) the reverb is silent as well.
// setLevel(storedMix, wet)
//   the owner's mix law: `wet` is the wet gain the owner computed from its
//   stored mix (the knob, 0..10: amp_m15 0.01^(1 - x), i.e. korAmpTaper(mix,
//   0.1); amp_m13 korAmpTaper(mix, 0.3)); the reverb is on above a stored
//   mix of 0.02 and is cleared whenever it is set off, so a tail never
//   resumes. Before the first prepare nothing happens (prepare's replay of
//   the control applies it later). With `moving` (the owner's amount
//   control on its way, see aim) the wet of a move down to off is faded by
//   the share of the move still to go, so that the tail the taper still
//   returns at the bottom of the knob (amp_m13: 0.09 of it) is not cut
//   where the move lands.
// aim(from, to)
//   a move of the amount control from stored mix `from` (where it stands)
//   to `to`, told by the owner's setter before the move starts.
// tick(x, c, channels)
//   on the audio thread: the delayed, convolved send of channel c times the
//   wet gain; 0 while off, without impulse or without convolver. Allocates
//   nothing, touches no file.
// returns(y, n, c) / sends(x, m, c, channels)
//   tick in two halves over a run of samples, for an owner whose send of a
//   sample follows from the sample's return (a return added into a loop
//   that feeds the send): returns gives the next m <= n returns (m >= 1 for
//   n >= 1, fewer where the convolver's block ends), the owner runs its m
//   samples, and sends takes their m sends. The block work then runs
//   outside the owner's loop; the values and the state are tick's, sample
//   by sample.
//
// The store and read laws of the amount control (stored = value / 10, read
// = stored x 10; 150 is stored as 15 and reads 150) are korSpringMixStore /
// korSpringMixRead, to be used as the control row's `store` and `read`.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "modules/frame/korModuleMath.h"
#include "modules/frame/korModuleServices.h"
#include "primitives/korConvolver/korcFFTConvolver.h"
#include "primitives/korConvolver/korcImpulseSettings.h"
#include "primitives/sessionlog/korFile.h"

// The amount control's laws: the panel sends 0..100, the record keeps 0..10.
inline float korSpringMixStore(float value) { return value / 10.0f; }
inline float korSpringMixRead(float stored) { return stored * 10.0f; }

// Stored mix above which the reverb runs.
inline constexpr float korSpringOnAbove = 0.02f;

// The folder the spring impulses are read from: the installation folder
// followed by "/reverbs/". Tests may point it elsewhere (empty: back to the
// installed one); set it only while no amp prepares.
inline std::string& korAmpReverbFolderOverride() {
    static std::string folder;
    return folder;
}
inline std::string korAmpReverbFolder() {
    const std::string& o = korAmpReverbFolderOverride();
    return o.empty() ? korModuleAssetPath("reverbs") + "/" : o;
}

template <typename T, int B>
class korAmpSpringReverb {
public:
    static constexpr int32_t kSizeClass = 9;

    korAmpSpringReverb() = default;
    ~korAmpSpringReverb() { delete m_pConv; }
    korAmpSpringReverb(const korAmpSpringReverb&) = delete;
    korAmpSpringReverb& operator=(const korAmpSpringReverb&) = delete;

    // Keeps or creates the convolver and reads the record's impulse (see
    // above). Returns true when the file was read and installed.
    bool prepare(float sampleRate, korcImpulseSettings& record, const char* defaultName, const char* owner) {
        const int32_t sizeClass = chooseConvolverSizeClass(sampleRate, &record);
        if (m_pConv && m_pConv->m_iLog2N != sizeClass) {
            delete m_pConv;
            m_pConv = nullptr;
            m_pSized = nullptr;
        }
        if (!m_pConv) {
            m_pConv = createFFTConvolver<T, B>(sizeClass);
            if (!m_pConv) return false;
            m_pSized = dynamic_cast<Sized*>(m_pConv);
            m_pConv->setActive(false);
        }
        m_pConv->applySettings(sampleRate, &record);
        korcImpulseSettings use = record;
        const std::string name = korImpulseNameFromPayload(record.szFileName, sizeof record.szFileName,
                                                           defaultName ? defaultName : "", false);
        std::memset(use.szFileName, 0, sizeof use.szFileName);
        std::memcpy(use.szFileName, name.data(), name.size() < 255 ? name.size() : 255);
        use.iUseFolder = KOR_TRUE;
        const std::string folder = korAmpReverbFolder();
        korcStagedImpulse<T> staged;
        std::string path = korcFFTConvolver<T, B, 9, 512>::impulsePath(use, folder);
        ++m_iReads;
        // A file that is not there or not readable is told once, here (the
        // file reader would show a box of its own too).
        if (!korFile::accessProblem(path).empty()) {
            korPostModuleMessage(owner ? owner : "", "Could not load file " + path);
            return false;
        }
        const korcImpulseLoadResult result = m_pConv->stageImpulse(staged, sampleRate, use, folder, &path);
        if (result != KOR_IMPULSE_LOADED) {
            korPostModuleMessage(owner ? owner : "", "Could not load file " + path);
            return false;
        }
        m_pConv->installImpulse(staged);
        return true;
    }

    // The owner's wet gain for its stored mix; on above 0.02, cleared when off.
    void setLevel(float storedMix, double wet, bool moving = false) {
        if (!m_pConv) return;
        if (moving && !(m_aimTo > korSpringOnAbove) && m_aimFrom > m_aimTo) {
            const double share = (static_cast<double>(sanitizeSample(storedMix)) - m_aimTo) / (m_aimFrom - m_aimTo);
            wet *= share < 0.0 ? 0.0 : (share > 1.0 ? 1.0 : share);
        }
        m_pConv->setMix(static_cast<float>(10.0 * wet));
        m_pConv->setActive(sanitizeSample(storedMix) > korSpringOnAbove);
    }

    inline T tick(T x, int c, int32_t channels) { return m_pConv ? m_pConv->processSample(x, c, channels) : T(0); }
    // The convolver's takeReturns / giveSends; the reverb that does not run
    // gives 0 and takes nothing.
    inline int32_t returns(T* y, int32_t n, int c) {
        if (m_pConv) return m_pConv->takeReturns(y, n, c);
        for (int32_t i = 0; i < n; ++i) y[i] = T(0);
        return n;
    }
    inline void sends(const T* x, int32_t m, int c, int32_t channels) {
        if (m_pConv) m_pConv->giveSends(x, m, c, channels);
    }

    void aim(float from, float to) {
        m_aimFrom = static_cast<double>(sanitizeSample(from));
        m_aimTo = static_cast<double>(sanitizeSample(to));
    }

    // ---- read-outs (tests, meters) ----
    bool active() const { return m_pConv && m_pConv->m_bActive; }
    bool hasImpulse() const { return m_pSized && m_pSized->hasImpulse(); }
    double wet() const { return m_pSized ? static_cast<double>(m_pSized->getWet()) : 0.0; }
    const Ux_fftconv<T, B>* convolver() const { return m_pConv; }
    // Impulse reads since construction (one per prepare with a convolver).
    int32_t reads() const { return m_iReads; }

private:
    using Sized = korcFFTConvolver<T, B, kSizeClass, 1 << kSizeClass>;

    Ux_fftconv<T, B>* m_pConv = nullptr;
    Sized* m_pSized = nullptr;  // m_pConv when it is of the size class the amps ask for
    int32_t m_iReads = 0;
    double m_aimFrom = 0.0, m_aimTo = 0.0;  // the amount's move (stored mixes)
};
