// Valve-amplifier high-voltage supply as a chain of up to eight sections that
// sag while the amplifier draws current. Each sample the owner hands in a
// value that stands for the load; a consumption filter turns its magnitude
// into a drain on the supply node, and the node (1 = nominal) passes through
// the first-order low pass of every section. Section 0 feeds the power
// valves, 1 the phase inverter, 2 the later and 3 the earlier preamp stages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitives/korModeling/korcGenfilter.h"

// Stored layout: 76 bytes, little-endian.
struct korcPowerSupply35Settings {
    float consumptionSpeed;  // Hz, corner of the consumption filter
    float consumption;       // the consumption filter's level is 0.1 x this
    float rechargeSpeed[8];  // Hz, corner of each section's low pass
    float coeff[8];          // how strongly the stages on a section feel its sag
    int32_t sectionCount;    // 1..8

    static constexpr size_t kStoredSize = 76;
    korcPowerSupply35Settings();
    // Templates: 0 ideal, 1 valve rectifier sagging, 2 valve stiff, 3 diode
    // sagging, 4 diode stiff, 5 and anything else as 1. A count above 0
    // replaces the record's section count.
    static void setDefaults(int32_t templ, korcPowerSupply35Settings* s, int32_t count);
    void store(void* out) const;
    bool load(const void* in, size_t size);
    // The section count held to the eight sections there are.
    int32_t boundedCount() const;
};
static_assert(sizeof(korcPowerSupply35Settings) == 76, "korcPowerSupply35Settings is a stored layout");

template <typename T>
class Ux_korcPowerSupply35 {
public:
    virtual T getSupplyLevel() = 0;
    virtual T getSectionFactor(int32_t section) = 0;
    virtual ~Ux_korcPowerSupply35() = default;
};

template <typename T, int B>
class korcPowerSupply35 : public Ux_korcPowerSupply35<T> {
public:
    korcPowerSupply35() = default;

    // Level of section 0, channel 0.
    T getSupplyLevel() override { return sectionFilters[0].y1[0]; }
    // 1 + (level - 1) x coefficient of the section, channel 0.
    T getSectionFactor(int32_t k) override { return sectionFactor(k, 0); }
    inline T sectionFactor(int32_t k, int ch) const {
        if (k < 0 || k > 7) return T(1);
        return T(1) + (sectionFilters[k].y1[ch] - T(1)) * sectionCoeffs[k];
    }
    inline T sectionLevel(int32_t k, int ch) const { return (k < 0 || k > 7) ? T(1) : sectionFilters[k].y1[ch]; }

    // Designs every filter for the rate, pre-charges the sections from their
    // current state and takes the coefficients and the count.
    void setStruct(T rate, const korcPowerSupply35Settings* s);

    inline void tick(T x, int ch) {
        const T a = std::fabs(korFlushTiny(x));
        const T d = consumptionFilter.tickFirstOrder(a, ch);
        T s = sectionFilters[0].tickFirstOrder(T(1) - d, ch);
        for (int32_t k = 1; k < sectionCount; ++k) s = sectionFilters[k].tickFirstOrder(s, ch);
    }

    int32_t sectionCount = 1;
    korcGenfilter<T, B> consumptionFilter;
    korcGenfilter<T, B> sectionFilters[8];
    T sectionCoeffs[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    int32_t prechargeIterations = 0;  // iterations the last pre-charge took
};

extern template class korcPowerSupply35<float, 0>;
extern template class korcPowerSupply35<double, 1>;
