// The cabinet convolver module (registered by modules/convolver.cpp); the
// class is here so that tests can reach its stages.
//
// Cabinet convolver: the amplifier's line signal convolved with a recorded
// cabinet impulse (direct convolution, at the full or at half the sample
// rate), then the loudspeaker stress stage, a bass and a treble shelf, and
// two bands of the unprocessed input mixed back in ("bottom", "brilliance").
//
// Loading an impulse never holds the engine lock while the file is read:
// the name, flags and rate are taken under the lock, the file is read,
// trimmed and converted without it (a new korcConvolver), and only the swap
// of the convolver happens under the lock. A failure is posted through the
// module message sink. When two loads overlap, only the newest is installed.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <string>

#include "modules/cabinet/korCabinetModules.h"
#include "modules/cabinet/korCabinetPartitions.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korConvolver/korcConvolver.h"
#include "primitives/korModeling/korcHalfbandFilter.h"
#include "primitives/korModeling/korcSpeakerDistortion.h"
#include "primitives/korTextFile/korTextCodec.h"
#include "primitives/sessionlog/korFile.h"

struct korConvolverRecord {
    uint8_t name[1024];       // UTF-32 big-endian, zero-terminated
    int32_t relative;         // KOR_TRUE: the name lies in the installation's "impulses/"
    int32_t halfRate;         // KOR_TRUE: convolution at half the sample rate
    int32_t hiRes;            // KOR_TRUE: trim at -48 dB, else -32 dB
    float bassDb;             // 1036
    float trebleDb;           // 1040
    korcSpeakerDistSettings stress;  // 1044: stress A, stress B, corners, reserved
    float bottom;             // 1068
    float brilliance;         // 1072
    float bassHz;             // 1076
    float trebleHz;           // 1080
    float brillianceHz;       // 1084
    float bottomHz;           // 1088
    uint8_t reserved[40];
};
static_assert(sizeof(korConvolverRecord) == 1132, "the convolver record is 1132 bytes");
static_assert(offsetof(korConvolverRecord, relative) == 1024 && offsetof(korConvolverRecord, stress) == 1044 &&
              offsetof(korConvolverRecord, bottom) == 1068 && offsetof(korConvolverRecord, bottomHz) == 1088);

inline constexpr int32_t kConvolverIdImpulse = 116;
inline constexpr int32_t kConvolverIdHalfRate = 117;
inline constexpr int32_t kConvolverIdRelative = 118;
inline constexpr int32_t kConvolverIdHiRes = 119;
inline constexpr int32_t kConvolverIdBass = 150;
inline constexpr int32_t kConvolverIdTreble = 152;
inline constexpr int32_t kConvolverIdBrilliance = 154;
inline constexpr int32_t kConvolverIdBottom = 155;
inline constexpr int32_t kConvolverIdStressA = 173;
inline constexpr int32_t kConvolverIdStressB = 174;

inline constexpr const char* kConvolverDefaultImpulse = "Default 4x12.ewav";
// Frames processed per pass; the dry copies are sized for it at prepare, so
// a block of any length is run in passes without allocating.
inline constexpr int32_t kConvolverPass = 2048;

inline std::string korReplaceAll(std::string s, const std::string& from, const std::string& to) {
    if (from.empty()) return s;
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// A knob frequency as the filters are designed from it.
inline bool korUsableKnobHz(float v) { return std::isfinite(v) && std::fpclassify(v) != FP_SUBNORMAL && v >= 10.0f; }

struct convolver_traits : korTraitsDefaults {
    static constexpr const char* kName = "convolver";
    static constexpr int32_t kCategory = KOR_CATEGORY_SPEAKERS;
    static constexpr const char* kPanel = "convolver_gui";
    using Record = korConvolverRecord;
    static void writeDefaults(Record& r) {
        korStringToUtf32(kConvolverDefaultImpulse, r.name, sizeof r.name);
        r.relative = KOR_TRUE;
        r.halfRate = 0;
        r.hiRes = 0;
        r.bassDb = 0.0f;
        r.trebleDb = 0.0f;
        r.stress.logDrive = 0.6f;
        r.stress.atanDrive = 2.4f;
        r.bottom = 0.0f;
        r.brilliance = 0.0f;
        r.bassHz = 80.0f;
        r.trebleHz = 4150.0f;
        r.brillianceHz = 7000.0f;
        r.bottomHz = 80.0f;
    }
};

template <typename T, int B>
class convolver : public korModuleFrame<convolver<T, B>, convolver_traits, T, B> {
    using Frame = korModuleFrame<convolver, convolver_traits, T, B>;
    using Conv = korcConvolver<T, B>;
    using Parts = korCabinetPartitioned<T>;

public:
    explicit convolver(Ux_miscNativeAccess* engine)
        : Frame(engine),
          m_bass(1, T(44100)),
          m_treble(1, T(44100)),
          m_bottomLowPass(1, T(44100)),
          m_brillianceHighPass(1, T(44100)),
          m_topLowPass(1, T(44100)) {}

    static std::span<const korFrame::Control<convolver>> controlTable() {
        using C = korFrame::Control<convolver>;
        using K = korControlKind;
        using R = korConvolverRecord;
        static constexpr C k[] = {
            {.id = kConvolverIdHalfRate, .kind = K::Switch, .field = offsetof(R, halfRate), .apply = &convolver::onReload},
            {.id = kConvolverIdRelative, .kind = K::Switch, .field = offsetof(R, relative)},
            {.id = kConvolverIdHiRes, .kind = K::Switch, .field = offsetof(R, hiRes), .apply = &convolver::onReload},
            {.id = kConvolverIdBass, .kind = K::Float, .field = offsetof(R, bassDb), .apply = &convolver::onShelf},
            {.id = kConvolverIdTreble, .kind = K::Float, .field = offsetof(R, trebleDb), .apply = &convolver::onShelf},
            {.id = kConvolverIdBrilliance, .kind = K::Float, .field = offsetof(R, brilliance), .apply = &convolver::onBand,
             .getter = &convolver::getBand},
            {.id = kConvolverIdBottom, .kind = K::Float, .field = offsetof(R, bottom), .apply = &convolver::onBand,
             .getter = &convolver::getBand},
            {.id = kConvolverIdStressA, .kind = K::Float, .field = offsetof(R, stress.logDrive), .apply = &convolver::onStress},
            {.id = kConvolverIdStressB, .kind = K::Float, .field = offsetof(R, stress.atanDrive), .apply = &convolver::onStress,
             .along = &speaker_dist<T, B>::atanDriveMove},
        };
        return k;
    }

    // ---- the impulse name (116) ----
    // The name is stored under the lock; the load runs without it.
    bool setParameterText(int32_t id, const std::string& text) override {
        if (id != kConvolverIdImpulse) return Frame::setParameterText(id, text);
        {
            korCriticalSectionLocker lock(engineLock());
            storeName(text);
        }
        reloadImpulse();
        return false;
    }
    bool OnSetParameterText(int32_t id, const std::string& text) override {
        if (id != kConvolverIdImpulse) return false;
        storeName(text);
        reloadImpulse();
        return false;
    }
    bool OnGetParameterText(int32_t id, std::string& out) override {
        if (id == kConvolverIdImpulse) out = storedName();
        return false;
    }
    // 117 and 119 reload: their value is stored under the lock, the load
    // runs without it.
    // On the audio thread (a MIDI binding) the load is handed to the module
    // worker: the file is read there and installed at a block boundary.
    bool setParameterBool(int32_t id, bool value) override {
        if (id != kConvolverIdHalfRate && id != kConvolverIdHiRes) return Frame::setParameterBool(id, value);
        {
            korCriticalSectionLocker lock(engineLock());
            (id == kConvolverIdHalfRate ? this->m_record.halfRate : this->m_record.hiRes) = value ? KOR_TRUE : 0;
        }
        reloadSoon();
        return true;
    }

    // ---- default cabinet: the name the editor hands over, in "impulses/" ----
    bool acceptsDefaultCabinet() override { return true; }
    void loadDefaultCabinet(const std::string& impulseName) override {
        static const std::string scope = korFrameScopeName(convolver_traits::kName, B, "loadDefaultCabinet");
        KOR_LOG_SCOPE(scope.c_str());
        this->setParameterBool(kConvolverIdRelative, true);
        this->setParameterText(kConvolverIdImpulse, impulseName);
        this->reflectPresetOnGUI();
    }

    int32_t tweakStages(Ux_tweakModuleDialog& dialog) {
        auto& r = this->m_record;
        const struct {
            float* value;
            const char* label;
            float lo, hi, curve;
        } stages[] = {
            {&r.bassHz, "Bass knob frequency", 30.0f, 300.0f, 3.0f},
            {&r.trebleHz, "Treble knob frequency", 1500.0f, 7000.0f, 1.0f},
            {&r.bottomHz, "Bottom knob frequency", 30.0f, 300.0f, 3.0f},
            {&r.brillianceHz, "Brilliance knob frequency", 1500.0f, 15000.0f, 1.0f},
        };
        for (const auto& s : stages) {
            dialog.addFloat32(s.value, nullptr, s.label, s.lo, s.hi, s.curve);
            ++dialog.iCurrentColumn;
        }
        return 1;
    }

    void onPrepare() {
        auto& r = this->m_record;
        m_bHalfRate = r.halfRate == KOR_TRUE;
        const float defaults[4] = {80.0f, 4150.0f, 80.0f, 7000.0f};
        float* knobs[4] = {&r.bassHz, &r.trebleHz, &r.bottomHz, &r.brillianceHz};
        for (int k = 0; k < 4; ++k)
            if (!korUsableKnobHz(*knobs[k])) *knobs[k] = defaults[k];
        resetHalfRate();
        reloadImpulse();
        setupToneFilters();
        m_dry[0].template grow<T>(kConvolverPass);
        m_dry[1].template grow<T>(kConvolverPass);
        this->replayControls({kConvolverIdStressA, kConvolverIdStressB, kConvolverIdBrilliance, kConvolverIdBottom});
    }

    void OnUnprepare() override {
        std::unique_ptr<Conv> old;
        std::unique_ptr<Parts> oldParts;
        korCriticalSectionLocker lock(engineLock());
        old = std::move(m_conv);
        oldParts = std::move(m_parts);
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        if (!buffers || frames <= 0) return;
        if (!m_dry[0].template data<T>() || !m_dry[1].template data<T>()) return;  // not prepared
        const int32_t nch = channels < 2 ? 1 : 2;
        T* x[2] = {buffers->buffers[0].template data<T>(), nch > 1 ? buffers->buffers[1].template data<T>() : nullptr};
        if (!x[0] || (nch > 1 && !x[1])) return;
        for (int32_t at = 0; at < frames; at += kConvolverPass) {
            const int32_t n = std::min(kConvolverPass, frames - at);
            T* part[2] = {x[0] + at, nch > 1 ? x[1] + at : nullptr};
            runPass(part, n, nch);
        }
    }

    // ---- read-outs for tests and benchmarks ----
    const Conv* impulseConvolver() const { return m_conv.get(); }
    // The partitions the impulse runs in; null where it is summed directly.
    const Parts* impulsePartitions() const { return m_parts.get(); }
    bool halfRateRunning() const { return m_bRunHalf; }
    T brillianceGain() const { return m_brillianceGain; }
    T bottomGain() const { return m_bottomGain; }

private:
    korCriticalSection* engineLock() {
        Ux_miscNativeAccess* e = this->getEngine();
        return e ? e->getLock() : nullptr;
    }

    void storeName(const std::string& text) {
        korStringToUtf32(text, this->m_record.name, sizeof this->m_record.name);
    }
    std::string storedName() const {
        return korStringFromUtf32(this->m_record.name, sizeof this->m_record.name);
    }

    // What a load needs, taken under the lock.
    struct LoadJob {
        uint64_t serial = 0;
        std::string name;
        bool relative = true;
        bool half = false;
        float rate = 44100.0f;
        float thresholdDb = -32.0f;
    };

    // The file a stored name stands for: a relative name below the
    // installation's "impulses/" (one that would climb out of it gives the
    // default impulse), a full path as given.
    static std::string pathOf(const std::string& name, bool relative) {
        const std::string safe = korImpulseNameFromPayload(name.c_str(), name.size() + 1, kConvolverDefaultImpulse, !relative);
        if (!safe.empty() && safe[0] == '/') return safe;
        return korModuleAssetPath("impulses/" + safe);
    }

    // Finds the file of the stored name, trying the rename pairs when it is
    // missing; `renamed` receives the name that was found under a pair.
    static std::string resolve(const LoadJob& job, std::string& renamed) {
        const std::string path = pathOf(job.name, job.relative);
        if (korFile::Exists(path)) return path;
        KOR_LOG(KOR_LOG_WARNING, "Speaker IR file does not exist: %s", path.c_str());
        for (const korImpulseRename& pair : korConvolverRenames()) {
            if (!pair.from || !pair.to) continue;
            const std::string name = korReplaceAll(job.name, pair.from, pair.to);
            if (name == job.name) continue;
            const std::string candidate = pathOf(name, job.relative);
            if (korFile::Exists(candidate)) {
                KOR_LOG(KOR_LOG_WARNING, "Found file: %s", candidate.c_str());
                renamed = name;
                return candidate;
            }
        }
        return path;
    }

    // Reads the impulse without the lock and installs it under the lock.
    void reloadImpulse() {
        LoadJob job;
        korCriticalSection* lock = engineLock();
        {
            korCriticalSectionLocker held(lock);
            job.serial = ++m_loadSerial;
            job.name = storedName();
            job.relative = this->m_record.relative == KOR_TRUE;
            job.half = this->m_record.halfRate == KOR_TRUE;
            job.thresholdDb = this->m_record.hiRes == KOR_TRUE ? -48.0f : -32.0f;
            job.rate = static_cast<float>(static_cast<double>(this->getSampleRate()) * (job.half ? 0.5 : 1.0));
        }
        std::string renamed;
        const std::string path = resolve(job, renamed);
        std::string failure;
        std::unique_ptr<Conv> conv(new (std::nothrow) Conv(path, job.rate, job.thresholdDb, &failure));
        // In the 64-bit engine a long impulse runs in partitions (the 32-bit
        // engine keeps the direct sum, bit for bit as it was).
        std::unique_ptr<Parts> parts;
        if constexpr (B == 1)
            if (conv && conv->m_iTapCount > 0 && korCabinetUsesPartitions())
                parts = Parts::make(conv->m_pTaps, conv->m_iTapCount);
        std::unique_ptr<Conv> old;  // freed after the lock is left
        std::unique_ptr<Parts> oldParts;
        bool installed = false;
        {
            korCriticalSectionLocker held(lock);
            if (job.serial == m_loadSerial) {
                if (!renamed.empty() && storedName() == job.name) storeName(renamed);
                old = std::move(m_conv);
                oldParts = std::move(m_parts);
                m_conv = std::move(conv);
                m_parts = std::move(parts);
                if (m_bRunHalf != job.half) resetHalfRate();
                m_bRunHalf = job.half;
                m_bHalfRate = job.half;
                setupBandFilters();
                installed = true;
            }
        }
        if (installed && !failure.empty()) korPostModuleMessage(convolver_traits::kName, failure);
    }

    // ---- control hooks ----
    void onReload(int32_t id) {
        if (id == kConvolverIdHalfRate) m_bHalfRate = this->m_record.halfRate == KOR_TRUE;
        reloadSoon();
    }
    // Loads now, or on the audio thread through the module worker.
    void reloadSoon() {
        if (korIsAudioThread())
            m_reloadJob.want();
        else
            reloadImpulse();
    }
    void onShelf(int32_t id) {
        (id == kConvolverIdBass ? m_bass : m_treble).setGain(static_cast<T>(this->usedFloat(id)));
    }
    void onBand(int32_t id) {
        const float v = this->usedFloat(id);
        const bool bright = id == kConvolverIdBrilliance;
        T g = T(0);
        if (v >= 0.1f) {
            const float u = std::clamp(v * (bright ? 0.05f : 0.1f), 0.0f, 1.0f);
            const double base = std::log(static_cast<double>(bright ? 0.1f : 0.3f));
            g = static_cast<T>((bright ? 0.5 : 2.5) * std::exp(2.0 * base * (1.0 - static_cast<double>(u))));
        }
        (bright ? m_brillianceGain : m_bottomGain) = g;
    }
    bool getBand(int32_t id, float* f, int32_t*, bool*) {
        if (f) *f = this->usedFloat(id);
        return false;
    }
    // Set up at prepare; while the module runs a change retunes the stage
    // (its state stays) and a move reads the curve from the curve itself.
    void onStress(int32_t id) {
        m_stress.setDrive(id == kConvolverIdStressA, static_cast<T>(this->getSampleRate()), this->m_record.stress,
                          this->controlsMove(), this->controlMoving(id));
    }

    void setupToneFilters() {
        const auto& r = this->m_record;
        const T rate = static_cast<T>(this->getSampleRate());
        const struct {
            korcGenfilter<T, B>& f;
            float hz, db;
            int kind;
        } shelves[] = {{m_bass, r.bassHz, r.bassDb, 2}, {m_treble, r.trebleHz, r.trebleDb, 3}};
        for (const auto& s : shelves) {
            s.f.setSampleRate(rate);
            s.f.setFrequency(static_cast<T>(sanitizeSample(s.hz)));
            s.f.setType(s.kind);
            s.f.setQ(T(0.25));
            s.f.setGain(static_cast<T>(sanitizeSample(s.db)));
        }
    }
    void setupBandFilters() {
        const auto& r = this->m_record;
        const T rate = static_cast<T>(this->getSampleRate());
        const T top = static_cast<T>(0.49) * rate;
        m_bottomLowPass.setLowPass(rate, std::min(static_cast<T>(sanitizeSample(r.bottomHz)), top), T(0.5));
        m_brillianceHighPass.setHighPass(rate, static_cast<T>(sanitizeSample(r.brillianceHz)), T(0.5));
        m_topLowPass.setLowPass(rate, T(18000), T(0.5));
    }

    // ---- half rate ----
    void resetHalfRate() {
        m_up.clear();
        m_down.clear();
        for (int c = 0; c < 2; ++c) {
            m_decimateCarry[c] = true;
            m_decimateSample[c] = T(0);
            m_interpolateCarry[c] = false;
            m_interpolateSample[c] = T(0);
        }
    }
    // The first n samples to half the rate, in place; returns the count.
    int32_t decimateHalf(T* s, int32_t n, int c) {
        bool have = m_decimateCarry[c];
        T pending = m_decimateSample[c];
        int32_t out = 0;
        for (int32_t i = 0; i < n; ++i) {
            const T v = s[i];
            if (!have) {
                pending = v;
                have = true;
                continue;
            }
            const T a = m_down.step(pending, c);
            s[out++] = T(0.5) * (a + m_down.step(v, c));
            have = false;
        }
        m_decimateCarry[c] = have;
        m_decimateSample[c] = have ? pending : T(0);
        return out;
    }
    // count half-rate samples back to exactly n samples, in place; a sample
    // left over (n even after an odd block) is carried into the next block.
    void interpolateDouble(T* s, int32_t count, int32_t n, int c) {
        const bool carry = m_interpolateCarry[c];
        const T carried = m_interpolateSample[c];
        const int32_t total = 2 * count + (carry ? 1 : 0);
        const T last = count > 0 ? s[count - 1] : carried;
        for (int32_t j = n - 1; j >= 0; --j) {
            if (carry) {
                s[j] = j == 0 ? carried : s[(j - 1) / 2];
            } else {
                s[j] = s[j / 2];
            }
        }
        m_interpolateCarry[c] = total > n;
        m_interpolateSample[c] = last;
        for (int32_t j = 0; j < n; ++j) s[j] = m_up.step(s[j], c);
    }

    // The pass's stress stage, shelves and dry bands over n frames of
    // channel c (Moving: while a stress moves).
    template <bool Moving>
    void stressPass(T* s, const T* d, int32_t n, int c) {
        for (int32_t i = 0; i < n; ++i) {
            T v = korFlush(s[i]);
            if constexpr (Moving) v = m_stress.tickMoving(v, c);
            else v = m_stress.tick(v, c);
            v = m_bass.tickFirstOrder(v, c);
            v = m_treble.tickFirstOrder(v, c);
            const T b = m_bottomLowPass.tickBiquad(d[i], c);
            const T t = m_topLowPass.tickFirstOrder(m_brillianceHighPass.tickFirstOrder(d[i], c), c);
            s[i] = v + b * m_bottomGain + t * m_brillianceGain;
        }
    }
    // Out of line and cold: the loop at rest stays as it was.
    [[gnu::cold, gnu::noinline]] void stressPassMoving(T* s, const T* d, int32_t n, int c) {
        stressPass<true>(s, d, n, c);
    }

    // One pass of at most kConvolverPass frames.
    void runPass(T** x, int32_t n, int32_t nch) {
        for (int c = 0; c < nch; ++c) std::memcpy(m_dry[c].template data<T>(), x[c], sizeof(T) * static_cast<size_t>(n));
        convolveStage(x, n, nch);
        for (int c = 0; c < nch; ++c) {
            T* s = x[c];
            const T* d = m_dry[c].template data<T>();
            // The stress stage's moving step only while a stress moves.
            if (m_stress.moving()) stressPassMoving(s, d, n, c);
            else stressPass<false>(s, d, n, c);
        }
    }

public:
    // The halving, the rate reduction, the convolution and the way back to
    // the full rate, in place on n frames of one or two channels: what
    // reaches the stress stage.
    void convolveStage(T** x, int32_t n, int32_t nch) {
        for (int c = 0; c < nch; ++c)
            for (int32_t i = 0; i < n; ++i) x[c][i] *= T(0.5);
        int32_t count = n;
        if (m_bRunHalf)
            for (int c = 0; c < nch; ++c) count = decimateHalf(x[c], n, c);
        if (Conv* conv = m_conv.get(); conv && conv->m_iTapCount > 0) {
            if (Parts* parts = m_parts.get()) {
                for (int c = 0; c < nch; ++c) {
                    parts->run(x[c], count, c);
                    for (int32_t i = 0; i < count; ++i) x[c][i] = conv->m_postFilter.tickBiquad(x[c][i], c);
                }
            } else {
                for (int c = 0; c < nch; ++c)
                    for (int32_t i = 0; i < count; ++i) x[c][i] = conv->convolveSample(x[c][i], c);
            }
        }
        if (m_bRunHalf)
            for (int c = 0; c < nch; ++c) interpolateDouble(x[c], count, n, c);
    }

private:
    // ---- members ----
    std::unique_ptr<Conv> m_conv;    // swapped under the engine lock
    std::unique_ptr<Parts> m_parts;  // with m_conv: its impulse in partitions, or null
    korcGenfilter<T, B> m_bass;
    korcGenfilter<T, B> m_treble;
    speaker_dist<T, B> m_stress;
    bool m_bHalfRate = false;  // the stored switch
    bool m_bRunHalf = false;   // the rate the installed impulse was made for
    korAlignedBuffer m_dry[2];
    korcGenfilter<T, B> m_bottomLowPass;
    korcGenfilter<T, B> m_brillianceHighPass;
    korcGenfilter<T, B> m_topLowPass;
    T m_brillianceGain = T(0);
    T m_bottomGain = T(0);
    korcHalfbandFilter<T> m_up;    // smooths the interpolation
    korcHalfbandFilter<T> m_down;  // filters the decimation
    bool m_decimateCarry[2] = {true, true};
    T m_decimateSample[2] = {T(0), T(0)};
    bool m_interpolateCarry[2] = {false, false};
    T m_interpolateSample[2] = {T(0), T(0)};
    uint64_t m_loadSerial = 0;
    // The load a setter on the audio thread hands over (last member: it
    // ends first, waiting for a load under way).
    korDeferredJob m_reloadJob{[this] { reloadImpulse(); }};
};
