// Filter-sweep pedal: one resonant section (low pass, band pass or high
// pass) moves between a low end and a high end (frequency and Q); its place
// comes from a triangle sweep (mode 0, BPM), the amount used as a pedal
// position (mode 1, MIDI), a sweep whose speed follows the playing level
// (mode 2, SMART) or an envelope follower (mode 3, AUTO). An overtone band
// pass one octave up, bent by an arctangent, can be mixed in. Both sections
// come from tables of 1000 coefficient rows, rebuilt when an end or the type
// changes, so the audio path designs no filter; while an end moves, the row
// in use is designed where the sweep stands (at most once a step of the
// move), and the tables are rebuilt when it lands.
#include <cmath>
#include <cstddef>
#include <span>

#include "modules/frame/korModuleFrame.h"
#include "primitives/korModeling/korcGenfilter.h"

struct korWahRecord {
    float lowHz;
    float lowQ;          // control 0..10
    float highHz;
    float highQ;         // control 0..10
    int32_t mode;        // 0 BPM, 1 MIDI, 2 SMART, 3 AUTO
    int32_t filterType;  // 0 low pass, 1 band pass, 2 high pass
    float amount[4];     // one per mode
    float overtones;     // 0..10
    float mixPercent;
    uint8_t reserved[64];
};
static_assert(sizeof(korWahRecord) == 112, "the wah record is 112 bytes");
static_assert(offsetof(korWahRecord, mode) == 16 && offsetof(korWahRecord, amount) == 24 &&
              offsetof(korWahRecord, mixPercent) == 44);

namespace wahm {
constexpr int32_t kIdLowHz = 11, kIdLowQ = 13, kIdType = 14, kIdHighHz = 15, kIdHighQ = 17;
constexpr int32_t kIdMix = 141, kIdMixPedal = 243;
constexpr int32_t kIdOvertones = 178;
constexpr int32_t kIdMode = 185;
constexpr int32_t kIdAmount = 186, kIdAmountPedal = 242;
constexpr int32_t kModes = 4;
constexpr int32_t kRows = 1000;
constexpr float kGlide = 0.0005f;
}  // namespace wahm

struct wah_traits : korStompboxTraits {
    static constexpr const char* kName = "wah";
    static constexpr const char* kPanel = "wah_gui";
    using Record = korWahRecord;
    static void writeDefaults(Record& r) {
        r.lowHz = 200.0f;
        r.lowQ = 1.5f;
        r.highHz = 1500.0f;
        r.highQ = 1.6f;
        r.mode = 0;
        r.filterType = 0;
        r.amount[0] = 2.0f;
        r.amount[1] = 0.0f;
        r.amount[2] = 2.0f;
        r.amount[3] = 7.0f;
        r.overtones = 0.0f;
        r.mixPercent = 100.0f;
    }
};

template <typename T, int B>
class wah : public korModuleFrame<wah<T, B>, wah_traits, T, B> {
    using Frame = korModuleFrame<wah, wah_traits, T, B>;

public:
    using Frame::Frame;

    static std::span<const korFrame::Control<wah>> controlTable() {
        using namespace wahm;
        using C = korFrame::Control<wah>;
        using K = korControlKind;
        using R = korWahRecord;
        constexpr auto tables = &wah::onEnds;
        static constexpr C k[] = {
            {.id = kIdLowHz, .kind = K::Float, .field = offsetof(R, lowHz), .apply = tables, .stepEvery = 8, .along = &korFrequencyOctaves},
            {.id = kIdLowQ, .kind = K::Float, .field = offsetof(R, lowQ), .apply = tables},
            {.id = kIdType, .kind = K::Int, .field = offsetof(R, filterType), .apply = tables},
            {.id = kIdHighHz, .kind = K::Float, .field = offsetof(R, highHz), .apply = tables, .stepEvery = 8, .along = &korFrequencyOctaves},
            {.id = kIdHighQ, .kind = K::Float, .field = offsetof(R, highQ), .apply = tables},
            {.id = kIdMix, .kind = K::Float, .field = offsetof(R, mixPercent), .apply = &wah::onMix,
             .alias = kIdMixPedal, .smooth = korSmooth::Linear},
            {.id = kIdOvertones, .kind = K::Float, .field = offsetof(R, overtones), .apply = &wah::onOvertones},
            {.id = kIdMode, .kind = K::Int, .field = offsetof(R, mode), .apply = &wah::onMode},
            // The amount of the current mode; with a mode outside 0..3 there
            // is none: a set changes nothing and a read answers 0.
            {.id = kIdAmount, .kind = K::Float, .apply = &wah::onAmount, .alias = kIdAmountPedal,
             .locate = &wah::amountField},
        };
        return k;
    }

    void onPrepare() {
        using namespace wahm;
        this->setParameterFloat(kIdOvertones, this->usedFloat(kIdOvertones));
        this->setParameterInt(kIdMode, this->m_record.mode);
        this->setParameterFloat(kIdMixPedal, this->usedFloat(kIdMix));
        m_envelope.setLowPass(static_cast<T>(this->getSampleRate()), T(10), T(0.5));
        m_bEndsMoving = false;
        buildFilterTables();
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        using namespace wahm;
        if (m_table.empty()) return;
        const int32_t mode = this->m_record.mode;
        if (mode < 0 || mode >= kModes) return;
        this->forEachChannel(buffers, frames, channels, [&](int32_t c, T* s) {
            if (m_bEndsMoving) sweep<true>(s, frames, c, mode);
            else sweep<false>(s, frames, c, mode);
        });
    }

private:
    // Channel c's samples; Moving: the rows designed where the sweep stands.
    template <bool Moving>
    void sweep(T* s, int32_t frames, int32_t c, int32_t mode) {
        using namespace wahm;
        const T glide = static_cast<T>(kGlide);
        T pos = m_position[c];
        T dir = m_direction[c];
        for (int32_t i = 0; i < frames; ++i) {
            const T x = s[i];
            T t;
            if (mode == 0 || mode == 2) {
                const T step = mode == 0 ? m_bpmStep : m_envelope.tickFirstOrder(std::fabs(x), c) * m_smartSensitivity;
                t = pos + step * dir;
                if (!(t > T(0))) {
                    dir = T(1);
                    t = T(0);
                }
                if (t >= T(1)) {
                    dir = T(-1);
                    t = T(1);
                }
                pos = mode == 0 ? t : t * static_cast<T>(0.99999f);
                t = pos;
            } else {
                T target = m_midiTarget;
                if (mode == 3) {
                    const T a = std::fabs(x);
                    const T u = m_envelope.tickBiquad(a, c);
                    target = m_autoSensitivity * (a > u ? a : u);
                }
                if (pos + glide < target) pos += glide;
                else if (target < pos - glide) pos -= glide;
                t = pos;
            }
            const T scaled = t * T(kRows);
            const int32_t k = !(scaled > T(0)) ? 0 : (scaled >= T(kRows - 1) ? kRows - 1 : static_cast<int32_t>(scaled));
            const T* rowA = m_table.row(k, 0);
            const T* rowB = m_table.row(k, 1);
            if constexpr (Moving) {
                MovingRow& d = m_moving[c];
                if (d.row != k || d.design != m_endsDesign) designRow(k, d);
                rowA = d.main;
                rowB = d.over;
            }
            const T yA = step(rowA, m_history[c][0], x);
            T o = T(0);
            if (m_overtoneGain != T(0)) o = std::atan(T(15) * step(rowB, m_history[c][1], x));
            s[i] = m_dryGain * x + m_wetGain * (yA + m_overtoneGain * o);
        }
        m_position[c] = pos;
        m_direction[c] = dir;
    }

    // One second-order step with a row (b0, b1, b2, a1, a2) on a history
    // (x1, x2, y1, y2).
    static T step(const T* k, T* h, T x) {
        const T y = korFlush(k[0] * x + k[1] * h[0] + k[2] * h[1] - k[3] * h[2] - k[4] * h[3]);
        h[1] = h[0];
        h[0] = x;
        h[3] = h[2];
        h[2] = y;
        return y;
    }

    int32_t amountField(int32_t) const {
        const int32_t mode = this->m_record.mode;
        if (mode < 0 || mode >= wahm::kModes) return -1;
        return static_cast<int32_t>(offsetof(korWahRecord, amount) + sizeof(float) * static_cast<size_t>(mode));
    }

    void onEnds(int32_t) {
        using namespace wahm;
        m_bEndsMoving = this->controlMoving(kIdLowHz) || this->controlMoving(kIdLowQ) ||
                        this->controlMoving(kIdHighHz) || this->controlMoving(kIdHighQ);
        ++m_endsDesign;
        // The ends of the moment, each where it stands (ends moving together
        // step on clocks of their own).
        m_ends = {korStored(this->standingFloat(kIdLowHz)), korStored(this->standingFloat(kIdHighHz)),
                  sectionQ(this->standingFloat(kIdLowQ)), sectionQ(this->standingFloat(kIdHighQ)),
                  this->m_record.filterType};
        if (!m_bEndsMoving) buildFilterTables();
    }
    // The mix and the Q controls are used within far wider bounds than their
    // controls give (so that a damaged record or automation value of 1e38
    // cannot overflow the output): mix +-10000 %, Q controls 0..1000.
    void onMix(int32_t) {
        m_wetGain = static_cast<T>(korHeld(this->m_record.mixPercent, -1.0e4f, 1.0e4f) * 0.01f);
        m_dryGain = T(1) - m_wetGain;
    }
    void onOvertones(int32_t) {
        m_overtoneGain = static_cast<T>(this->usedFloat(wahm::kIdOvertones) * 0.1f);
        ++m_endsDesign;
    }

    void onMode(int32_t) {
        const int32_t mode = this->m_record.mode;
        if (mode < 0 || mode >= wahm::kModes) return;
        const float amount = korStored(this->m_record.amount[mode]);
        if (mode == 1) {
            m_position[0] = m_position[1] = static_cast<T>(amount * 0.1f);
        } else {
            m_position[0] = m_position[1] = T(0);
            if (mode != 3) m_direction[0] = m_direction[1] = T(1);
        }
        this->setParameterFloat(wahm::kIdAmount, amount);
    }

    void onAmount(int32_t) {
        const int32_t mode = this->m_record.mode;
        if (mode < 0 || mode >= wahm::kModes) return;
        const T a = static_cast<T>(korStored(this->m_record.amount[mode]));
        const T rateRatio = static_cast<T>(44100.0 / static_cast<double>(this->getSampleRate()));
        switch (mode) {
            case 0: m_bpmStep = (a + static_cast<T>(0.1f)) * static_cast<T>(0.00001f) * rateRatio; break;
            case 1: m_midiTarget = a * static_cast<T>(0.1f); break;
            case 2: m_smartSensitivity = a * (rateRatio * static_cast<T>(0.0001f)); break;
            default: m_autoSensitivity = a * T(4); break;
        }
    }

    // Q control 0..10 to the section Q 1..10; band pass a quarter of it.
    float sectionQ(float control) const {
        const float q = korHeld(control, 0.0f, 1000.0f) * 0.9f + 1.0f;
        return this->m_record.filterType == 1 ? q * 0.25f : q;
    }

    void buildFilterTables() {
        using namespace wahm;
        if (!m_table.resize(kRows)) return;
        const korWahRecord& r = this->m_record;
        const float fL = korStored(r.lowHz), fH = korStored(r.highHz);
        const float qL = sectionQ(r.lowQ), qH = sectionQ(r.highQ);
        static constexpr int32_t kKinds[3] = {4, 7, 5};
        korcFilterSettings main{}, over{};
        main.kind = r.filterType >= 0 && r.filterType < 3 ? kKinds[r.filterType] : 0;
        main.frequency = fL;
        main.Q = qL;
        main.levelDb = r.filterType == 1 ? 0.0f : -3.0f;
        over.kind = 7;
        over.frequency = 2.0f * fL;
        over.Q = qL;
        over.levelDb = -3.0f;
        const float df = (fH - fL) / 1000.0f, dq = (qH - qL) / 1000.0f;
        const T fs = static_cast<T>(this->getSampleRate());
        for (int32_t i = 0; i < kRows; ++i) {
            copyRow(m_mainDesign, main, fs, m_table.row(i, 0));
            copyRow(m_overtoneDesign, over, fs, m_table.row(i, 1));
            main.frequency = korStored(main.frequency) + df;
            main.Q = korStored(main.Q) + dq;
            over.frequency = korStored(over.frequency) + 2.0f * df;
            over.Q = korStored(over.Q) + dq;
        }
    }
    // While an end moves: row k of both sections from the ends of the moment.
    struct MovingRow {
        int32_t row = -1;
        uint32_t design = 0;
        T main[5] = {};
        T over[5] = {};
    };
    void designRow(int32_t k, MovingRow& d) {
        using namespace wahm;
        const Ends& e = m_ends;
        static constexpr int32_t kKinds[3] = {4, 7, 5};
        const float at = static_cast<float>(k) / 1000.0f;
        korcFilterSettings main{}, over{};
        main.kind = e.type >= 0 && e.type < 3 ? kKinds[e.type] : 0;
        main.frequency = korStored(e.lowHz + (e.highHz - e.lowHz) * at);
        main.Q = korStored(e.lowQ + (e.highQ - e.lowQ) * at);
        main.levelDb = e.type == 1 ? 0.0f : -3.0f;
        over.kind = 7;
        over.frequency = korStored(2.0f * main.frequency);
        over.Q = main.Q;
        over.levelDb = -3.0f;
        const T fs = static_cast<T>(this->getSampleRate());
        copyRow(m_mainDesign, main, fs, d.main);
        // The overtone band is not heard without overtones (a change of them
        // designs the row again).
        if (m_overtoneGain != T(0)) copyRow(m_overtoneDesign, over, fs, d.over);
        d.row = k;
        d.design = m_endsDesign;
    }
    static void copyRow(korcGenfilter<T, B>& f, const korcFilterSettings& s, T fs, T* k) {
        f.setSampleRate(fs);
        f.setStruct(s);
        k[0] = f.n0;
        k[1] = f.n1;
        k[2] = f.n2;
        k[3] = f.d1;
        k[4] = f.d2;
    }

    T m_overtoneGain = 0;
    korcGenfilter<T, B> m_mainDesign;
    korcGenfilter<T, B> m_overtoneDesign;
    korCoefficientRows<T, 5, 2> m_table;  // group 0 main, group 1 overtone
    T m_history[2][2][4] = {};            // channel, section, x1 x2 y1 y2
    T m_position[2] = {0, 0};
    T m_bpmStep = 0;
    T m_direction[2] = {1, 1};
    T m_smartSensitivity = 0;
    T m_autoSensitivity = 0;
    korcGenfilter<T, B> m_envelope;  // 10 Hz low pass of |x|; its histories hold the envelope
    T m_midiTarget = 0;
    bool m_bEndsMoving = false;  // rows designed where the sweep stands
    struct Ends {
        float lowHz, highHz, lowQ, highQ;
        int32_t type;
    } m_ends{};
    uint32_t m_endsDesign = 0;   // counts the ends' changes
    MovingRow m_moving[2];
    T m_dryGain = 0;
    T m_wetGain = 1;
};

KOR_MODULE_REGISTER(wah);
