// The signal splitter and merger: utl_splitter_a opens chain A,
// utl_splitter_b opens chain B, utl_splitter_merge mixes both back into the
// main signal. The routing is the chain runner's; these modules carry the
// shared property record (mix, two pans, chain-B polarity) as their preset
// payload, and the merger turns it into six gains and mixes.
#include <cstddef>
#include <span>

#include "modules/frame/korModuleFrame.h"

namespace {

// Control ids of the merger.
constexpr int32_t kIdPolarity = 19;
// The merger's face names these ids as plain numbers in its rows and in its blend functions, so a
// changed id has to be changed there too.
constexpr int32_t kIdMix = 141;
constexpr int32_t kIdPanA = 230;
constexpr int32_t kIdPanB = 231;

}  // namespace

// The property record as stored: mix (percent of chain B), pan of chain A,
// pan of chain B (0 left, 50 centre, 100 right), chain-B polarity (2006 =
// inverted), 64 reserved bytes. Little-endian.
struct korSplitterRecord {
    float mix;
    float panA;
    float panB;
    int32_t polarity;
    uint8_t reserved[64];
};
// The record is the preset payload, so its size and offsets must hold. A new four-byte field would
// have to come out of the reserved bytes, leaving 60 of them.
static_assert(sizeof(korSplitterRecord) == 80, "the splitter record is 80 bytes");
static_assert(offsetof(korSplitterRecord, polarity) == 12 && offsetof(korSplitterRecord, reserved) == 16);

struct korSplitterTraits : korTraitsDefaults {
    static constexpr int32_t kCategory = KOR_CATEGORY_TOOLS;
    static constexpr int32_t kChannelMode = KOR_CHANNEL_MODE_STEREO;
    using Record = korSplitterRecord;
    // The reserved bytes keep what they hold.
    static void writeDefaults(Record& r) {
        // These defaults give 0.5 for all six gains, the same values the merger's gain members
        // start with.
        r.mix = 50.0f;
        r.panA = 50.0f;
        r.panB = 50.0f;
        // Only KOR_TRUE inverts chain B; zero, like any other value, leaves it upright.
        r.polarity = 0;
    }
};
struct utl_splitter_a_traits : korSplitterTraits {
    static constexpr const char* kName = "utl_splitter_a";
    static constexpr bool kShown = false;
    static constexpr const char* kPanel = "utl_splitter_a_gui";
};
struct utl_splitter_b_traits : korSplitterTraits {
    static constexpr const char* kName = "utl_splitter_b";
    static constexpr bool kShown = false;
    // Both splitters show the one splitter face class (chain B's title).
    static constexpr const char* kPanel = "utl_splitter_a_gui";
};
struct utl_splitter_merge_traits : korSplitterTraits {
    static constexpr const char* kName = "utl_splitter_merge";
    static constexpr bool kShown = true;
    static constexpr const char* kPanel = "utl_splitter_merge_gui";
};

// Adds no processing of its own: beyond its traits, the type number is all that sets it apart from
// utl_splitter_b.
template <typename T, int B>
class utl_splitter_a : public korModuleFrame<utl_splitter_a<T, B>, utl_splitter_a_traits, T, B> {
public:
    using korModuleFrame<utl_splitter_a, utl_splitter_a_traits, T, B>::korModuleFrame;
    int32_t getSplitterType() override { return 1; }
};

template <typename T, int B>
class utl_splitter_b : public korModuleFrame<utl_splitter_b<T, B>, utl_splitter_b_traits, T, B> {
public:
    using korModuleFrame<utl_splitter_b, utl_splitter_b_traits, T, B>::korModuleFrame;
    int32_t getSplitterType() override { return 2; }
};

// The controls write mix, pans and polarity into the record, computeGains turns the record into
// six gains, and mergeChains only reads those gains.
template <typename T, int B>
class utl_splitter_merge : public korModuleFrame<utl_splitter_merge<T, B>, utl_splitter_merge_traits, T, B> {
    using Frame = korModuleFrame<utl_splitter_merge, utl_splitter_merge_traits, T, B>;

public:
    using Frame::Frame;
    int32_t getSplitterType() override { return 3; }

    static std::span<const korFrame::Control<utl_splitter_merge>> controlTable() {
        using C = korFrame::Control<utl_splitter_merge>;
        using K = korControlKind;
        // One handler serves all four controls, because mix enters every gain and polarity every
        // gain of chain B.
        constexpr auto g = &utl_splitter_merge::computeGains;
        static constexpr C k[] = {
            {.id = kIdPolarity, .kind = K::Switch, .field = offsetof(korSplitterRecord, polarity), .apply = g},
            {.id = kIdMix, .kind = K::Float, .field = offsetof(korSplitterRecord, mix), .apply = g, .smooth = korSmooth::Linear},
            {.id = kIdPanA, .kind = K::Float, .field = offsetof(korSplitterRecord, panA), .apply = g, .smooth = korSmooth::Linear},
            {.id = kIdPanB, .kind = K::Float, .field = offsetof(korSplitterRecord, panB), .apply = g, .smooth = korSmooth::Linear},
        };
        // The table is static, so the returned span stays valid after the call.
        return k;
    }

    // The gains are derived and not part of the record, so they have to be brought in line with it
    // before audio runs.
    void onPrepare() { this->replayControls({kIdPanA, kIdPanB, kIdMix, kIdPolarity}); }

    void mergeChains(korcChannelBuffers* chainA, korcChannelBuffers* chainB, korcChannelBuffers* output,
                     int32_t frames, int32_t channels) override {
        // With a missing chain or nothing to do, the output is left as it was.
        if (!chainA || !chainB || !output || frames <= 0 || channels < 1) return;
        // With one channel there is no stereo field: both pans are ignored and only the blend and
        // the polarity count.
        if (channels == 1) {
            mix(chainA->buffers[0], chainB->buffers[0], output->buffers[0], frames, m_gainAMono, m_gainBMono);
            return;
        }
        mix(chainA->buffers[0], chainB->buffers[0], output->buffers[0], frames, m_gainALeft, m_gainBLeft);
        // Only the first two channels are mixed; buffers beyond them are not written.
        mix(chainA->buffers[1], chainB->buffers[1], output->buffers[1], frames, m_gainARight, m_gainBRight);
    }

private:
    static void mix(const korAlignedBuffer& a, const korAlignedBuffer& b, korAlignedBuffer& out, int32_t frames,
                    float gainA, float gainB) {
        const T* x = a.template data<T>();
        const T* y = b.template data<T>();
        T* z = out.template data<T>();
        if (!x || !y || !z) return;
        const T ga = static_cast<T>(gainA);
        const T gb = static_cast<T>(gainB);
        // Both inputs are read at i before the output is written at i, so the output may be the
        // very buffer of chain A or B.
        for (int32_t i = 0; i < frames; ++i) z[i] = x[i] * ga + y[i] * gb;
    }

    // Recomputes all six gains whichever control moved, so the id goes unused. Example: mix 25,
    // pan A 0, pan B 100, inverted. The shares are 0.75 and -0.25; chain A gets 1.5 left and 0
    // right, chain B 0 left and -0.5 right.
    void computeGains(int32_t) {
        const korSplitterRecord& r = this->m_record;
        const float m = sanitizeSample(r.mix) * 0.01f;
        const float wA = 1.0f - m;
        // The sign sits in the share itself, so left, right and mono of chain B all turn over
        // together.
        const float wB = r.polarity == KOR_TRUE ? -m : m;
        // Scales the pan to 0 to 2 with 1 at the centre. A centred chain has its plain share on
        // both sides, a hard-panned one twice its share on one side, so left and right always add
        // up to two shares.
        const float pA = sanitizeSample(r.panA) / 50.0f;
        const float pB = sanitizeSample(r.panB) / 50.0f;
        m_gainALeft = (2.0f - pA) * wA;
        m_gainARight = pA * wA;
        m_gainAMono = wA;
        m_gainBLeft = (2.0f - pB) * wB;
        m_gainBRight = pB * wB;
        m_gainBMono = wB;
    }

    float m_gainALeft = 0.5f;
    float m_gainARight = 0.5f;
    float m_gainAMono = 0.5f;
    float m_gainBLeft = 0.5f;
    float m_gainBRight = 0.5f;
    float m_gainBMono = 0.5f;
};

KOR_MODULE_REGISTER(utl_splitter_a);
KOR_MODULE_REGISTER(utl_splitter_b);
KOR_MODULE_REGISTER(utl_splitter_merge);
