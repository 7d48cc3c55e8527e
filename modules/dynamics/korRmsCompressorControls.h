// What the RMS compressor and the valve compressor share: the detector's four
// stored settings (attack, release, threshold, ratio: the first 16 bytes of
// both records), their control rows and hooks, the detector's preparation and
// the gain-reduction read-out. DT/DB is the detector's precision.
#pragma once
#include <cstddef>

#include "modules/dynamics/korDynamicsMath.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korModeling/korCompressorRMS.h"

inline constexpr int32_t kIdRmsRatio = 110;
inline constexpr int32_t kIdRmsThreshold = 111;
inline constexpr int32_t kIdRmsOutputLevel = 113;
inline constexpr int32_t kIdRmsAttack = 206;
inline constexpr int32_t kIdRmsRelease = 207;
inline constexpr int32_t kIdRmsGainReduction = 120;

struct korRmsDetectorFields {
    float attackMs;
    float releaseMs;
    float thresholdDb;
    float ratio;
};
static_assert(sizeof(korRmsDetectorFields) == 16);

template <typename D, typename Traits, typename T, int B, typename DT, int DB>
class korRmsCompressorModule : public korModuleFrame<D, Traits, T, B> {
    using R = typename Traits::Record;
    static_assert(offsetof(R, detector) == 0, "the detector settings open the record");

public:
    using korModuleFrame<D, Traits, T, B>::korModuleFrame;
    // The envelope stays as it was while switched off.
    bool keepsStateWhenOff() override { return true; }

    // The control row of one detector id (110, 111, 206, 207, 120). Ratio
    // and threshold act on each sample's gain: their moves step every sample.
    static constexpr korFrame::Control<D> detectorRow(int32_t id) {
        using K = korControlKind;
        switch (id) {
            case kIdRmsRatio:
                return {.id = id, .kind = K::Float, .field = offsetof(R, detector.ratio),
                        .apply = &korRmsCompressorModule::onRatio, .stepEvery = 1};
            case kIdRmsThreshold:
                return {.id = id, .kind = K::Float, .field = offsetof(R, detector.thresholdDb),
                        .apply = &korRmsCompressorModule::onThreshold, .stepEvery = 1};
            case kIdRmsAttack:
                return {.id = id, .kind = K::Float, .field = offsetof(R, detector.attackMs),
                        .apply = &korRmsCompressorModule::onAttack};
            case kIdRmsRelease:
                return {.id = id, .kind = K::Float, .field = offsetof(R, detector.releaseMs),
                        .apply = &korRmsCompressorModule::onRelease};
            default:
                return {.id = kIdRmsGainReduction, .kind = K::ReadFloat,
                        .readout = &korRmsCompressorModule::reduction};
        }
    }

protected:
    // The detector at the rate with the stored settings, its states cleared.
    void prepareDetector(double rate) {
        m_compressor.setSampleRate(static_cast<DT>(rate));
        onAttack(kIdRmsAttack);
        onRelease(kIdRmsRelease);
        onRatio(kIdRmsRatio);
        onThreshold(kIdRmsThreshold);
        m_compressor.resetState();
    }
    void onRatio(int32_t) { m_compressor.setRatio(static_cast<DT>(1.0f / korRmsRatioInUse(detector().ratio))); }
    void onThreshold(int32_t) { m_compressor.setThresholdDb(static_cast<DT>(sanitizeSample(detector().thresholdDb))); }
    void onAttack(int32_t) { m_compressor.setAttackMs(static_cast<DT>(sanitizeSample(detector().attackMs))); }
    void onRelease(int32_t) { m_compressor.setReleaseMs(static_cast<DT>(sanitizeSample(detector().releaseMs))); }
    // (R - 1) x the smoothed excess in dB: the reduction the panel's bar shows.
    float reduction(int32_t) {
        return static_cast<float>((DT(1) / m_compressor.ratioFactor - DT(1)) * m_compressor.envelopeDb);
    }
    const korRmsDetectorFields& detector() const { return this->m_record.detector; }

    korCompressorRMS<DT, DB> m_compressor;
};
