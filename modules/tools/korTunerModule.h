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

#include "modules/tools/korTunerFrame.h"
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
using kortuner::kIdSilence, kortuner::kIdNoise, kortuner::kIdReference;
constexpr int32_t kIdCents = 175, kIdNote = 176, kIdConfidence = 204, kIdTextNote = 251, kIdNoteName = 252;
constexpr int32_t kLength = 16384;
constexpr int32_t kHalf = kLength / 2;
}  // namespace tuner

struct utl_tuner_traits : korTunerTraits {
    static constexpr const char* kName = "utl_tuner";
    static constexpr const char* kPanel = "utl_tuner_gui";
    using Record = TUNER_PRESET;
    static void writeDefaults(Record& r) { writeHead(r); }
};

template <typename T, int B>
class utl_tuner : public korTunerFrame<utl_tuner<T, B>, utl_tuner_traits, T, B> {
    using Frame = korTunerFrame<utl_tuner, utl_tuner_traits, T, B>;

public:
    explicit utl_tuner(Ux_miscNativeAccess* engine)
        : Frame(engine),
          m_analysis(tuner::kLength, tuner::kHalf),
          m_bandPass(1, T(44100)) {
        buildNotes();
    }

    static std::span<const korFrame::Control<utl_tuner>> controlTable() {
        using namespace tuner;
        using C = korFrame::Control<utl_tuner>;
        using K = korControlKind;
        static constexpr C k[] = {
            Frame::silenceRow(),
            Frame::noiseRow(true),
            {.id = kIdCents, .kind = K::ReadFloat, .readout = &utl_tuner::readCents},
            {.id = kIdNote, .kind = K::Command, .command = &utl_tuner::refuse, .getter = &utl_tuner::getNote},
            Frame::referenceRow(),
            {.id = kIdConfidence, .kind = K::ReadFloat, .readout = &utl_tuner::readConfidence},
            {.id = kIdTextNote, .kind = K::Command, .command = &utl_tuner::setTextNote,
             .getter = &utl_tuner::getNothing},
        };
        return k;
    }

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
        buildNotes();
        m_writeIndex = 0;
        m_peakFrequency = T(10);
        m_sampleCounter = 0.0;
        m_lastCrossing = -1.0;
        m_previousOutput = T(1);
        m_smoothedFrequency = T(80);
        const T fs = static_cast<T>(this->getSampleRate());
        m_bandPass.setBandPass(fs, m_peakFrequency, T(5));
        this->prepareInputFilters(T(35));
        this->applySilence();
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        if (!m_analysis.ready()) return;
        T* ring = m_analysis.ring.template data<T>();
        this->measure(buffers, frames, channels, [&](int32_t c, T b) {
            if (c == 0) {
                ring[m_writeIndex] = b;
                if (++m_writeIndex >= tuner::kLength) analyseSpectrum();
            }
            const T y = m_bandPass.tickBiquad(b, c);
            if (c == 0) zeroCrossingStep(y);
        });
    }

    void buildNotes() { korBuildTunerNotes(m_noteTable, korTunerNoteCount, this->m_record.referencePitch); }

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

    bool getNote(int32_t, float*, int32_t* i, bool*) {
        if (i) *i = m_noteIndex;
        return false;
    }
    float readCents(int32_t) { return static_cast<float>(m_cents); }
    float readConfidence(int32_t) {
        m_confidence = static_cast<T>(sanitizeSample(static_cast<float>(m_confidence)));
        return static_cast<float>(m_confidence);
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
        const T* X = m_analysis.spectrum.template data<T>();
        if (k <= 0) return std::fabs(X[0]);
        return std::sqrt(X[k] * X[k] + X[tuner::kHalf + k] * X[tuner::kHalf + k]);
    }

    // The strongest weighted bin among 1 .. limit - 1 (the lowest of equal
    // ones), 0 when none is above 0.
    int32_t strongestBin(int32_t limit) const {
        const T* W = m_analysis.work.template data<T>();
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
        T* ring = m_analysis.ring.template data<T>();
        const T* X = m_analysis.transform(ring, ring);
        T* W = m_analysis.work.template data<T>();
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
    korTunerSpectrum<T> m_analysis;  // ring, weighted magnitudes (work), transform
    korcGenfilter<T, B> m_bandPass;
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

