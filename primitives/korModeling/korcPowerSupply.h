// Rectifier supply sag: the current draw empties a reservoir that the
// rectifier recharges; three RC filter taps feed the earlier stages. Node
// levels run from 0 (empty) to 1 (full) per channel.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcTubeCommon.h"

// Stored layout (80 bytes, little-endian):
//   0  int32   supplyTemplate   0..5; 0 is the ideal supply
//   4  int32   reserved
//   8  float32 drain            how strongly the draw empties the reservoir
//   12 float32 chargeSpeed      share of the missing charge restored per sample at 44100 Hz
//   16 float32 tapCapacitance   microfarad, each filter tap
//   20 int32   influenceSet     KOR_TRUE when influence holds a value
//   24 float32 influence        0..1
//   28 13 x int32 spare
struct korcPowerSupplySettings {
    int32_t supplyTemplate = 0;
    int32_t reserved = 0;
    float drain = 0.0f;
    float chargeSpeed = 0.0f;
    float tapCapacitance = 0.0f;
    int32_t influenceSet = 0;
    float influence = 0.0f;
    int32_t spare[13] = {};

    static constexpr size_t kStoredSize = 80;
    static constexpr int kTemplates = 6;
    // Names of the templates as the detail page lists them.
    static const char* const kTemplateNames[kTemplates];
    // Writes the common fields and, for templates 0..5, drain and chargeSpeed.
    static void setDefaults(int32_t templateIndex, korcPowerSupplySettings* out);
    void store(void* out) const;
    bool load(const void* in, size_t size);
};
static_assert(sizeof(korcPowerSupplySettings) == 80, "korcPowerSupplySettings is a stored record");

class Ux_korcPowerSupply {
public:
    virtual double getSupplyLevel() = 0;
    virtual double getDirectShare() = 0;
    virtual double getInfluence() = 0;

protected:
    ~Ux_korcPowerSupply() = default;
};

template <typename T, int B>
class korcPowerSupply : public Ux_korcPowerSupply {
public:
    korcPowerSupply() = default;
    virtual ~korcPowerSupply() = default;

    // Configures the supply; may repair tapCapacitance in the caller's record.
    void setStruct(T rate, korcPowerSupplySettings* record);

    double getSupplyLevel() override { return static_cast<double>(levels[0][0]); }
    double getDirectShare() override;
    double getInfluence() override;

    // One sample of drawn current for channel 0 or 1: the draw drains the
    // reservoir, then the rectifier recharges it.
    inline void tick(T current, int k) {
        drain(current, k);
        recharge(k);
    }

    // The two halves of a sample, for stages that recharge before they
    // drain. Drain: the drawn current |current| (a tiny one as 0) through
    // the draw filter and its smoother empties the reservoir of channel k
    // in proportion to its level, held to 0..1 (a NaN becomes 0).
    inline void drain(T current, int k) {
        levels[0][k] = drained(levels[0][k], drainFactor, drawFilter, drawSmoother, current, k);
    }
    // Recharge: the reservoir of channel k regains the recharge factor's
    // share of its missing charge, held to 0..1 (a NaN becomes 1).
    inline void recharge(int k) { levels[0][k] = recharged(levels[0][k], rechargeFactor); }

    // One channel of the supply held in locals over a piece of samples: the
    // reservoir and tap levels, the tap filters, the draw filter and its
    // smoother. Its steps are the supply's own (the same arithmetic in the
    // same order), nothing it does in between touches the supply, and
    // storeTo writes the channel back, so an owner's sample loop keeps the
    // supply's state in registers.
    class Piece {
    public:
        Piece(const korcPowerSupply& s, int k)
            : drainFactor(s.drainFactor), rechargeFactor(s.rechargeFactor), tap1(s.tapFilters[1], k),
              tap2(s.tapFilters[2], k), tap3(s.tapFilters[3], k), draw(s.drawFilter, k), smoother(s.drawSmoother, k),
              level{s.levels[0][k], s.levels[1][k], s.levels[2][k], s.levels[3][k]} {}
        // The reservoir's level (tap 0).
        T reservoir() const { return level[0]; }
        // The supply's stageOutput on the channel: taps 1..3 advanced on the
        // node before them, any other tap the reservoir.
        T stageOutput(int tap) {
            if (tap < 1 || tap > 3) return level[0];
            auto& f = tap == 1 ? tap1 : tap == 2 ? tap2 : tap3;
            level[tap] = f.tickFirstOrder(level[tap - 1], 0);
            return level[tap];
        }
        void drain(T current) { level[0] = drained(level[0], drainFactor, draw, smoother, current, 0); }
        void recharge() { level[0] = recharged(level[0], rechargeFactor); }
        void storeTo(korcPowerSupply& s, int k) const {
            for (int n = 0; n < 4; ++n) s.levels[n][k] = level[n];
            tap1.storeTo(s.tapFilters[1], k);
            tap2.storeTo(s.tapFilters[2], k);
            tap3.storeTo(s.tapFilters[3], k);
            draw.storeTo(s.drawFilter, k);
            smoother.storeTo(s.drawSmoother, k);
        }

    private:
        const T drainFactor, rechargeFactor;
        korcTubeCommon::ChannelFirstOrder<T> tap1, tap2, tap3, draw;
        korcTubeCommon::ChannelBiquad<T> smoother;
        T level[4];
    };

    // Node level: tap 0 the reservoir; taps 1..3 advance their filter on the
    // previous node. Call once per sample for taps 0, 1, 2, 3 in order.
    inline T getTapLevel(int tap, int k) {
        if (tap < 1 || tap > 3) return levels[0][k];
        levels[tap][k] = tapFilters[tap].tickFirstOrder(levels[tap - 1][k], k);
        return levels[tap][k];
    }
    // The same step under the name the amplifier stages use.
    inline T stageOutput(int stage, int k) { return getTapLevel(stage, k); }

    // The reservoir level L after a drain by current through the draw filter
    // and smoother (the sections or a channel of them held in locals) on
    // channel k, and after a recharge.
    template <typename Draw, typename Smoother>
    static inline T drained(T L, T drainFactor, Draw& draw, Smoother& smoother, T current, int k) {
        const T a = draw.tickFirstOrder(korFlushTiny(std::fabs(current)), k);
        const T c = smoother.tickBiquad(a, k);
        L = L - drainFactor * L * c;
        // Past the first test L is no NaN: L <= 1 ? L : 1 is then min(1, L).
        return (L >= T(0)) ? (T(1) < L ? T(1) : L) : T(0);
    }
    static inline T recharged(T L, T rechargeFactor) {
        L = L + (T(1) - L) * rechargeFactor;
        // Past the first test L is no NaN: L >= 0 ? L : 0 is then max(0, L)
        // (-0 stays -0).
        return (L <= T(1)) ? (T(0) > L ? T(0) : L) : T(1);
    }

    // ---- members, in declaration order ----
    bool bPrepared = false;
    korcPowerSupplySettings settings;
    T drainFactor = T(0);
    T rechargeFactor = T(1);
    korcGenfilter<T, B> drawFilter;
    korcGenfilter<T, B> drawSmoother;
    korcGenfilter<T, B> tapFilters[4];
    T levels[4][2] = {};
};

extern template class korcPowerSupply<double, 1>;
extern template class korcPowerSupply<float, 0>;
