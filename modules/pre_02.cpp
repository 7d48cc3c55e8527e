// pre_02: an input valve stage feeding two parallel branches that merge
// ahead of a passive tone stack: a valve branch (pre shape, two gain
// stages, post shape) and a diode branch (pre shape, two diode clippers in
// series around a 0.4 offset, two post shapes). Knob 106 drives the valve
// branch, 107 the diode branch; the output level falls by a sixth of their
// sum so that more drive does not mean more level. The diode tables are
// built at prepare (8192 entries each, smoothed), never on the audio thread.
#include <emmintrin.h>
#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "modules/amp/korAmpBiquadPair.h"
#include "modules/amp/korAmpBiquadQuad.h"
#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korToneStackLanes.h"
#include "primitives/korModeling/korcTube3Lanes.h"
#include "primitives/korModeling/korcTube3Trio.h"
#include "primitives/korModeling/korcDiode.h"
#include "primitives/korModeling/korcTube3.h"

// A filter record in its 36-byte slot (the last 16 bytes unread).
struct korPre02Filter {
    korcFilterSettings filter;
    uint8_t reserved[16];
};
static_assert(sizeof(korPre02Filter) == 36);

struct korPre02Record {
    float valveDrive;                   //    0 106
    float diodeDrive;                   //    4 107
    float outputLevelDb;                //    8 249 (28)
    korcTonestackSettings tonestack;    //   12
    korcTubeSettings valves[5];         //  160 input, gain 1, gain 2, two spares
    korPre02Filter filters[6];          // 1060 valve pre, diode pre, spare, valve post, diode post 2, diode post 1
    uint8_t reserved[128];              // 1276
};
static_assert(sizeof(korPre02Record) == 1404, "the pre_02 record is 1404 bytes");
static_assert(offsetof(korPre02Record, tonestack) == 12 && offsetof(korPre02Record, valves) == 160);
static_assert(offsetof(korPre02Record, filters) == 1060 && offsetof(korPre02Record, reserved) == 1276);

namespace {
enum Filter : int32_t { kValvePre, kDiodePre, kSpare, kValvePost, kDiodePost2, kDiodePost1 };
enum Stage : int32_t { kInput, kGain1, kGain2 };
// The filters' tweak objects are numbered from here, after the stages'.
constexpr int32_t kLiveFilters = 10;


constexpr int32_t kIdValve = 106, kIdDiode = 107, kIdOutput = 249;
constexpr int32_t kValve(int32_t n) { return static_cast<int32_t>(offsetof(korPre02Record, valves) + n * sizeof(korcTubeSettings)); }
constexpr int32_t kFilter(int32_t n) { return static_cast<int32_t>(offsetof(korPre02Record, filters) + n * sizeof(korPre02Filter)); }
constexpr int32_t kTone(int32_t at) { return static_cast<int32_t>(offsetof(korPre02Record, tonestack)) + at; }
}  // namespace

// The four second-order sections after the valves in the single-precision
// engine as the lanes of one step, their sums in one AVX vector: lane 0 the
// diode branch's pre shape, lane 1 the valve branch's post shape, lanes 2
// and 3 the diode branch's two post shapes, four and six samples behind,
// on korAmpBiquadQuad's step. Lane 2 takes the clippers' output of a sample
// lane 0 gave four steps before, lane 3 lane 2's output of two steps
// before: no step waits for the one just before it (nor lane 2 for the
// clippers), so several steps run at once.
KOR_AVX_BEGIN
namespace {
// korcDiode::lookupSymmetric of the single-precision engine with the same
// operations in the same order, the fraction's whole part rounded toward
// zero in its vector register, its sign cleared (the same float as a
// converted to int and back, a lying in [-0, 8191) there, +0 for -0): the
// fraction then does not wait for the round trip through an integer
// register that the entries' index takes. LowAtZero where the table starts
// at +0 (the clippers' tables do): x - (+0) is x (a NaN comes out of the
// product that follows as it would from the difference), so the subtraction
// is left out.
template <bool LowAtZero>
[[gnu::always_inline]] inline float korPre02Lookup(const korcDiode<float, 0>& diode, float x) {
    const auto& table = diode.transferTable;
    const float* t = table.table[0];
    if (!t) return 0.0f;
    // The table read at |x| (sign x), its value given the sign after.
    auto at = [&](float m) __attribute__((always_inline)) {
        const float a = (LowAtZero ? m : m - table.lo) * table.invStep;
        if (a < 0.0f) return t[0] + a * table.slopeLow;
        if (a < 8191.0f) {
            const int i = static_cast<int>(a);
            const __m128 whole = _mm_round_ss(_mm_setzero_ps(), _mm_set_ss(a), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
            const float f = a - _mm_cvtss_f32(_mm_andnot_ps(_mm_set_ss(-0.0f), whole));
            return (1.0f - f) * t[i] + f * t[i + 1];
        }
        return t[8191] + (a - 8191.0f) * table.slopeHigh;
    };
    // A sign of 1 leaves x and the value as they are, so only the other
    // takes its products.
    if (x < 0.0f) return -1.0f * at(-1.0f * x);
    return at(x);
}

// The diode branch's two clippers around the 0.4 offset, as pre_02's own
// step takes them.
template <bool LowAtZero>
struct korPre02Clippers {
    const korcDiode<float, 0>& b;
    const korcDiode<float, 0>& a;
    [[gnu::always_inline]] inline float operator()(float x) const {
        x = korPre02Lookup<LowAtZero>(b, x + 0.4f) - 0.4f;
        return korPre02Lookup<LowAtZero>(a, x);
    }
};

struct korPre02Sections : korAmpBiquadQuad {
    using korAmpBiquadQuad::korAmpBiquadQuad;
    static constexpr int32_t kPost1Behind = 4, kPost2Behind = 6;
    static_assert(kPost2Behind == kPost1Behind + 2, "lane 3 takes lane 2's output of two steps before");
    // Runs the four over a piece of n >= 4 samples: d the diode branch's
    // pre shape's input, x the valve branch's post shape's input, in place;
    // clip(a) the clippers.
    template <typename Clip>
    [[gnu::noinline]] void run(float* d, float* x, int32_t n, Clip&& clip) {
        float e[korAmpPiece];          // the clippers' outputs, then lane 3's
        float from = 0.0f, next = 0.0f;  // lane 2's outputs of the steps two and one before
        // Step i: lanes 0 and 1 on sample i, lane 2 on i - kPost1Behind,
        // lane 3 on i - kPost2Behind, each of the lanes in Live.
        auto at = [&]<int Live>(int32_t i) {
            const float a = (Live & 1) ? d[i] : 0.0f, b = (Live & 1) ? x[i] : 0.0f;
            const float c2 = (Live & 4) ? e[i - kPost1Behind] : 0.0f;
            const __m128 y = step<Live>(_mm_setr_ps(a, b, c2, from));
            if constexpr ((Live & 1) != 0) {
                d[i] = _mm_cvtss_f32(y);
                x[i] = _mm_cvtss_f32(_mm_shuffle_ps(y, y, 1));
            }
            // Lane 3's output, kept in e behind the clippers' outputs still
            // to be read.
            if constexpr ((Live & 8) != 0) e[i - kPost2Behind] = _mm_cvtss_f32(_mm_shuffle_ps(y, y, 3));
            from = next;
            if constexpr ((Live & 4) != 0) next = _mm_cvtss_f32(_mm_movehl_ps(y, y));
            if (Live == 15 || (i >= 1 && i <= n)) e[i - 1] = clip(d[i - 1]);
        };
        // The first steps (i < n, before lane 3 starts: lanes 0 and 1, lane
        // 2 from kPost1Behind on) and the last ones (i >= n: lanes 2 and 3
        // while their runs last). Inline, as `at` is, so that from, next and
        // the lanes' history stay in registers over the run rather than in
        // the frame a call would need them in.
        auto head = [&](int32_t i) __attribute__((always_inline)) {
            if (i < kPost1Behind)
                at.template operator()<3>(i);
            else
                at.template operator()<7>(i);
        };
        auto tail = [&](int32_t i) __attribute__((always_inline)) {
            const bool lane2 = i < n + kPost1Behind, lane3 = i >= kPost2Behind;
            if (lane2 && lane3)
                at.template operator()<12>(i);
            else if (lane2)
                at.template operator()<4>(i);
            else
                at.template operator()<8>(i);
        };
        const int32_t full = n > kPost2Behind ? kPost2Behind : n;
        for (int32_t i = 0; i < full; ++i) head(i);
        for (int32_t i = full; i < n; ++i) at.template operator()<15>(i);
        for (int32_t i = n; i < n + kPost2Behind; ++i) tail(i);
        for (int32_t i = 0; i < n; ++i) d[i] = e[i];
    }
};
}  // namespace
KOR_AVX_END

struct pre_02_traits : korAmpTraits {
    static constexpr const char* kName = "pre_02";
    static constexpr int32_t kCategory = KOR_CATEGORY_PREAMPS;
    static constexpr const char* kPanel = "pre_02_gui";
    using Record = korPre02Record;

    static void writeDefaults(Record& r) {
        r.valveDrive = 6.0f;
        r.diodeDrive = 0.5f;
        r.outputLevelDb = 0.0f;
        r.tonestack.bass = 5.0f;
        r.tonestack.mid = 5.0f;
        r.tonestack.treble = 5.0f;
        r.tonestack.circuitId = 1;
        korcTubeSettings& in = r.valves[kInput];
        korcTubeSettings::setDefaults(1, &in);
        in.attenuation = -12.0f;
        korcTubeSettings& g1 = r.valves[kGain1];
        korcTubeSettings::setDefaults(5, &g1);
        g1.clipLimit = 1.0f;
        g1.clipSoftness = 0.1f;
        g1.gridResistor = 2.0f;
        g1.attenuation = -8.0f;
        korcTubeSettings& g2 = r.valves[kGain2];
        korcTubeSettings::setDefaults(5, &g2);
        g2.vpp = 430.0f;
        g2.clipSoftness = 1.0f;
        g2.gridResistor = 2.0f;
        g2.attenuation = -24.0f;
        struct F {
            int32_t kind;
            float hz, q, db;
        };
        constexpr F kFilters[6] = {{5, 145.0f, 0.7f, 0.0f},  {5, 445.0f, 0.5f, 0.0f}, {5, 245.0f, 0.7f, 0.0f},
                                   {4, 5645.0f, 0.7f, 0.0f}, {4, 5745.0f, 0.7f, 0.0f}, {2, 245.0f, 0.5f, 8.0f}};
        for (int32_t n = 0; n < 6; ++n) {
            korcFilterSettings& f = r.filters[n].filter;
            f.frequency = kFilters[n].hz;
            f.gain = kFilters[n].db;
            f.Q = kFilters[n].q;
            f.levelDb = 0.0f;
            f.kind = kFilters[n].kind;
        }
    }

    static constexpr korAmpTweak kTweaks[] = {
        {korAmpTweakKind::Tube, kValve(kInput), kInput, "Input stage", "", 1},
        {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 1},
        {korAmpTweakKind::Genfilter, kFilter(kValvePre), kLiveFilters + kValvePre, "Pre shape filter", "", 0},
        {korAmpTweakKind::Genfilter, kFilter(kDiodePre), kLiveFilters + kDiodePre, "Pre shape filter", "", 1},
        {korAmpTweakKind::Tube, kValve(kGain1), kGain1, "Gain stage", "", 0},
        {korAmpTweakKind::Picture, -1, -1, "Diode clipping circuit", "tweak_diode.png", 1},
        {korAmpTweakKind::Tube, kValve(kGain2), kGain2, "Gain stage", "", 0},
        {korAmpTweakKind::Genfilter, kFilter(kDiodePost1), kLiveFilters + kDiodePost1, "Post shape filter", "", 1},
        {korAmpTweakKind::Genfilter, kFilter(kValvePost), kLiveFilters + kValvePost, "Post shape filter", "", 0},
        {korAmpTweakKind::Genfilter, kFilter(kDiodePost2), kLiveFilters + kDiodePost2, "Post shape filter", "", 1},
        {korAmpTweakKind::Picture, -1, -1, "Signal merge", "tweak_add_2.png", 1},
        {korAmpTweakKind::Tonestack, kTone(0), -1, "Tonestack", "", 1},
        {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 1},
    };
    static constexpr korAmpOutputLevel kOutputLevel{.offsetDb = 0.0, .finalFactor = 1.0};
};

template <typename T, int B>
class pre_02 : public korAmp<pre_02<T, B>, pre_02_traits, T, B> {
    using Base = korAmp<pre_02<T, B>, pre_02_traits, T, B>;
    using C = korFrame::Control<pre_02>;
    using K = korControlKind;

public:
    using Base::Base;

    static std::span<const C> controlTable() {
        static constexpr C k[] = {
            {.id = 1, .kind = K::Float, .field = kTone(0), .apply = &pre_02::onTone, .alias = 244},
            {.id = 2, .kind = K::Float, .field = kTone(4), .apply = &pre_02::onTone, .alias = 245},
            {.id = 3, .kind = K::Float, .field = kTone(8), .apply = &pre_02::onTone, .alias = 246},
            {.id = kIdValve, .kind = K::Float, .field = 0, .apply = &pre_02::onDrive},
            {.id = kIdDiode, .kind = K::Float, .field = 4, .apply = &pre_02::onDrive},
            {.id = kIdOutput, .kind = K::Float, .field = 8, .apply = &pre_02::onOutput, .alias = 28, .smooth = korSmooth::Decibel},
        };
        return k;
    }

    void onPrepare() {
        korPre02Record& r = this->record();
        const T fs = this->rate();
        this->replayControls({kIdValve, kIdDiode, kIdOutput});
        toneStack.setStruct(fs, &r.tonestack);
        for (int32_t n : {kValvePre, kDiodePre, kValvePost, kDiodePost2, kDiodePost1}) {
            filters[n].sampleRate = fs;
            filters[n].setStruct(r.filters[n].filter);
        }
        const float f = static_cast<float>(fs);
        this->seedStage(tubeV1a, 0);
        this->seedStage(gainStage1, 1);
        this->seedStage(gainStage2, 2);
        tubeV1a.setup(f, &r.valves[kInput]);
        gainStage1.setup(f, &r.valves[kGain1]);
        gainStage2.setup(f, &r.valves[kGain2]);
        korcDiodeSettings d;
        korcDiodeSettings::setDefaults(7, &d);
        clipDiodeA.setStruct(fs, d, true);
        korcDiodeSettings::setDefaults(6, &d);
        clipDiodeB.setStruct(fs, d, true);
    }

    inline T tick(T in, int c) {
        processPiece(&in, 1, c);
        return in;
    }

    // A piece of channel c in place, one stage after another (nothing feeds
    // back from a later stage into an earlier one): the input stage, its
    // valve branch in place and its diode branch beside it, then their sum
    // through the tone stack.
    // The sections step on their channel held in locals over the piece
    // (korcTubeCommon::onChannel), the same values.
    [[gnu::flatten]] void processPiece(T* x, int32_t n, int c) {
        using korcTubeCommon::ChannelBiquad;
        using korcTubeCommon::ChannelFirstOrder;
        using korcTubeCommon::onChannel;
        T d[korAmpPiece];
        const T diodeGain = diodeBranchGain, valveGain = valveBranchGain;
        if constexpr (std::is_same_v<T, float>) {
            if (n >= 4) {
                // The input stage and the valve branch's two gain stages as
                // the lanes of one step (korcTube3Trio), the input stage's
                // output kept for the diode branch.
                T u[korAmpPiece];
                for (int32_t i = 0; i < n; ++i) u[i] = x[i] * T(8);
                threeStagePiece(u, x, n, c);
                for (int32_t i = 0; i < n; ++i) d[i] = -u[i] * diodeGain * T(10);
                if (korcTube3Trio::oneVector) {
                    korcGenfilter<T, B>* const f[4] = {&filters[kDiodePre], &filters[kValvePost],
                                                       &filters[kDiodePost1], &filters[kDiodePost2]};
                    korPre02Sections q(f, c);
                    auto atZero = [](const korcDiode<T, B>& k) {
                        return korcTubeCommon::sameBits(k.transferTable.lo, T(0));
                    };
                    if (atZero(clipDiodeA) && atZero(clipDiodeB))
                        q.run(d, x, n, korPre02Clippers<true>{clipDiodeB, clipDiodeA});
                    else
                        q.run(d, x, n, korPre02Clippers<false>{clipDiodeB, clipDiodeA});
                    q.storeTo(f, c);
                    for (int32_t i = 0; i < n; ++i) d[i] += x[i] * T(0.3f);
                    toneStackPiece(d, x, n, c);
                    return;
                }
                korAmpOnPair(filters[kDiodePre], filters[kValvePost], c, [&](korAmpBiquadPair& q) { q.beside(d, x, n); });
                korAmpEach(x, n, [&](T a) { return a * T(0.3f); });
                diodeAndMerge(d, x, n, c);
                return;
            }
        }
        korAmpEach(x, n, [&](T a) { return a * T(8); });
        tubeV1a.tickPiece(x, n, T(1), c);
        auto valveBranch = [&] {
            onChannel<ChannelFirstOrder>(filters[kValvePre], c, [&](auto& pre) {
                korAmpEach(x, n, [&](T a) { return pre.tickFirstOrder(-a * valveGain * T(0.3f), c); });
            });
            if constexpr (std::is_same_v<T, float>) {
                // The two gain stages as the lanes of one step, a sample apart.
                korcTube3Lanes::pairPiece(gainStage1, gainStage2, x, n, c);
            } else {
                gainStage1.tickPiece(x, n, T(1), c);
                gainStage2.tickPiece(x, n, T(1), c);
            }
        };
        auto clip = [&](T a) {
            a = clipDiodeB.lookupSymmetric(a + T(0.4f), c) - T(0.4f);
            return clipDiodeA.lookupSymmetric(a, c);
        };
        if constexpr (std::is_same_v<T, float>) {
            // The single-precision engine steps its second-order sections two
            // at a time (korAmpBiquadPair): the diode branch's pre shape beside
            // the valve branch's post shape, the diode branch's two post
            // shapes one after the other.
            for (int32_t i = 0; i < n; ++i) d[i] = -x[i] * diodeGain * T(10);
            valveBranch();
            korAmpOnPair(filters[kDiodePre], filters[kValvePost], c, [&](korAmpBiquadPair& q) { q.beside(d, x, n); });
            korAmpEach(x, n, [&](T a) { return a * T(0.3f); });
            diodeAndMerge(d, x, n, c);
            return;
        } else {
            onChannel<ChannelBiquad>(filters[kDiodePre], c, [&](auto& pre) {
                for (int32_t i = 0; i < n; ++i) d[i] = pre.tickBiquad(-x[i] * diodeGain * T(10), c);
            });
            onChannel<ChannelBiquad>(filters[kDiodePost1], c, [&](auto& post1) {
                onChannel<ChannelBiquad>(filters[kDiodePost2], c, [&](auto& post2) {
                    korAmpEach(d, n, [&](T a) { return post2.tickBiquad(post1.tickBiquad(clip(a), c), c); });
                });
            });
            valveBranch();
            onChannel<ChannelBiquad>(filters[kValvePost], c, [&](auto& post) {
                korAmpEach(x, n, [&](T a) { return post.tickBiquad(a, c) * T(0.3f); });
            });
        }
        for (int32_t i = 0; i < n; ++i) d[i] += x[i];
        toneStackPiece(d, x, n, c);
    }

    // The single-precision engine's diode branch from its pre shape's output
    // d (the two clippers, its two post shapes side by side), its sum with
    // the valve branch's output x, and the tone stack into x.
    void diodeAndMerge(T* d, T* x, int32_t n, int c) {
        if constexpr (std::is_same_v<T, float>) {
            korAmpEach(d, n, [&](T a) {
                a = clipDiodeB.lookupSymmetric(a + T(0.4f), c) - T(0.4f);
                return clipDiodeA.lookupSymmetric(a, c);
            });
            korAmpOnPair(filters[kDiodePost1], filters[kDiodePost2], c, [&](korAmpBiquadPair& q) { q.after(d, n); });
            for (int32_t i = 0; i < n; ++i) d[i] += x[i];
            toneStackPiece(d, x, n, c);
        }
    }

    // The single-precision engine's input stage over u in place and its
    // valve branch from u into x (the branch's pre shape, then the two gain
    // stages), n >= 4. Once the three stages fit the lanes (see
    // korcTube3Trio::fits) they step together, the first gain stage two
    // samples behind the input stage and the second three behind it; the
    // pre shape runs in the same loop on the input stage's output of the
    // step before, so no lane waits for it. Each stage and the pre shape
    // see their samples in order, as one after the other over the piece.
    void threeStagePiece(T* u, T* x, int32_t n, int c) {
        if constexpr (std::is_same_v<T, float>) {
            using korcTubeCommon::ChannelFirstOrder;
            using korcTubeCommon::onChannel;
            const T valveGain = valveBranchGain;
            onChannel<ChannelFirstOrder>(filters[kValvePre], c, [&](auto& pre) {
                auto shape = [&](int32_t i) { x[i] = pre.tickFirstOrder(-u[i] * valveGain * T(0.3f), c); };
                // The stages' steps outside the lanes in their copies built
                // for AVX2 where the processor has it (korcUseAvx2Bodies).
                const bool wide = korcUseAvx2Bodies();
                if (wide)
                    tubeV1a.tickPieceAvx2(u, 3, T(1), c);
                else
                    tubeV1a.tickPiece(u, 3, T(1), c);
                shape(0);
                shape(1);
                x[0] = gainStage1.tick(x[0], T(1), c);
                korcTube3<T, B>* const stages[3] = {&tubeV1a, &gainStage1, &gainStage2};
                bool pass[3][4];
                if (korcTube3Trio::fits(stages, c & 1, pass)) {
                    const int32_t m = n - 3;
                    T* const runs[3] = {u + 3, x + 1, x};
                    korcTube3Trio::apart(stages, runs, m, c & 1, pass, [&](int32_t i) { shape(i + 2); });
                    shape(n - 1);
                    // The last two samples of the first gain stage beside the
                    // second's, then the second's last one.
                    if (wide)
                        korcTube3Lanes::pairApartAvx2(gainStage1, x + n - 2, 2, gainStage2, x + n - 3, 2, c);
                    else
                        korcTube3Lanes::pairApart(gainStage1, x + n - 2, 2, gainStage2, x + n - 3, 2, c);
                    x[n - 1] = gainStage2.tick(x[n - 1], T(1), c);
                    return;
                }
                tubeV1a.tickPiece(u + 3, n - 3, T(1), c);
                for (int32_t i = 2; i < n; ++i) shape(i);
                gainStage1.tickPiece(x + 1, n - 1, T(1), c);
                gainStage2.tickPiece(x, n, T(1), c);
            });
        }
    }

    // The tone stack over a piece of channel c, from in to out, every sample
    // summed as the stack's own step sums it: in the single-precision engine
    // a parallel stack of up to four stages runs them side by side
    // (korToneStackLanes), otherwise one section after another over the whole
    // piece, each on its channel held in locals.
    void toneStackPiece(T* in, T* out, int32_t n, int c) {
        using korcTubeCommon::ChannelFirstOrder;
        using korcTubeCommon::onChannel;
        korcTonestack<T, B>& t = toneStack;
        auto firstOrder = [&](korcGenfilter<T, B>& f, T* v) {
            onChannel<ChannelFirstOrder>(f, c, [&](auto& s) {
                korAmpEach(v, n, [&](T a) { return s.tickFirstOrder(a, c); });
            });
        };
        // A section's response: its low pass, then its high pass.
        auto respond = [&](korcTonestackStage<T, B>& st, T* v) {
            if (st.bUseB) firstOrder(st.filterB, v);
            if (st.bUseA) firstOrder(st.filterA, v);
        };
        if constexpr (std::is_same_v<T, float>) {
            if (korToneStackLanes::fits(t)) {
                for (int32_t i = 0; i < n; ++i) out[i] = in[i];
                korToneStackLanes::run(out, n, t.stages, t.iSections, c, [](float a) { return a; });
                return;
            }
        }
        T r[korAmpPiece];
        if (t.bParallel) {
            for (int32_t i = 0; i < n; ++i) out[i] = T(0);
            for (int32_t s = 0; s < t.iSections; ++s) {
                for (int32_t i = 0; i < n; ++i) r[i] = in[i];
                respond(t.stages[s], r);
                for (int32_t i = 0; i < n; ++i) out[i] += r[i];
            }
            return;
        }
        // The series form: each section takes what the ones before it left.
        for (int32_t i = 0; i < n; ++i) out[i] = T(0);
        for (int32_t s = 0; s < t.iSections; ++s) {
            for (int32_t i = 0; i < n; ++i) r[i] = in[i];
            respond(t.stages[s], r);
            const T g = t.bandGain[s];
            for (int32_t i = 0; i < n; ++i) {
                out[i] += g * r[i];
                in[i] -= r[i];
            }
        }
        const T g = t.bandGain[4];
        for (int32_t i = 0; i < n; ++i) out[i] += in[i] * g;
    }

    void* tweakObject(int32_t i) {
        switch (i) {
            case kInput: return korTweakLive(tubeV1a);
            case kGain1: return korTweakLive(gainStage1);
            case kGain2: return korTweakLive(gainStage2);
            default: break;
        }
        if (i >= kLiveFilters && i < kLiveFilters + 6) return korTweakLive(filters[i - kLiveFilters]);
        return nullptr;
    }

    // ---- korAmpInfo ----
    double ampFeedbackAmount() const override { return 0.0; }
    double ampValue(std::string_view name) const override {
        if (name == "valveBranchGain") return static_cast<double>(valveBranchGain);
        if (name == "diodeBranchGain") return static_cast<double>(diodeBranchGain);
        if (name == "diodeA.first") return clipDiodeA.transferTable.table[0] ? static_cast<double>(clipDiodeA.transferTable.table[0][0]) : std::nan("");
        if (name == "diodeA.threshold") return static_cast<double>(clipDiodeA.threshold);
        if (name == "diodeB.threshold") return static_cast<double>(clipDiodeB.threshold);
        if (name == "tone.rate") return static_cast<double>(toneStack.sampleRate);
        return korAmpFilterValue<T, B>(filters, name);
    }

    // ---- members ----
    korcGenfilter<T, B> filters[6];  // the record's order; the spare one stays flat
    korcTube3<T, B> tubeV1a;         // the input stage
    korcTube3<T, B> gainStage1, gainStage2;
    korcDiode<T, B> clipDiodeA, clipDiodeB;
    korcTonestack<T, B> toneStack;
    T valveBranchGain = T(0), diodeBranchGain = T(0), outputGain = T(0);

private:
    void onTone(int32_t id) { korAmpToneKnob(toneStack, id, T(this->usedFloat(id))); }
    // A drive knob sets its branch gain, then the output level follows.
    void onDrive(int32_t id) {
        const T g = korDriveTaper<T>(static_cast<double>(this->usedFloat(id)));
        (id == kIdValve ? valveBranchGain : diodeBranchGain) = g;
        this->setParameterFloat(kIdOutput, this->usedFloat(kIdOutput));
    }
    void onOutput(int32_t) {
        const korPre02Record& r = this->record();
        const float o = sanitizeSample(r.outputLevelDb) - 16.0f -
                        (sanitizeSample(r.valveDrive) + sanitizeSample(r.diodeDrive)) / 6.0f;
        outputGain = korLevelToGain<T>(T(o));
    }
};

KOR_MODULE_REGISTER(pre_02);
