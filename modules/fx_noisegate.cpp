// Four-stage noise gate: the signal runs through four filter stages in
// series, each with a detector that decides how far its stage closes. Stage 1
// is a low pass whose corner slides down as it closes, stage 2 a peak at
// 750 Hz, stage 3 a low shelf at 200 Hz, stage 4 a peak at the gate
// frequency; their cuts move from 0 dB toward the stage's depth. Every
// stage's section comes from a table of 1000 coefficient rows (gate opening
// i / 999), so the audio path designs no filter; while the range, a depth or
// the gate frequency moves, the rows a stage uses are designed from the
// moving value as the gate opens and closes, and its table is rebuilt when
// the move lands. A learn sets the thresholds from the noise present; a new
// gate frequency plays the band it cuts for two seconds, faded in and out.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

#include "modules/dynamics/korDynamicsMath.h"
#include "modules/frame/korModuleFrame.h"

struct korNoiseGateRecord {
    float range;          // how far stage 1 closes, 0..10
    float spareA;         // stored, never read
    float spareB;         // stored, never read
    float gateFrequency;  // centre of stage 4, Hz
    float threshold[4];   // knobs 0..10
    float depthDb[4];     // stage 1's is stored, never read
    uint8_t reserved[128];
};
static_assert(sizeof(korNoiseGateRecord) == 176, "the noise gate record is 176 bytes");
static_assert(offsetof(korNoiseGateRecord, threshold) == 16 && offsetof(korNoiseGateRecord, depthDb) == 32);

namespace {
constexpr int32_t kIdRange = 45;
constexpr int32_t kIdNoEffect = 47;
constexpr int32_t kIdLearn = 48;
constexpr int32_t kIdThreshold1 = 168;
constexpr int32_t kIdGateFrequency = 172;
constexpr int32_t kIdDepth2 = 16;
constexpr int32_t kIdDepth3 = 65;
constexpr int32_t kIdDepth4 = 78;
constexpr int32_t kIdMeter1 = 251;
constexpr int32_t kIdPreview = 255;

constexpr int32_t kRows = korNoiseGateRows;
constexpr float kStageFrequency[4] = {10000.0f, 750.0f, 200.0f, 1000.0f};
constexpr float kStageQ[4] = {0.5f, 0.5f, 0.5f, 0.5f};
constexpr int kStageKind[4] = {4, 1, 2, 1};
constexpr int kDetectorKind[4] = {4, 7, 4, 7};
constexpr float kThresholdFloor[4] = {0.0001f, 0.0003f, 0.0003f, 0.0003f};
// Cuts are designed within +-100 dB and the gate frequency within 10 Hz and
// the filter's own top: far outside the controls' ranges, where a stored
// 1e30 would otherwise design sections of infinite gain.
constexpr float kMaxDepthDb = 100.0f;
constexpr float kMinGateHz = 10.0f;

}  // namespace

struct fx_noisegate_traits : korTraitsDefaults {
    static constexpr const char* kName = "fx_noisegate";
    static constexpr int32_t kCategory = KOR_CATEGORY_STOMPBOXES;
    static constexpr const char* kPanel = "fx_noisegate_gui";
    using Record = korNoiseGateRecord;
    static void writeDefaults(Record& r) {
        r.range = 10.0f;
        r.spareA = 1.0f;
        r.spareB = 1.0f;
        r.gateFrequency = 3500.0f;
        for (float& t : r.threshold) t = 2.0f;
        r.depthDb[0] = -16.0f;
        r.depthDb[1] = -16.0f;
        r.depthDb[2] = -16.0f;
        r.depthDb[3] = 0.0f;
    }
};

template <typename T, int B>
class fx_noisegate : public korModuleFrame<fx_noisegate<T, B>, fx_noisegate_traits, T, B> {
    using Frame = korModuleFrame<fx_noisegate, fx_noisegate_traits, T, B>;

public:
    using Frame::Frame;
    // The envelope stays as it was while switched off.
    bool keepsStateWhenOff() override { return true; }

    static std::span<const korFrame::Control<fx_noisegate>> controlTable() {
        using C = korFrame::Control<fx_noisegate>;
        using K = korControlKind;
        using R = korNoiseGateRecord;
        constexpr auto thr = &fx_noisegate::onThreshold;
        constexpr auto depth = &fx_noisegate::onDepth;
        constexpr auto meter = &fx_noisegate::meter;
        static constexpr C k[] = {
            {.id = kIdRange, .kind = K::Float, .field = offsetof(R, range), .apply = &fx_noisegate::onRange},
            {.id = kIdNoEffect, .kind = K::Command},
            {.id = kIdLearn, .kind = K::Command, .command = &fx_noisegate::onLearn, .getter = &fx_noisegate::getLearn},
            // A threshold scales each sample's gate gain: its moves step every sample.
            {.id = kIdThreshold1, .kind = K::Float, .field = offsetof(R, threshold[0]), .apply = thr, .stepEvery = 1},
            {.id = kIdThreshold1 + 1, .kind = K::Float, .field = offsetof(R, threshold[1]), .apply = thr, .stepEvery = 1},
            {.id = kIdThreshold1 + 2, .kind = K::Float, .field = offsetof(R, threshold[2]), .apply = thr, .stepEvery = 1},
            {.id = kIdThreshold1 + 3, .kind = K::Float, .field = offsetof(R, threshold[3]), .apply = thr, .stepEvery = 1},
            {.id = kIdGateFrequency, .kind = K::Float, .field = offsetof(R, gateFrequency),
             .apply = &fx_noisegate::onGateFrequency, .stepEvery = 4, .along = &korFrequencyOctaves},
            {.id = kIdDepth2, .kind = K::Float, .field = offsetof(R, depthDb[1]), .apply = depth},
            {.id = kIdDepth3, .kind = K::Float, .field = offsetof(R, depthDb[2]), .apply = depth},
            {.id = kIdDepth4, .kind = K::Float, .field = offsetof(R, depthDb[3]), .apply = depth},
            {.id = kIdMeter1, .kind = K::ReadFloat, .readout = meter},
            {.id = kIdMeter1 + 1, .kind = K::ReadFloat, .readout = meter},
            {.id = kIdMeter1 + 2, .kind = K::ReadFloat, .readout = meter},
            {.id = kIdMeter1 + 3, .kind = K::ReadFloat, .readout = meter},
            {.id = kIdPreview, .kind = K::ReadBool, .readout = &fx_noisegate::previewRunning},
        };
        return k;
    }

    void onPrepare() {
        m_previewCount = -1;
        m_preview.setSteps(korParamRampSteps(static_cast<double>(this->getSampleRate()), 1));
        m_preview.snap(T(0));
        for (bool& moving : m_stageMoving) moving = false;
        this->replayControls({kIdThreshold1, kIdThreshold1 + 1, kIdThreshold1 + 2, kIdThreshold1 + 3});
        const T rate = static_cast<T>(this->getSampleRate());
        for (int n = 0; n < 4; ++n) {
            for (int c = 0; c < 2; ++c) {
                m_gateGain[c][n] = T(1);
                m_envelope[c][n] = T(0);
            }
            m_detector[n].setSampleRate(rate);
            m_detector[n].setFrequency(static_cast<T>(kStageFrequency[n]));
            m_detector[n].setType(kDetectorKind[n]);
            m_detector[n].setQ(static_cast<T>(kStageQ[n]));
            const float base = n == 2 ? 0.9998f : 0.999f;
            m_envelopeCoef[n] =
                static_cast<T>(std::pow(static_cast<double>(base), 44100.0 / static_cast<double>(rate)));
        }
        rebuildStageTables(-1);
        designDetector(m_previewBand);
        m_bandAt = m_bandOver = 0;
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        if (!buffers || frames <= 0 || m_table.empty()) return;
        const int32_t nch = channels < 2 ? 1 : 2;
        const bool moving = m_stageMoving[0] || m_stageMoving[1] || m_stageMoving[2] || m_stageMoving[3];
        // The band preview fades in while its count runs and out from the
        // sample where it ends (the gate runs on beneath it).
        m_preview.setTarget(m_previewCount > 0 ? T(1) : T(0));
        const int32_t ends = m_previewCount > 0 && m_previewCount < frames ? m_previewCount : -1;
        const bool preview = m_preview.moving() || m_preview.value() != T(0) || ends >= 0;
        korParamRamp<T> fade = m_preview;
        for (int32_t c = 0; c < nch; ++c) {
            T* x = buffers->buffers[c].template data<T>();
            if (!x) continue;
            if (moving || preview) {
                fade = m_preview;
                gateMoving(x, frames, c, moving, preview, ends, fade);
            } else {
                gate<false>(x, frames, c, ends, fade);
            }
        }
        if (preview) m_preview = fade;
        if (m_bandOver > 0 && m_bandAt < m_bandOver) {
            m_bandAt = std::min(m_bandOver, m_bandAt + frames);
            if (!preview) {
                T k[5];
                bandAt(k, m_bandAt);
                setBand(k);
            }
        }
        m_previewCount -= frames;
        if (m_previewCount < 0) m_previewCount = -1;
    }

    // The four stages over channel c's samples; Moving: a stage whose value
    // moves designs its rows, and the band preview may fade.
    template <bool Moving>
    void gate(T* x, int32_t frames, int32_t c, int32_t ends, korParamRamp<T>& fade, bool moving = false,
              bool preview = false) {
        for (int32_t i = 0; i < frames; ++i) {
            const T in = x[i];
            T s = in;
            for (int n = 0; n < 4; ++n) {
                const T y = m_detector[n].tickBiquad(s, c);
                T& env = m_envelope[c][n];
                env = m_envelopeCoef[n] * env + (T(1) - m_envelopeCoef[n]) * std::fabs(s - y);
                const T g = env > m_thresholdLevel[n] ? T(1) : env * m_thresholdInverse[n];
                m_gateGain[c][n] = g;
                const int32_t row = korNoiseGateRow(g);
                const T* k = (Moving && moving && m_stageMoving[n]) ? movingRow(c, n, row) : m_table.row(row, n);
                T* h = m_history[c][n];  // x1, x2, y1, y2
                T out = k[0] * s + k[1] * h[0] + k[2] * h[1] - k[3] * h[2] - k[4] * h[3];
                out = korFlush(out);
                h[1] = h[0];
                h[0] = s;
                h[3] = h[2];
                h[2] = out;
                s = out;
            }
            if (Moving && preview) {
                if (i == ends) fade.setTarget(T(0));
                if (m_bandOver > 0 && m_bandAt < m_bandOver) {
                    T k[5];
                    bandAt(k, m_bandAt + i + 1);
                    setBand(k);
                }
                const T w = fade.next();
                s += w * (m_previewBand.tickBiquad(in, c) - s);
            }
            x[i] = s;
        }
    }
    // Out of line and cold: the loop at rest stays as it was.
    [[gnu::cold, gnu::noinline]] void gateMoving(T* x, int32_t frames, int32_t c, bool moving, bool preview,
                                                 int32_t ends, korParamRamp<T>& fade) {
        gate<true>(x, frames, c, ends, fade, moving, preview);
    }

    // Rebuilds the rows of stage `which` (0..3), or of all four for -1.
    void rebuildStageTables(int32_t which) {
        if (which < -1 || which > 3) return;
        if (!m_table.resize(kRows)) return;
        for (int n = 0; n < 4; ++n) {
            if (which != -1 && which != n) continue;
            korcGenfilter<T, B> f(1, T(44100));
            designStage(f, n);
            if (n == 0) {
                // The corner from its lowest, a thousandth of the way up each row.
                T at = T(0), step = T(0);
                stageCorner(at, step);
                for (int32_t i = 0; i < kRows; ++i) {
                    f.setFrequency(at);
                    copyRow(f, m_table.row(i, n));
                    at += step;
                }
                continue;
            }
            for (int32_t i = 0; i < kRows; ++i) designRow(f, n, i, m_table.row(i, n));
        }
        if (which == -1 || which == 3) designDetector(m_detector[3]);
    }

    int32_t previewCount() const { return m_previewCount; }

private:
    // Stage n's section before its rows: rate, kind, Q and the fixed corners.
    void designStage(korcGenfilter<T, B>& f, int n) {
        f.setSampleRate(static_cast<T>(this->getSampleRate()));
        f.setType(kStageKind[n]);
        f.setQ(static_cast<T>(kStageQ[n]));
        if (n == 1 || n == 2) f.setFrequency(static_cast<T>(kStageFrequency[n]));
        if (n == 3) f.setFrequency(gateFrequency());
    }
    // Stage 1's lowest corner (set by the range) and its step per row up to
    // half the rate.
    void stageCorner(T& lowest, T& step) {
        const T rate = static_cast<T>(this->getSampleRate());
        const T s = korPotLog(static_cast<T>((10.0f - this->standingFloat(kIdRange)) * 0.1f),
                              static_cast<T>(std::exp(4.5)));
        lowest = std::max(rate * s / T(2), T(1000));
        step = (rate / T(2) - lowest) / T(1000);
    }
    static void copyRow(const korcGenfilter<T, B>& f, T* k) {
        k[0] = f.n0;
        k[1] = f.n1;
        k[2] = f.n2;
        k[3] = f.d1;
        k[4] = f.d2;
    }
    // Row i of stage n (gate opening i / 999) into k: stage 1's corner, the
    // others' cut from the stage's depth at 0 up to none at 999.
    void designRow(korcGenfilter<T, B>& f, int n, int32_t i, T* k) {
        if (n == 0) {
            T lowest = T(0), step = T(0);
            stageCorner(lowest, step);
            f.setFrequency(lowest + step * static_cast<T>(i));
        } else {
            f.setGain(stageDepth(n) * static_cast<T>(999 - i) * T(0.001f));
        }
        copyRow(f, k);
    }
    // Stage 3's depth and corner may move at once: each reads the other where it stands.
    T stageDepth(int n) {
        const int32_t id = n == 1 ? kIdDepth2 : n == 2 ? kIdDepth3 : kIdDepth4;
        return static_cast<T>(korHeld(n >= 1 && n <= 3 ? this->standingFloat(id) : 0.0f, -kMaxDepthDb, kMaxDepthDb));
    }
    // A moving stage's row from the values of the last step (the record
    // holds a move's values only during its hook).
    void designMovingRow(int n, int32_t i, T* k) {
        korcGenfilter<T, B>& f = m_movingDesign[n];
        if (n == 0) f.setFrequency(m_momentLowest + m_momentStep * static_cast<T>(i));
        else f.setGain(m_momentDepth[n] * static_cast<T>(999 - i) * T(0.001f));
        copyRow(f, k);
    }
    void designDetector(korcGenfilter<T, B>& f) {
        f.setSampleRate(static_cast<T>(this->getSampleRate()));
        f.setFrequency(gateFrequency());
        f.setType(kDetectorKind[3]);
        f.setQ(static_cast<T>(kStageQ[3]));
    }
    // While stage n's table waits for a move to land: its row for this
    // opening, designed from the moving value when the opening or the value
    // has changed since channel c's last.
    const T* movingRow(int32_t c, int n, int32_t row) {
        Moving& m = m_movingRow[c][n];
        if (m.row != row || m.design != m_stageDesign[n]) {
            designMovingRow(n, row, m.k);
            m.row = row;
            m.design = m_stageDesign[n];
        }
        return m.k;
    }
    // A change of stage n's value: while it moves the stage designs the rows
    // it uses; when the move lands (or a change comes at once) its table is
    // rebuilt.
    void stageChanged(int n, int32_t id) {
        m_stageMoving[n] = this->controlMoving(id);
        ++m_stageDesign[n];
        if (n == 0) stageCorner(m_momentLowest, m_momentStep);
        else m_momentDepth[n] = stageDepth(n);
        if (m_stageMoving[n]) designStage(m_movingDesign[n], n);
        else rebuildStageTables(n);
    }

    T gateFrequency() {
        const float f = this->standingFloat(kIdGateFrequency);
        return static_cast<T>(f > kMinGateHz ? f : kMinGateHz);
    }
    void setThresholdLevel(int n) {
        const float c = sanitizeSample(this->m_record.threshold[n]);
        const float tenth = c / 10.0f;
        m_thresholdLevel[n] =
            static_cast<T>(kThresholdFloor[n]) * static_cast<T>(std::exp(std::log(1000.0) * static_cast<double>(tenth)));
        m_thresholdInverse[n] = m_thresholdLevel[n] > T(0) ? T(1) / m_thresholdLevel[n] : T(1);
    }
    void onThreshold(int32_t id) { setThresholdLevel(id - kIdThreshold1); }
    void onRange(int32_t id) { stageChanged(0, id); }
    void onDepth(int32_t id) { stageChanged(id == kIdDepth2 ? 1 : id == kIdDepth3 ? 2 : 3, id); }
    // The band the gate cuts plays for two seconds from the last change;
    // the detector and the band are one design; a top stage without a cut
    // is flat at every frequency, so its rows are left as they are. While
    // the frequency moves (a step every few samples) the band's coefficients
    // glide from one step's design to the next, sample by sample: a band
    // stepped at once clicked in the single-precision engine.
    void onGateFrequency(int32_t id) {
        m_previewCount = static_cast<int32_t>(T(2) * static_cast<T>(this->getSampleRate()));
        if (stageDepth(3) != T(0) || m_stageMoving[3]) stageChanged(3, id);
        designDetector(m_detector[3]);
        const korcGenfilter<T, B>& d = m_detector[3];
        if (!this->controlMoving(id) && m_bandOver == 0) {
            takeDesign(d, m_previewBand);
            return;
        }
        bandAt(m_bandFrom, m_bandAt);
        m_bandTo[0] = d.n0;
        m_bandTo[1] = d.n1;
        m_bandTo[2] = d.n2;
        m_bandTo[3] = d.d1;
        m_bandTo[4] = d.d2;
        const double every = 4.0 * static_cast<double>(this->getSampleRate()) / 48000.0;
        m_bandOver = every < 1.5 ? 1 : static_cast<int32_t>(std::lround(std::min(every, 1e6)));
        m_bandAt = 0;
    }
    // The band's coefficients `at` samples into their glide (the design in
    // use when none glides, the next design exactly once the glide is over).
    void bandAt(T* k, int32_t at) const {
        if (m_bandOver <= 0) {
            k[0] = m_previewBand.n0;
            k[1] = m_previewBand.n1;
            k[2] = m_previewBand.n2;
            k[3] = m_previewBand.d1;
            k[4] = m_previewBand.d2;
            return;
        }
        if (at >= m_bandOver) {
            for (int j = 0; j < 5; ++j) k[j] = m_bandTo[j];
            return;
        }
        const T w = static_cast<T>(at) / static_cast<T>(m_bandOver);
        for (int j = 0; j < 5; ++j) k[j] = m_bandFrom[j] + w * (m_bandTo[j] - m_bandFrom[j]);
    }
    void setBand(const T* k) {
        m_previewBand.n0 = k[0];
        m_previewBand.n1 = k[1];
        m_previewBand.n2 = k[2];
        m_previewBand.d1 = k[3];
        m_previewBand.d2 = k[4];
    }
    // `to` designed as `from`, its history kept.
    static void takeDesign(const korcGenfilter<T, B>& from, korcGenfilter<T, B>& to) {
        T h[4][2];
        for (int c = 0; c < 2; ++c) {
            h[0][c] = to.x1[c];
            h[1][c] = to.x2[c];
            h[2][c] = to.y1[c];
            h[3][c] = to.y2[c];
        }
        to = from;
        for (int c = 0; c < 2; ++c) {
            to.x1[c] = h[0][c];
            to.x2[c] = h[1][c];
            to.y1[c] = h[2][c];
            to.y2[c] = h[3][c];
        }
    }
    bool onLearn(int32_t, float, int32_t, bool on) {
        if (!on) return true;
        korNoiseGateRecord& r = this->m_record;
        for (int n = 0; n < 4; ++n) {
            const T m = m_envelope[1][n] > m_envelope[0][n] ? m_envelope[1][n] : m_envelope[0][n];
            m_thresholdLevel[n] = T(25) * m;
            m_thresholdInverse[n] = m_thresholdLevel[n] > T(0) ? T(1) / m_thresholdLevel[n] : T(1);
            const float c = static_cast<float>(10.0 * std::log(static_cast<double>(m_thresholdLevel[n]) /
                                                               static_cast<double>(kThresholdFloor[n])) /
                                               std::log(1000.0));
            r.threshold[n] = n < 3 ? 0.5f * sanitizeSample(c) : c;
        }
        this->replayControls({kIdThreshold1, kIdThreshold1 + 1, kIdThreshold1 + 2, kIdThreshold1 + 3});
        r.range = 10.0f;
        rebuildStageTables(-1);
        return true;
    }
    bool getLearn(int32_t, float*, int32_t*, bool* b) {
        if (b) *b = false;
        return true;
    }
    float meter(int32_t id) { return static_cast<float>(m_gateGain[0][id - kIdMeter1]); }
    // The band plays from the change on: while a new frequency moves there,
    // and two seconds after.
    float previewRunning(int32_t) { return m_previewCount > 0 || this->controlMoving(kIdGateFrequency) ? 1.0f : 0.0f; }

    T m_envelopeCoef[4] = {};
    korcGenfilter<T, B> m_detector[4];  // both channels' state in each
    T m_history[2][4][4] = {};
    T m_gateGain[2][4] = {};
    T m_envelope[2][4] = {};
    T m_thresholdLevel[4] = {};
    T m_thresholdInverse[4] = {1, 1, 1, 1};
    korCoefficientRows<T, 5, 4> m_table;
    int32_t m_previewCount = -1;
    korParamRamp<T> m_preview{T(0)};  // the band preview's share of the output
    korcGenfilter<T, B> m_previewBand;  // the band, on the input
    // The band's glide from one step's design to the next while the frequency moves.
    T m_bandFrom[5] = {}, m_bandTo[5] = {};
    int32_t m_bandAt = 0, m_bandOver = 0;
    struct Moving {
        int32_t row = -1;
        uint32_t design = 0;
        T k[5] = {};
    };
    bool m_stageMoving[4] = {false, false, false, false};
    uint32_t m_stageDesign[4] = {0, 0, 0, 0};
    korcGenfilter<T, B> m_movingDesign[4];
    T m_momentLowest = T(0), m_momentStep = T(0);  // stage 1's corners of the last step
    T m_momentDepth[4] = {};                       // the cuts of the last step
    Moving m_movingRow[2][4];
};

KOR_MODULE_REGISTER(fx_noisegate);
