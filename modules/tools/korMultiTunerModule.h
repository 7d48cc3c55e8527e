// Six-string tuner: the input is filtered, low passed at 2500 Hz and
// decimated to about 5 kHz; the last 8192 decimated samples are
// transformed about every 2048 input samples, and each string reads the
// magnitude-weighted centre frequency within 2 % of its target note, in
// cents, with the clarity of its fundamental against the bins at about 2/3
// and 3/2 of it. It measures only while it has a panel; the signal passes
// unchanged, or as silence while the silence switch is on.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>

#include "modules/tools/korTunerFrame.h"
#include "primitives/korModeling/korcGenfilter.h"

// The payload: 68 bytes, the float64 reference pitch first (packed: the
// natural layout would pad the record to 72 bytes).
#pragma pack(push, 4)
struct MULTI_TUNER_PRESET {
    double referencePitch;  // Hz, id 177
    int32_t silence;        // 2006 = output silenced
    // Any value may be stored here, since setTarget does not check it. Code that indexes the note
    // table must go through targetIndex.
    int32_t target[6];      // note-table indexes, lowest string first (ids 212, 214, ... 222)
    uint8_t reserved[32];
};
#pragma pack(pop)
static_assert(sizeof(MULTI_TUNER_PRESET) == 68, "the six-string tuner payload is 68 bytes");
// The offsets follow from the packing: 8 bytes of pitch, 4 of silence (12), 6 x 4 of targets (36),
// then 32 reserved, 68 in all.
static_assert(offsetof(MULTI_TUNER_PRESET, silence) == 8 && offsetof(MULTI_TUNER_PRESET, target) == 12 &&
              offsetof(MULTI_TUNER_PRESET, reserved) == 36);

namespace multituner {
using kortuner::kIdSilence, kortuner::kIdNoise, kortuner::kIdReference;
// Cents and target ids interleave, 211, 213 .. 221 against 212, 214 .. 222, so a string is half
// the distance from its base. Clarity ids run on without gaps, 223 .. 228.
constexpr int32_t kIdCents = 211, kIdTarget = 212, kIdClarity = 223;
constexpr int32_t kLength = 8192;
constexpr int32_t kHalf = kLength / 2;
constexpr int32_t kNone = korTunerNoteCount;  // the entry without a note, "-"
// Neighbouring strings lie 5, 5, 5, 4 and 5 table entries apart.
constexpr int32_t kStandardTuning[6] = {19, 24, 29, 34, 38, 43};
}  // namespace multituner

struct utl_multi_tuner_traits : korTunerTraits {
    static constexpr const char* kName = "utl_multi_tuner";
    static constexpr const char* kPanel = "utl_multi_tuner_gui";
    using Record = MULTI_TUNER_PRESET;
    static void writeDefaults(Record& r) {
        writeHead(r);
        for (int s = 0; s < 6; ++s) r.target[s] = multituner::kStandardTuning[s];
    }
};

// Audio reaches analyse() through the frame's measure() loop and the step given to it in
// process(). The results stay in m_cents and m_clarity until the next analysis, and the getters
// only read them. buildNotes() must stay public, because the frame calls it on the derived class
// when the reference pitch is set.
template <typename T, int B>
class utl_multi_tuner : public korTunerFrame<utl_multi_tuner<T, B>, utl_multi_tuner_traits, T, B> {
    using Frame = korTunerFrame<utl_multi_tuner, utl_multi_tuner_traits, T, B>;

public:
    explicit utl_multi_tuner(Ux_miscNativeAccess* engine)
        : Frame(engine),
          m_antiAlias(1, T(44100)),
          m_analysis(multituner::kLength, multituner::kLength) {
        // Fills the table already here, so a note name can be read before the first onPrepare.
        buildNotes();
    }

    static std::span<const korFrame::Control<utl_multi_tuner>> controlTable() {
        using namespace multituner;
        using C = korFrame::Control<utl_multi_tuner>;
        using K = korControlKind;
        using M = utl_multi_tuner;
        // Static, because the returned span only points at the rows and must outlive the call.
        static constexpr C k[] = {
            Frame::silenceRow(),
            Frame::noiseRow(false),
            Frame::referenceRow(),
            {.id = kIdCents + 0, .kind = K::Command, .command = &M::refuse, .getter = &M::getCents},
            {.id = kIdCents + 2, .kind = K::Command, .command = &M::refuse, .getter = &M::getCents},
            {.id = kIdCents + 4, .kind = K::Command, .command = &M::refuse, .getter = &M::getCents},
            {.id = kIdCents + 6, .kind = K::Command, .command = &M::refuse, .getter = &M::getCents},
            {.id = kIdCents + 8, .kind = K::Command, .command = &M::refuse, .getter = &M::getCents},
            {.id = kIdCents + 10, .kind = K::Command, .command = &M::refuse, .getter = &M::getCents},
            {.id = kIdTarget + 0, .kind = K::Command, .command = &M::setTarget, .getter = &M::getTarget},
            {.id = kIdTarget + 2, .kind = K::Command, .command = &M::setTarget, .getter = &M::getTarget},
            {.id = kIdTarget + 4, .kind = K::Command, .command = &M::setTarget, .getter = &M::getTarget},
            {.id = kIdTarget + 6, .kind = K::Command, .command = &M::setTarget, .getter = &M::getTarget},
            {.id = kIdTarget + 8, .kind = K::Command, .command = &M::setTarget, .getter = &M::getTarget},
            {.id = kIdTarget + 10, .kind = K::Command, .command = &M::setTarget, .getter = &M::getTarget},
            {.id = kIdClarity + 0, .kind = K::Command, .command = &M::refuse, .getter = &M::getClarity},
            {.id = kIdClarity + 1, .kind = K::Command, .command = &M::refuse, .getter = &M::getClarity},
            {.id = kIdClarity + 2, .kind = K::Command, .command = &M::refuse, .getter = &M::getClarity},
            {.id = kIdClarity + 3, .kind = K::Command, .command = &M::refuse, .getter = &M::getClarity},
            {.id = kIdClarity + 4, .kind = K::Command, .command = &M::refuse, .getter = &M::getClarity},
            {.id = kIdClarity + 5, .kind = K::Command, .command = &M::refuse, .getter = &M::getClarity},
        };
        return k;
    }

    // The name of a string's target note (ids 212, 214, ... 222); a target
    // outside the table shows "-".
    bool OnGetParameterText(int32_t id, std::string& out) override {
        const int32_t s = targetString(id);
        if (s >= 0) out = m_noteTable[targetIndex(s)].name;
        return false;
    }

    void onPrepare() {
        using namespace multituner;
        buildNotes();
        for (int s = 0; s < 6; ++s) m_cents[s] = m_clarity[s] = T(0);
        // Starting at 0 means all 8192 slots are rewritten before the next analysis, so old
        // samples in the ring need no clearing. At 44100 Hz that first fill takes 8192 x 8 = 65536
        // input samples, about 1.5 s.
        m_writeIndex = 0;
        const T fs = static_cast<T>(this->getSampleRate());
        this->prepareInputFilters(T(80));
        const double d = std::floor(static_cast<double>(this->getSampleRate()) / 5000.0);
        // 44100 Hz gives 8 (5512.5 Hz after decimation), 48000 Hz gives 9. The bounds are tested
        // on the double, since casting an out-of-range value to int32_t is undefined; a rate below
        // 5000 Hz keeps every sample.
        m_decimation = d >= 1.0 ? (d < 1e6 ? static_cast<int32_t>(d) : 1000000) : 1;
        m_antiAlias.setLowPass(fs, T(2500), T(0.7));
        m_countdown = m_decimation;
        // Counted in decimated samples: at a decimation of 8, 8192 / 8 / 4 = 256, which is 2048
        // input samples.
        m_hop = (kLength / m_decimation) / 4;
        // A hop of 0 would leave m_writeIndex at kLength after an analysis, and the next sample
        // would be written past the ring.
        if (m_hop < 1) m_hop = 1;
        this->applySilence();
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        // After a failed allocation the ring pointer may be null, so this test comes before any
        // use of it.
        if (!m_analysis.ready()) return;
        T* ring = m_analysis.ring.template data<T>();
        this->measure(buffers, frames, channels, [&](int32_t c, T b) {
            if (c != 0) return;
            // The filter has to see every input sample, also those the countdown then drops, or
            // its state would be wrong for the ones that are kept.
            const T d = m_antiAlias.tickBiquad(b, 0);
            if (--m_countdown <= 0) {
                m_countdown = m_decimation;
                ring[m_writeIndex] = d;
                if (++m_writeIndex >= multituner::kLength) analyse();
            }
        });
    }

    void buildNotes() {
        korBuildTunerNotes(m_noteTable, korTunerNoteCount + 1, this->m_record.referencePitch);
        // Comes after the build, which is handed the whole table including this extra entry.
        std::strcpy(m_noteTable[multituner::kNone].name, "-");
    }

    // ---- for tests and the panel ----
    int32_t decimation() const { return m_decimation; }
    int32_t hop() const { return m_hop; }
    int32_t analyses() const { return m_analyses; }
    const TUNER_NOTE* noteTable() const { return m_noteTable; }

private:
    // String 0 .. 5 of a target id, or -1.
    static int32_t targetString(int32_t id) {
        // Id 216 gives d = 4 and so string 2; id 213 gives an odd d and so -1.
        const int32_t d = id - multituner::kIdTarget;
        return (d >= 0 && d <= 10 && d % 2 == 0) ? d / 2 : -1;
    }
    // The stored target of string s as a table index: one outside the table
    // (the panel steps targets without a bound) is no note.
    int32_t targetIndex(int32_t s) const {
        const int32_t t = this->m_record.target[s];
        return (t >= 0 && t <= multituner::kNone) ? t : multituner::kNone;
    }

    bool getCents(int32_t id, float* f, int32_t*, bool*) {
        if (f) *f = static_cast<float>(m_cents[(id - multituner::kIdCents) / 2]);
        return false;
    }
    bool getClarity(int32_t id, float* f, int32_t*, bool*) {
        if (f) *f = static_cast<float>(m_clarity[id - multituner::kIdClarity]);
        return false;
    }
    bool setTarget(int32_t id, float, int32_t i, bool) {
        // targetString's -1 is not tested here: the control table binds this method to the six
        // target ids only. The same holds for getTarget.
        this->m_record.target[targetString(id)] = i;
        return false;
    }
    bool getTarget(int32_t id, float*, int32_t* i, bool*) {
        if (i) *i = this->m_record.target[targetString(id)];
        return false;
    }

    void analyse() {
        using namespace multituner;
        T* ring = m_analysis.ring.template data<T>();
        // The window is applied into the work block, not in place, because most of the ring is
        // used again by the next analysis.
        T* M = m_analysis.transform(ring, m_analysis.work.template data<T>());
        // Turns the packed spectrum into magnitudes in place: the writes stay in 1 .. 4095 and the
        // imaginary parts are read from 4097 up. Entries 0 and 4096 remain signed real parts, so
        // later reads must avoid them.
        for (int32_t k = 1; k < kHalf; ++k) M[k] = std::sqrt(M[k] * M[k] + M[kHalf + k] * M[kHalf + k]);
        const double rate = static_cast<double>(this->getSampleRate()) / static_cast<double>(m_decimation);
        const double binsPerHz = static_cast<double>(kLength) / rate;
        for (int32_t s = 0; s < 6; ++s) {
            const double G = m_noteTable[targetIndex(s)].frequency;
            if (!(G > 0.0)) {  // no target note: nothing to read
                m_cents[s] = m_clarity[s] = T(0);
                continue;
            }
            // The band, 2 % either side of the target's whole hertz, within
            // the bins 1 .. 4095.
            const double L = std::trunc(G);
            // Rounded outwards. For a target of 82.41 Hz at 44100 Hz, L is 82 and binsPerHz about
            // 1.486, so the band of 80.4 .. 83.6 Hz becomes bins 119 .. 125.
            const double loBin = std::floor(L / 1.02 * binsPerHz), hiBin = std::ceil(L * 1.02 * binsPerHz);
            auto bin = [](double v) {
                // The negated comparison also sends a NaN to bin 1, and both limits are applied
                // before the cast.
                return !(v >= 1.0) ? 1 : (v >= double(kHalf - 1) ? kHalf - 1 : static_cast<int32_t>(v));
            };
            const int32_t lo = bin(loBin), hi = bin(hiBin);
            // A band without any energy keeps this value and reads as its upper edge.
            double a = static_cast<double>(hi);
            if (lo <= hi) {
                double sum = 0.0, moment = 0.0;
                for (int32_t k = lo; k <= hi; ++k) {
                    sum += static_cast<double>(M[k]);
                    moment += static_cast<double>(k) * static_cast<double>(M[k]);
                }
                // The weighted mean resolves finer than one bin, which near 82 Hz is about 14
                // cents wide.
                if (sum > 0.0) a = moment / sum;
            }
            const double E = a / binsPerHz;
            // For a = 122 the two comparison bins are 80 and 184. The limits keep them off entries
            // 0 and 4096, which hold no magnitude.
            int32_t lowIndex = static_cast<int32_t>(std::floor(0.66 * a));
            if (lowIndex < 1) lowIndex = 1;
            int32_t highIndex = static_cast<int32_t>(std::floor(a / 0.66));
            if (highIndex > kHalf - 1) highIndex = kHalf - 1;
            const T N = M[lowIndex] + M[highIndex];
            const int32_t at = static_cast<int32_t>(a);
            // The fixed 1000 avoids a division by zero when both comparison bins are exactly 0.
            m_clarity[s] = N != T(0) ? M[at] / N : T(1000);
            // Measured against the exact frequency G; the truncated L only places the band.
            m_cents[s] = korTunerCents<T>(E, G);
        }
        ++m_analyses;
        // Drops the oldest m_hop samples and keeps the rest in time order, as the transform needs.
        // Source and destination overlap, hence memmove.
        std::memmove(static_cast<void*>(ring), ring + m_hop, sizeof(T) * static_cast<size_t>(kLength - m_hop));
        m_writeIndex = kLength - m_hop;
    }

    TUNER_NOTE m_noteTable[korTunerNoteCount + 1] = {};
    T m_cents[6] = {};
    T m_clarity[6] = {};
    int32_t m_decimation = 1;
    korcGenfilter<T, B> m_antiAlias;
    int32_t m_countdown = 1;
    int32_t m_hop = 2048;
    korTunerSpectrum<T> m_analysis;  // ring, windowed copy (work), transform
    // Next slot to fill. It stays below kLength between samples, because analyse() moves it back
    // as soon as the ring is full.
    int32_t m_writeIndex = 0;
    int32_t m_analyses = 0;
};
