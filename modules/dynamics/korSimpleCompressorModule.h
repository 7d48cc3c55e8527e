// The stomp-box compressor and the limiter share one body: an 80-byte
// record (threshold, compression factor, smoothing time, output level), one
// feed-forward gain computer per channel and a make-up gain. They differ in
// their defaults, the id of the output level and how the make-up gain is
// found; each module's traits and setters say which.
#pragma once
#include <cmath>
#include <cstddef>
#include <span>

#include "modules/dynamics/korDynamicsMath.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korModeling/korcSimpleCompressor.h"

struct korSimpleCompressorRecord {
    korcSimpleCompressorSettings settings;  // threshold dB, factor k, time ms
    uint8_t reservedA[32];
    float outputLevelDb;
    uint8_t reservedB[32];
};
static_assert(sizeof(korSimpleCompressorRecord) == 80, "the compressor record is 80 bytes");
static_assert(offsetof(korSimpleCompressorRecord, outputLevelDb) == 44);

inline constexpr int32_t kIdCompression = 110;
inline constexpr int32_t kIdThreshold = 111;
inline constexpr int32_t kIdAttackMs = 262;
inline constexpr int32_t kIdGainReduction = 120;

template <typename D, typename Traits, typename T, int B>
class korSimpleCompressorModule : public korModuleFrame<D, Traits, T, B> {
public:
    using korModuleFrame<D, Traits, T, B>::korModuleFrame;
    // The envelope stays as it was while switched off.
    bool keepsStateWhenOff() override { return true; }

    // Compression, threshold, attack time, the module's output level (id
    // D::kIdLevel) and the gain-reduction read-out. A curve change rebuilds
    // both tables, then the module's afterCurve() brings the make-up gain up
    // to date; a level change calls its levelChanged(). While compression
    // or threshold moves (a step every sample), the gain comes from the
    // curve itself, and the tables are built once when the move lands.
    static std::span<const korFrame::Control<D>> controlTable() {
        using K = korControlKind;
        using R = korSimpleCompressorRecord;
        static constexpr korFrame::Control<D> k[] = {
            {.id = kIdCompression, .kind = K::Float, .field = offsetof(R, settings.amount),
             .apply = &korSimpleCompressorModule::onCurve, .store = &korCompressionStore, .read = &korCompressionRead,
             .stepEvery = 1},
            {.id = kIdThreshold, .kind = K::Float, .field = offsetof(R, settings.thresholdDb),
             .apply = &korSimpleCompressorModule::onCurve, .stepEvery = 1},
            {.id = kIdAttackMs, .kind = K::Float, .field = offsetof(R, settings.timeMs),
             .apply = &korSimpleCompressorModule::onTime},
            {.id = D::kIdLevel, .kind = K::Float, .field = offsetof(R, outputLevelDb),
             .apply = &korSimpleCompressorModule::onLevel, .smooth = korSmooth::Decibel},
            {.id = kIdGainReduction, .kind = K::ReadFloat, .readout = &korSimpleCompressorModule::gainReductionDb},
        };
        return k;
    }

    // Both gain computers from the record with cleared envelopes, then the
    // make-up gain as after a curve change.
    void onPrepare() {
        m_bCurveMoving = false;
        prepareCompressors(true);
        static_cast<D*>(this)->afterCurve();
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        if (!buffers || frames <= 0) return;
        const int32_t n = channels < 2 ? 1 : 2;
        const T makeUp = m_makeUp;
        for (int32_t c = 0; c < n; ++c) {
            T* x = buffers->buffers[c].template data<T>();
            if (!x) continue;
            korcSimpleCompressor<T, B>& comp = m_compressor[c];
            if (m_bCurveMoving) {
                for (int32_t i = 0; i < frames; ++i) x[i] = x[i] * comp.gainFromCurve(x[i]) * makeUp;
                continue;
            }
            for (int32_t i = 0; i < frames; ++i) x[i] = x[i] * comp.gain(x[i]) * makeUp;
        }
    }

    // Gain reduction of channel 0 in dB (the curve's gain alone); 0 before
    // the first prepare.
    float gainReductionDb(int32_t) {
        const korcSimpleCompressor<T, B>& c = m_compressor[0];
        if (!c.ready) return 0.0f;
        const T g = c.gainTable.lookup(c.envelope, 0);
        return g > T(0) ? static_cast<float>(T(4.328f) * T(2) * std::log(g)) : KOR_DB_SILENCE;
    }

    T makeUpGain() const { return m_makeUp; }
    const korcSimpleCompressor<T, B>& compressor(int c) const { return m_compressor[c & 1]; }

protected:
    void onCurve(int32_t) {
        m_bCurveMoving = this->controlMoving(kIdCompression) || this->controlMoving(kIdThreshold);
        if (m_bCurveMoving) {
            const korcSimpleCompressorSettings s = usedSettings();
            for (auto& c : m_compressor) c.setCurve(s);
        } else {
            prepareCompressors(false);
        }
        static_cast<D*>(this)->afterCurve();
    }
    // The curve's gain at a smoothed level: from the table, or from the
    // curve itself while it moves.
    T curveGainAt(T level) const {
        const korcSimpleCompressor<T, B>& c = m_compressor[0];
        return m_bCurveMoving ? c.curveGain(level) : c.gainTable.lookup(level, 0);
    }
    void onTime(int32_t) { setTimes(); }
    void onLevel(int32_t) { static_cast<D*>(this)->levelChanged(); }

    // Both gain computers from the record at the engine's rate. A factor at or
    // below 0 (possible only from a stored record) would take the logarithm
    // of negative values: it is used as 1, the smallest id 110 stores.
    void prepareCompressors(bool resetEnvelope) {
        const korcSimpleCompressorSettings s = usedSettings();
        for (auto& c : m_compressor) c.prepare(static_cast<T>(this->getSampleRate()), s, resetEnvelope);
    }
    korcSimpleCompressorSettings usedSettings() const {
        korcSimpleCompressorSettings s = this->m_record.settings;
        if (!(sanitizeSample(s.amount) > 0.0f)) s.amount = 1.0f;
        return s;
    }
    void setTimes() {
        const T ms = static_cast<T>(sanitizeSample(this->m_record.settings.timeMs));
        for (auto& c : m_compressor) c.setTimeMs(ms);
    }
    T outputGain() const {
        return korLevelToGain(static_cast<T>(sanitizeSample(this->m_record.outputLevelDb)));
    }

    T m_makeUp = T(1);
    korcSimpleCompressor<T, B> m_compressor[2];
    bool m_bCurveMoving = false;  // the gain comes from the curve itself
};
