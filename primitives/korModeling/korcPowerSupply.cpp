// Rectifier supply sag: templates, record and set-up.
#include "primitives/korModeling/korcPowerSupply.h"

#include <algorithm>
#include <cmath>

#include "primitives/korModeling/korcTubeCommon.h"
#include "primitives/sessionlog/korBytes.h"

// The order is the template number, shared with the drain and charge tables in setDefaults; a new
// template needs an entry in all three.
const char* const korcPowerSupplySettings::kTemplateNames[kTemplates] = {
    "Ideal power supply", "Tube sagging", "Tube stiff", "Diode sagging", "Diode stiff", "Transparent"};

void korcPowerSupplySettings::setDefaults(int32_t templateIndex, korcPowerSupplySettings* out) {
    if (!out) return;
    static const float drains[kTemplates] = {0.0f, 0.025f, 0.01f, 0.04f, 0.02f, 0.001f};
    static const float charges[kTemplates] = {1.0f, 0.0002f, 0.0002f, 0.0008f, 0.0008f, 0.0008f};
    out->supplyTemplate = templateIndex;
    out->reserved = 0;
    out->tapCapacitance = 15.0f;
    out->influenceSet = KOR_TRUE;
    out->influence = 0.1f;
    // An index outside the tables is still stored as the template, but drain and chargeSpeed keep
    // what the record held before.
    if (templateIndex >= 0 && templateIndex < kTemplates) {
        out->drain = drains[templateIndex];
        out->chargeSpeed = charges[templateIndex];
    }
}

void korcPowerSupplySettings::store(void* out) const {
    uint8_t* b = static_cast<uint8_t*>(out);
    korPutLE<int32_t>(b, supplyTemplate);
    korPutLE<int32_t>(b + 4, reserved);
    korPutLE<float>(b + 8, drain);
    korPutLE<float>(b + 12, chargeSpeed);
    korPutLE<float>(b + 16, tapCapacitance);
    korPutLE<int32_t>(b + 20, influenceSet);
    korPutLE<float>(b + 24, influence);
    for (int i = 0; i < 13; ++i) korPutLE<int32_t>(b + 28 + 4 * i, spare[i]);
}

bool korcPowerSupplySettings::load(const void* in, size_t size) {
    // The size is checked before any field is written, so a short buffer leaves the record
    // unchanged.
    if (!in || size < kStoredSize) return false;
    const uint8_t* b = static_cast<const uint8_t*>(in);
    supplyTemplate = korGetLE<int32_t>(b);
    reserved = korGetLE<int32_t>(b + 4);
    drain = korGetLE<float>(b + 8);
    chargeSpeed = korGetLE<float>(b + 12);
    tapCapacitance = korGetLE<float>(b + 16);
    influenceSet = korGetLE<int32_t>(b + 20);
    influence = korGetLE<float>(b + 24);
    for (int i = 0; i < 13; ++i) spare[i] = korGetLE<int32_t>(b + 28 + 4 * i);
    return true;
}

template <typename T, int B>
void korcPowerSupply<T, B>::setStruct(T rate, korcPowerSupplySettings* record) {
    if (!record) return;
    // This copy is taken before the repair below, so the tap corner further down reads the
    // capacitance from record and not from settings.
    settings = *record;
    // A capacitance below 1 uF (a stored NaN or infinity included, which the
    // sanitising maps to 0.5) is repaired to 15 uF in the caller's record.
    const float c = sanitizeSample(record->tapCapacitance);
    if (c < 1.0f) record->tapCapacitance = 15.0f;

    // Scaling by the rate keeps the recovery time in seconds the same: 0.0002 at 44100 becomes
    // 0.0001 at 88200.
    rechargeFactor = static_cast<T>(static_cast<double>(sanitizeSample(settings.chargeSpeed)) * 44100.0 /
                                    static_cast<double>(rate));
    // The drain is relative to the recharge, so a steady draw c settles the reservoir near 1 / (1
    // + drain * c) at any rate: drain 0.025 with c = 10 gives about 0.8.
    drainFactor = static_cast<T>(sanitizeSample(settings.drain)) * rechargeFactor;
    // The ideal supply overrides both factors after the scaling, which would otherwise turn its
    // charge speed of 1 into 0.5 at 88200. With these values the reservoir stays at 1 whatever is
    // drawn.
    if (settings.supplyTemplate == 0) {
        rechargeFactor = T(1);
        drainFactor = T(0);
    }

    const double cp = static_cast<double>(sanitizeSample(record->tapCapacitance));
    // The corner falls as the capacitance rises: 15 uF gives about 1.06 Hz and 30 uF half of that.
    const double tapHz = 1.0 / (std::max(cp * 1e-6, 1e-12) * static_cast<double>(62831.8515625f));

    drawFilter.setLowPass(rate, T(15), T(0.5));
    drawSmoother.setLowPass(rate, T(50), T(0.5));
    for (int n = 0; n < 4; ++n) tapFilters[n].setLowPass(rate, static_cast<T>(tapHz), static_cast<T>(0.7f));
    // The supply starts at rest, charged: a full reservoir, each tap settled
    // on the node before it, nothing drawn. Starting empty it would charge
    // up audibly on every preparation.
    drawFilter.clearState();
    drawSmoother.clearState();
    levels[0][0] = levels[0][1] = T(1);
    // Ascending order matters, since each tap settles on the level just computed for the node
    // before it. Channel 0's level serves both channels because they start equal.
    for (int n = 1; n < 4; ++n) {
        const T settled = korcTubeCommon::settleFirstOrder(tapFilters[n], levels[n - 1][0]);
        levels[n][0] = levels[n][1] = settled;
    }
    bPrepared = true;
}

template <typename T, int B>
double korcPowerSupply<T, B>::getDirectShare() {
    if (settings.supplyTemplate == 0) return 1.0;
    if (settings.influenceSet != KOR_TRUE) return 0.75;
    // Half the influence is taken off the direct share: the default 0.1 gives 0.95. Without a set
    // influence the fixed pair 0.75 here and 0.25 in getInfluence applies.
    return 1.0 - 0.5 * static_cast<double>(sanitizeSample(settings.influence));
}

template <typename T, int B>
double korcPowerSupply<T, B>::getInfluence() {
    if (settings.supplyTemplate == 0) return 0.0;
    if (settings.influenceSet != KOR_TRUE) return 0.25;
    return static_cast<double>(sanitizeSample(settings.influence));
}

template class korcPowerSupply<double, 1>;
template class korcPowerSupply<float, 0>;
