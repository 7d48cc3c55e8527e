/*
 * Fills, stores and applies the settings of a supply modelled as eight low-pass sections in
 * series, with a separate filter for the consumption. A record comes from setDefaults or load, and
 * setStruct turns it into filter designs and coefficients. Before doing so, setStruct charges the
 * chain with fast temporary filters, so that processing starts from a nearly full supply. The
 * section count is kept in the record as given and bounded wherever it is used.
 */
#include "primitives/korModeling/korcPowerSupply35.h"

#include <algorithm>
#include <cstring>

#include "primitives/sessionlog/korBytes.h"

korcPowerSupply35Settings::korcPowerSupply35Settings() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

// Makes any stored count usable as a chain length: 0, as in a fresh record, gives 1, and 12 gives
// 8.
int32_t korcPowerSupply35Settings::boundedCount() const { return std::clamp<int32_t>(sectionCount, 1, 8); }

void korcPowerSupply35Settings::setDefaults(int32_t templ, korcPowerSupply35Settings* s, int32_t count) {
    if (!s) return;
    // The count is settled before last is derived, since the last section in use gets its own
    // coefficient: a count of 3 puts it in coeff[2]. A count of 0 or less keeps the record's own.
    if (count > 0) s->sectionCount = count;
    const int32_t last = s->boundedCount() - 1;
    s->consumptionSpeed = 1.0f;
    s->consumption = 0.25f;
    s->rechargeSpeed[0] = 80.0f;
    for (int k = 1; k < 8; ++k) s->rechargeSpeed[k] = 0.5f;
    for (float& c : s->coeff) c = 0.95f;
    s->coeff[last] = 0.25f;
    auto setCoeffs = [&](float all, float lastValue) {
        for (float& c : s->coeff) c = all;
        s->coeff[last] = lastValue;
    };
    // The values above are the complete result for the default branch; the other cases override
    // only what differs. Case 4, for instance, leaves rechargeSpeed[0] at 80.
    switch (templ) {
        case 0:
            s->consumption = 0.0f;
            setCoeffs(0.0f, 0.0f);
            break;
        case 2: setCoeffs(0.75f, 0.25f); break;
        case 3:
            s->consumptionSpeed = 0.5f;
            setCoeffs(0.25f, 0.125f);
            break;
        case 4:
            s->consumptionSpeed = 0.5f;
            s->consumption = 0.125f;
            for (int k = 1; k < 8; ++k) s->rechargeSpeed[k] = 0.25f;
            setCoeffs(0.25f, 0.125f);
            break;
        default: break;  // 1, 5 and every other number
    }
}

void korcPowerSupply35Settings::store(void* out) const {
    auto* p = static_cast<uint8_t*>(out);
    korPutLE<float>(p, consumptionSpeed);
    korPutLE<float>(p + 4, consumption);
    for (int k = 0; k < 8; ++k) korPutLE<float>(p + 8 + 4 * k, rechargeSpeed[k]);
    for (int k = 0; k < 8; ++k) korPutLE<float>(p + 40 + 4 * k, coeff[k]);
    korPutLE<int32_t>(p + 72, sectionCount);
}

bool korcPowerSupply35Settings::load(const void* in, size_t size) {
    if (!in || size < kStoredSize) return false;
    const auto* p = static_cast<const uint8_t*>(in);
    consumptionSpeed = korGetLE<float>(p);
    consumption = korGetLE<float>(p + 4);
    for (int k = 0; k < 8; ++k) rechargeSpeed[k] = korGetLE<float>(p + 8 + 4 * k);
    for (int k = 0; k < 8; ++k) coeff[k] = korGetLE<float>(p + 40 + 4 * k);
    sectionCount = korGetLE<int32_t>(p + 72);
    return true;
}

template <typename T, int B>
void korcPowerSupply35<T, B>::setStruct(T rate, const korcPowerSupply35Settings* s) {
    if (!s) return;
    for (int k = 0; k < 8; ++k) {
        // A corner of 0.4 at a rate of 1 is very fast, so the sections charge within few steps.
        // The record's speeds replace this design after the loop.
        sectionFilters[k].setLowPass(T(1), T(0.4f), T(0.5f));
        sectionCoeffs[k] = T(1);
    }
    consumptionFilter.setLowPass(T(1), T(0.4f), T(0.5f));
    consumptionFilter.setLevel(T(sanitizeSample(s->consumption)));
    // The whole chain is in force while it charges; the record's own count is applied last.
    sectionCount = 8;
    prechargeIterations = 0;
    for (int it = 0; it < 100; ++it) {
        for (int ch = 0; ch < 2; ++ch) {
            const T d = consumptionFilter.tickFirstOrder(T(0), ch);
            T v = sectionFilters[0].tickFirstOrder(T(1) - d, ch);
            for (int k = 1; k < 8; ++k) v = sectionFilters[k].tickFirstOrder(v, ch);
        }
        prechargeIterations = it + 1;
        // Section 7 is the last to fill, so its factor decides. Channel 0 can speak for both
        // because they get the same input, and the limit of 100 passes ends the loop even if 0.99
        // is not reached.
        if (sectionFactor(7, 0) >= T(0.99f)) break;
    }
    // Only the designs and coefficients are replaced; no state is cleared here, since the charge
    // held in the filters is what the loop was run for.
    for (int k = 0; k < 8; ++k) {
        sectionFilters[k].setLowPass(rate, T(sanitizeSample(s->rechargeSpeed[k])), T(0.5f));
        sectionCoeffs[k] = T(sanitizeSample(s->coeff[k]));
    }
    consumptionFilter.setLowPass(rate, T(sanitizeSample(s->consumptionSpeed)), T(0.5f));
    // Running use takes a tenth of the stored consumption: 0.25 becomes a level of 0.025.
    consumptionFilter.setLevel(T(0.1f) * T(sanitizeSample(s->consumption)));
    // The count comes from stored presets: the chain has eight sections.
    sectionCount = s->boundedCount();
}

template class korcPowerSupply35<float, 0>;
template class korcPowerSupply35<double, 1>;
