// Single-string tuner. A 16384-point spectrum of the filtered input, taken
// once per 16384 samples inside process, finds the fundamental (strongest
// bin weighted by 1 / k, checked an octave below); that frequency tunes a
// band pass (Q 5) whose upward zero crossings, timed with linear
// interpolation, give the smoothed frequency, the nearest note and the
// cents. The module measures only while it has a panel; the signal passes
// unchanged, or as silence while the silence switch is on.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>

#include "modules/frame/korModuleFrame.h"
#include "modules/tools/korTunerNotes.h"
#include "primitives/korConvolver/FFTReal.h"
#include "primitives/korConvolver/korcWindow.h"
#include "primitives/korModeling/korcGenfilter.h"

// The payload: 44 bytes, the float64 reference pitch first (packed: the
// natural layout would pad the record to 48 bytes).
#pragma pack(push, 4)
struct TUNER_PRESET {
    double referencePitch;  // Hz, id 177
    int32_t silence;        // 2006 = output silenced
    uint8_t reserved[32];
};
#pragma pack(pop)
static_assert(sizeof(TUNER_PRESET) == 44, "the tuner payload is 44 bytes");
static_assert(offsetof(TUNER_PRESET, silence) == 8 && offsetof(TUNER_PRESET, reserved) == 12);

namespace tuner {
constexpr int32_t kIdSilence = 19, kIdNoise = 20, kIdCents = 175, kIdNote = 176, kIdReference = 177,
                  kIdConfidence = 204, kIdTextNote = 251, kIdNoteName = 252;
constexpr int32_t kLength = 16384;
constexpr int32_t kHalf = kLength / 2;
}  // namespace tuner

struct utl_tuner_traits : korTraitsDefaults {
    static constexpr const char* kName = "utl_tuner";
    static constexpr int32_t kCategory = KOR_CATEGORY_TOOLS;
    static constexpr const char* kPanel = "utl_tuner_gui";
    using Record = TUNER_PRESET;
    // The reserved bytes keep what they hold.
    static void writeDefaults(Record& r) {
        r.referencePitch = korTunerDefaultReference;
        r.silence = 0;
    }
};

template <typename T, int B>
class utl_tuner : public korModuleFrame<utl_tuner<T, B>, utl_tuner_traits, T, B> {
    using Frame = korModuleFrame<utl_tuner, utl_tuner_traits, T, B>;

public:
    explicit utl_tuner(Ux_miscNativeAccess* engine)
        : Frame(engine),
          m_bandPass(1, T(44100)),
          m_lowPass(1, T(44100)),
          m_highPass(1, T(44100)),
          m_fft(tuner::kLength),
          m_window(tuner::kLength, 1, 1.0f) {
        m_ring.template grow<T>(tuner::kLength);
        m_spectrum.template grow<T>(tuner::kLength);
        m_weighted.template grow<T>(tuner::kHalf);
        korBuildTunerNotes(m_noteTable, korTunerNoteCount, this->m_record.referencePitch);
    }

    static std::span<const korControl<utl_tuner>> controlTable() {
        using namespace tuner;
        using C = korControl<utl_tuner>;
        using K = korControlKind;
        static constexpr C k[] = {
            {.id = kIdSilence, .kind = K::Switch, .field = offsetof(TUNER_PRESET, silence),
             .apply = &utl_tuner::onSilence},
            {.id = kIdNoise, .kind = K::Command, .command = &utl_tuner::setNoise, .getter = &utl_tuner::getNoise},
            {.id = kIdCents, .kind = K::ReadFloat, .readout = &utl_tuner::readCents},
            {.id = kIdNote, .kind = K::Command, .command = &utl_tuner::refuse, .getter = &utl_tuner::getNote},
            {.id = kIdReference, .kind = K::Command, .command = &utl_tuner::setReference,
             .getter = &utl_tuner::getReference},
            {.id = kIdConfidence, .kind = K::ReadFloat, .readout = &utl_tuner::readConfidence},
            {.id = kIdTextNote, .kind = K::Command, .command = &utl_tuner::setTextNote,
             .getter = &utl_tuner::getNothing},
        };
        return k;
    }

    bool acceptsPresetSize(int32_t size) override { return korTunerAcceptsPayload(Frame::kRecordSize, size); }

    // The note name the panel asked for through id 251, once: the index is
    // then -1 (none) again. It runs on the panel's thread and takes the
    // engine lock, so a reference change (which rebuilds the table) or a
    // request from another thread never interleaves with it; an index outside
    // the table leaves the text as it was.
    bool getParameterText(int32_t id, std::string& out) override {
        if (id != tuner::kIdNoteName) return false;
        this->lockEngine();
        const int32_t k = m_textNoteIndex;
        if (k >= 0 && k < korTunerNoteCount) out = m_noteTable[k].name;
        m_textNoteIndex = -1;
        this->unlockEngine();
        return false;
    }

    void onPrepare() {
        korBuildTunerNotes(m_noteTable, korTunerNoteCount, this->m_record.referencePitch);
        m_writeIndex = 0;
        m_peakFrequency = T(10);
        m_sampleCounter = 0.0;
        m_lastCrossing = -1.0;
        m_previousOutput = T(1);
        m_smoothedFrequency = T(80);
        const T fs = static_cast<T>(this->getSampleRate());
        m_bandPass.setBandPass(fs, m_peakFrequency, T(5));
        m_lowPass.setLowPass(fs, T(600), T(0.7));
        m_highPass.setHighPass(fs, T(35), T(0.7));
        this->setParameterBool(tuner::kIdSilence, this->m_record.silence == KOR_TRUE);
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        if (!this->getPanel() || !ready()) return;
        T* ring = m_ring.template data<T>();
        this->forEachChannel(buffers, frames, channels, [&](int32_t c, T* s) {
            for (int32_t i = 0; i < frames; ++i) {
                const T b = m_highPass.tickBiquad(m_lowPass.tickBiquad(s[i], c), c);
                if (c == 0) {
                    ring[m_writeIndex] = b;
                    if (++m_writeIndex >= tuner::kLength) analyseSpectrum();
                }
                const T y = m_bandPass.tickBiquad(b, c);
                if (c == 0) zeroCrossingStep(y);
                if (m_bSilenced) s[i] = T(0);
            }
        });
    }

    // ---- for tests and the panel ----
    const TUNER_NOTE* noteTable() const { return m_noteTable; }
    T peakFrequency() const { return m_peakFrequency; }
    T smoothedFrequency() const { return m_smoothedFrequency; }
    // A new smoothed frequency from the crossings: within 35 .. 800 Hz it
    // becomes the measurement (nearest note and cents), otherwise it is
    // ignored.
    void takeFrequency(T f) {
        if (!(f >= T(35) && f <= T(800))) return;
        m_smoothedFrequency = f;
        m_noteIndex = korNearestTunerNote(m_noteTable, static_cast<double>(f));
        m_cents = korTunerCents<T>(static_cast<double>(f), m_noteTable[m_noteIndex].frequency);
    }

private:
    bool ready() const {
        return m_ring.template data<T>() && m_spectrum.template data<T>() && m_weighted.template data<T>() &&
               m_window.values() && m_fft.getLength() == tuner::kLength;
    }

    void onSilence(int32_t) { m_bSilenced = this->m_record.silence == KOR_TRUE; }
    bool setNoise(int32_t, float, int32_t, bool) { return true; }
    bool getNoise(int32_t, float*, int32_t*, bool* b) {
        if (b) *b = false;
        return true;
    }
    bool refuse(int32_t, float, int32_t, bool) { return false; }
    bool getNothing(int32_t, float*, int32_t*, bool*) { return false; }
    bool getNote(int32_t, float*, int32_t* i, bool*) {
        if (i) *i = m_noteIndex;
        return false;
    }
    float readCents(int32_t) { return static_cast<float>(m_cents); }
    float readConfidence(int32_t) {
        m_confidence = static_cast<T>(sanitizeSample(static_cast<float>(m_confidence)));
        return static_cast<float>(m_confidence);
    }
    bool setReference(int32_t, float f, int32_t, bool) {
        this->m_record.referencePitch = static_cast<double>(f);
        korBuildTunerNotes(m_noteTable, korTunerNoteCount, this->m_record.referencePitch);
        return true;
    }
    bool getReference(int32_t, float* f, int32_t*, bool*) {
        if (f) *f = static_cast<float>(this->m_record.referencePitch);
        return false;
    }
    bool setTextNote(int32_t, float, int32_t i, bool) {
        m_textNoteIndex = i;
        return false;
    }

    void zeroCrossingStep(T y) {
        const T p = m_previousOutput;
        if (y > T(0) && p < T(0)) {
            const double L = m_sampleCounter + static_cast<double>(-p) / static_cast<double>(y - p);
            if (m_lastCrossing >= 0.0) {
                double period = L - m_lastCrossing;
                if (period < 1.0) period = 1.0;
                const T fs = static_cast<T>(this->getSampleRate());
                takeFrequency(T(0.1) * fs / static_cast<T>(period) + T(0.9) * m_smoothedFrequency);
            }
            m_lastCrossing = L;
        }
        m_previousOutput = y;
        m_sampleCounter += 1.0;
    }

    // |X(k)| of the packed transform (k = 0 .. kHalf - 1).
    T magnitude(int32_t k) const {
        const T* X = m_spectrum.template data<T>();
        if (k <= 0) return std::fabs(X[0]);
        return std::sqrt(X[k] * X[k] + X[tuner::kHalf + k] * X[tuner::kHalf + k]);
    }

    // The strongest weighted bin among 1 .. limit - 1 (the lowest of equal
    // ones), 0 when none is above 0.
    int32_t strongestBin(int32_t limit) const {
        const T* W = m_weighted.template data<T>();
        int32_t b = 0;
        T best = T(0);
        for (int32_t k = 1; k < limit; ++k)
            if (W[k] > best) {
                best = W[k];
                b = k;
            }
        return b;
    }

    void analyseSpectrum() {
        using namespace tuner;
        T* ring = m_ring.template data<T>();
        T* X = m_spectrum.template data<T>();
        T* W = m_weighted.template data<T>();
        const T* w = m_window.values();
        for (int32_t i = 0; i < kLength; ++i) ring[i] *= w[i];
        m_fft.forwardTransform(X, ring);
        W[0] = X[0];
        for (int32_t k = 1; k < kHalf; ++k) W[k] = magnitude(k) / static_cast<T>(k);
        // The strongest bin is taken as the fundamental only when the bin an
        // octave below is more than 16 times weaker; otherwise the search
        // runs again below 3/4 of it, at most four times in all.
        int32_t limit = kHalf;
        int32_t b = 0, b0 = 0;
        for (int32_t pass = 0; pass < 4; ++pass) {
            b = strongestBin(limit);
            if (pass == 0) b0 = b;
            if (W[b] > T(16) * W[b / 2]) break;
            if (pass == 3) {
                b = b0;
                break;
            }
            limit = static_cast<int32_t>(T(0.75) * static_cast<T>(b));
        }
        const T fs = static_cast<T>(this->getSampleRate());
        m_peakFrequency = static_cast<T>(b) * fs / static_cast<T>(kLength);
        const T top = magnitude(b), below = magnitude(b / 2);
        m_confidence = (top > T(0) && below > T(0)) ? static_cast<T>(std::log(T(1) + top / below)) : T(0);
        if (m_peakFrequency > T(35) && m_peakFrequency != m_bandPass.frequency)
            m_bandPass.setFrequency(m_peakFrequency);
        m_writeIndex = 0;
    }

    TUNER_NOTE m_noteTable[korTunerNoteCount] = {};
    int32_t m_textNoteIndex = -1;
    bool m_bSilenced = false;
    korAlignedBuffer m_ring;
    korAlignedBuffer m_spectrum;
    korAlignedBuffer m_weighted;
    korcGenfilter<T, B> m_bandPass;
    korcGenfilter<T, B> m_lowPass;
    korcGenfilter<T, B> m_highPass;
    FFTReal<T> m_fft;
    korcWindow<T> m_window;
    int32_t m_writeIndex = 0;
    T m_peakFrequency = T(10);
    T m_confidence = T(0);
    double m_sampleCounter = 0.0;
    double m_lastCrossing = -1.0;
    T m_previousOutput = T(1);
    T m_smoothedFrequency = T(80);
    int32_t m_noteIndex = 0;
    T m_cents = T(0);
};

