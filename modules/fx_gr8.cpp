// Eight-band graphic equaliser: a low shelf, six peaks and a high shelf in
// series, each driven by a slider whose value reaches the section scaled by
// the band's boost factor (0 dB and more) or cut factor (below 0 dB).
#include "modules/eq/korEqBands.h"

struct fx_gr8_record {
    korEqBandRecord band[8];
    float fBoostScale[8];
    float fCutScale[8];
    uint8_t reserved[64];
};
static_assert(sizeof(fx_gr8_record) == 416, "fx_gr8's payload is 416 bytes");
static_assert(offsetof(fx_gr8_record, fBoostScale) == 288 && offsetof(fx_gr8_record, fCutScale) == 320 &&
              offsetof(fx_gr8_record, reserved) == 352);

namespace {
struct GraphicBand {
    float hz;
    int32_t kind;
    float q, boost, cut;
};
constexpr GraphicBand kBands[8] = {
    {115.0f, 2, 0.5f, 1.0f, 1.0f},  {250.0f, 1, 0.5f, 0.5f, 0.5f},  {500.0f, 1, 0.7f, 0.5f, 1.0f},
    {700.0f, 1, 1.0f, 0.5f, 1.0f},  {1000.0f, 1, 0.5f, 0.3f, 1.0f}, {1400.0f, 1, 1.4f, 0.3f, 1.5f},
    {2800.0f, 1, 0.33f, 0.5f, 0.5f}, {6200.0f, 3, 0.5f, 1.0f, 1.0f},
};
// The filter page's flags: the band-gain control disabled and its label marked.
constexpr int32_t kPageFlags = 0x20002;
}  // namespace

struct fx_gr8_traits : korTraitsDefaults {
    static constexpr const char* kName = "fx_gr8";
    static constexpr int32_t kCategory = KOR_CATEGORY_EFFECTS;
    static constexpr const char* kPanel = "fx_gr8_gui";
    static constexpr int32_t kChannelMode = KOR_CHANNEL_MODE_STEREO;
    using Record = fx_gr8_record;
    // Every band field and both scale rows; the reserved bytes stay as they are.
    static void writeDefaults(Record& r) {
        for (int b = 0; b < 8; ++b) {
            korcFilterSettings& s = r.band[b].settings;
            s.frequency = kBands[b].hz;
            s.gain = 0.0f;
            s.Q = kBands[b].q;
            s.levelDb = 0.0f;
            s.kind = kBands[b].kind;
            std::memset(r.band[b].unused, 0, sizeof r.band[b].unused);
            r.fBoostScale[b] = kBands[b].boost;
            r.fCutScale[b] = kBands[b].cut;
        }
    }
};

template <typename T, int B>
class fx_gr8 : public korModuleFrame<fx_gr8<T, B>, fx_gr8_traits, T, B> {
    using Frame = korModuleFrame<fx_gr8<T, B>, fx_gr8_traits, T, B>;

public:
    using Frame::Frame;
    using Control = korFrame::Control<fx_gr8>;

    static std::span<const Control> controlTable() {
        static const std::array<Control, 16> table = [] {
            std::array<Control, 16> t{};
            for (int b = 0; b < 8; ++b) {
                const int32_t at = static_cast<int32_t>(offsetof(fx_gr8_record, band) + sizeof(korEqBandRecord) * b);
                // A band's gain moves as a gain: bands moved together are cut
                // first and lifted after, so that no frequency passes louder
                // than at both ends (each band's response rises with its
                // gain at every frequency).
                t[2 * b] = {.id = korEqIds[b].gain, .kind = korControlKind::Float, .field = at + 4,
                            .apply = &fx_gr8::applyGain, .gain = true};
                // The frequency is read only: a set answers false.
                t[2 * b + 1] = {.id = korEqIds[b].frequency, .kind = korControlKind::Command, .field = at,
                                .command = &fx_gr8::refuse, .getter = &fx_gr8::readFrequency};
            }
            return t;
        }();
        return table;
    }

    void onPrepare() {
        const T rate = static_cast<T>(this->getSampleRate());
        for (int b = 0; b < 8; ++b) korEqPrepareSection(m_filter[b], rate, this->record().band[b].settings);
        for (int b = 0; b < 8; ++b)
            this->setParameterFloat(korEqIds[b].gain, sanitizeSample(this->record().band[b].settings.gain));
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        korEqForChannels<T>(buffers, frames, channels, [&](T* x, int32_t c) {
            // Per sample through the eight sections: their recursions overlap.
            for (int32_t i = 0; i < frames; ++i) {
                T v = x[i];
                for (korcGenfilter<T, B>& f : m_filter) v = f.tickBiquad(v, c);
                x[i] = v;
            }
        });
    }

    // Band index+1's filter page: the record, the live section, flags 0x20002.
    void OnTweakGenfilter(Ux_korTweakPage* page, int32_t index) override {
        if (index < 0 || index > 7) return;
        korHandGenfilterPage(page, &this->record().band[index].settings, &m_filter[index], 1, kPageFlags);
    }

private:
    int bandOf(int32_t id) const {
        for (int b = 0; b < 8; ++b)
            if (korEqIds[b].gain == id || korEqIds[b].frequency == id) return b;
        return 0;
    }
    void applyGain(int32_t id) {
        const int b = bandOf(id);
        const fx_gr8_record& r = this->record();
        const float v = r.band[b].settings.gain;
        const float s = sanitizeSample(v < 0.0f ? r.fCutScale[b] : r.fBoostScale[b]);
        m_filter[b].setGain(static_cast<T>(v) * static_cast<T>(s));
    }
    bool refuse(int32_t, float, int32_t, bool) { return false; }
    bool readFrequency(int32_t id, float* f, int32_t*, bool*) {
        if (f) *f = sanitizeSample(this->record().band[bandOf(id)].settings.frequency);
        return true;
    }

    korcGenfilter<T, B> m_filter[8];
};

KOR_MODULE_REGISTER(fx_gr8);
