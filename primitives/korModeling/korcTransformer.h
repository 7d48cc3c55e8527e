// Output transformer model: primary high pass, leaky integration into a core
// flux, saturation Y atan(F / Y) from a table, differentiation back, a small
// direct share of the primary signal and a secondary low pass. A level
// argument lets the supply sag modulate the drive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "primitives/korModeling/korcAutoLut.h"
#include "primitives/korModeling/korcDiffint.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcLutTransferFunction.h"
#include "primitives/korModeling/korcTubeCommon.h"

// Stored layout (76 bytes, little-endian):
//   0  int32   matching              Y = 3000 x matching when the coefficient is not positive; 0 = bypass
//   4  float32 primaryHighPass       Hz
//   8  float32 secondaryLowPass      Hz
//   12 float32 directContribution    share of the primary reaching the output
//   16 float32 matchingCoefficient   0..1, 0.5 matched; above 0: Y = 9000 e^(6 (c - 0.5))
//   20 float32 fluxLeakage           flux lost per sample at 44100 Hz; 0 means 0.0003
//   24 52 bytes reserved             carried along, never read
struct korcTransformerSettings {
    int32_t matching = 0;
    float primaryHighPass = 0.0f;
    float secondaryLowPass = 0.0f;
    float directContribution = 0.0f;
    float matchingCoefficient = 0.0f;
    float fluxLeakage = 0.0f;
    uint8_t reserved[52] = {};

    static constexpr size_t kStoredSize = 76;
    // Writes the six defaults (leaves the reserved bytes) and returns matching.
    static int32_t setDefaults(int32_t matchingValue, korcTransformerSettings* out);
    void store(void* out) const;
    bool load(const void* in, size_t size);
};
static_assert(sizeof(korcTransformerSettings) == 76, "korcTransformerSettings is a stored record");

template <typename T, int B>
class korcTransformer : public korcLutTransferFunction<T, B> {
public:
    korcTransformer() = default;
    korcTransformer(const korcTransformer&) = delete;
    korcTransformer& operator=(const korcTransformer&) = delete;
    virtual ~korcTransformer() = default;

    // Y atan(x / Y), the core curve the table samples.
    T transfer(T x) override;

    // Configures everything from the record; times20 makes the core almost
    // linear; supplyWeight weighs the step's level argument.
    void prepare(T rate, const korcTransformerSettings* settings, bool times20, float supplyWeight);

    // One sample for channel 0 or 1 at supply level `level` (1 = no sag).
    // out (when given) receives the signal before the secondary low pass; it
    // is left alone in bypass.
    inline T tick(T x, int c, T level, T* out) {
        if (bBypass) return lowCutFilter.tickFirstOrder(x, c);
        if constexpr (std::is_same_v<T, float>) return tickShortPath(x, c, level, out);
        const T xp = x * (T(1) - (T(1) - level) * supplyWeight);
        const T u = primaryFilter.tickFirstOrder(xp, c);
        const T flux = coreIntegrator.integrate(c, u);
        const T sign = flux > T(0) ? T(1) : T(-1);
        const T h = sign * coreTable.lookup(std::fabs(flux), 0);
        const T o = directContribution * u + coreIntegrator.differentiate(c, h);
        if (out) *out = o;
        return secondaryFilter.tickBiquad(o, c);
    }

    // The same step for the single-precision engine with the terms ordered so
    // that what arrives late (the new input, the flux, the core's value)
    // passes as few operations as possible: in a power amplifier whose
    // feedback loop runs through the transformer, the loop waits for this
    // step every sample. The integrator's output scale is taken into its
    // leak, the core's sign is copied onto the table's value, the table
    // interpolates from an entry along its step and the differentiation's
    // earlier term is summed before the core's value arrives; the sums are
    // those of tick in another order, so the result differs by rounding only.
    inline T tickShortPath(T x, int c, T level, T* out) {
        const T o = tickShortToTap(x, c, level);
        if (out) *out = o;
        return secondaryFilter.tickBiquad(o, c);
    }
    // tickShortPath up to the value it hands out at `out`, before the
    // secondary section: a caller whose feedback loop takes that tap steps
    // the secondary section on it (secondaryFilter.tickBiquad) where nothing
    // in the loop waits for it.
    [[gnu::always_inline]] inline T tickShortToTap(T x, int c, T level) {
        const T u = primaryFilter.tickFirstOrder(x * (T(1) - (T(1) - level) * supplyWeight), c);

        const T s = coreIntegrator.acc[c] + u;
        T held = s * coreIntegrator.leak;
        T flux = s * fluxScale;
        if (__builtin_expect(korFlushTiny(held) == T(0), 0)) held = flux = T(0);
        coreIntegrator.acc[c] = held;

        const T h = std::copysign(coreValue(std::fabs(flux)), flux);
        const T r = coreIntegrator.rateRatio;
        const T o = (directContribution * u - r * coreIntegrator.prev[c]) + r * h;
        coreIntegrator.prev[c] = h;
        return o;
    }
    // The core table at a magnitude m (as coreTable.lookup reads it, the
    // interpolation written from the lower entry along the step).
    inline T coreValue(T m) const {
        const T* t = coreTable.table[0];
        if (!t) return T(0);
        const T lo = coreTable.lo;
        const T q = (lo == T(0) ? m : m - lo) * coreTable.invStep;
        return coreAt(t, q, coreTable.slopeLow, coreTable.slopeHigh);
    }
    // A core table t at position q (in entries from its lower bound), the
    // interpolation written from the lower entry along the step.
    [[gnu::always_inline]] static inline T coreAt(const T* t, T q, T slopeLow, T slopeHigh) {
        constexpr int kLast = 2047;
        if (q < T(0)) return t[0] + q * slopeLow;
        if (q < T(kLast)) {
            const int i = static_cast<int>(q);
            const T f = q - static_cast<T>(i);
            return t[i] + f * (t[i + 1] - t[i]);
        }
        return t[kLast] + (q - T(kLast)) * slopeHigh;
    }

    // One channel of a single-precision transformer that is not in bypass
    // and has its table (holds), held in locals over a piece of samples that
    // its owner steps one at a time: the primary and secondary sections, the
    // core integrator's two values of the channel and the settings the step
    // reads, copied when made and written back by store(). tick(x, level)
    // gives what tick(x, c, level, nullptr) gives, bit for bit (the same
    // arithmetic on the copies; the table's lower bound taken off as it is,
    // a bound of 0 leaving the magnitude as it was). Nothing else may step
    // the channel or set the transformer up in between.
    class Held {
    public:
        static bool holds(const korcTransformer& t) {
            return std::is_same_v<T, float> && !t.bBypass && t.coreTable.table[0] != nullptr;
        }
        Held(korcTransformer& t, int c)
            : owner(t),
              channel(c),
              primary(t.primaryFilter, c),
              secondary(t.secondaryFilter, c),
              acc(t.coreIntegrator.acc[c]),
              prev(t.coreIntegrator.prev[c]),
              leak(t.coreIntegrator.leak),
              fluxScale(t.fluxScale),
              rateRatio(t.coreIntegrator.rateRatio),
              direct(t.directContribution),
              weight(t.supplyWeight),
              table(t.coreTable.table[0]),
              lo(t.coreTable.lo),
              invStep(t.coreTable.invStep),
              slopeLow(t.coreTable.slopeLow),
              slopeHigh(t.coreTable.slopeHigh) {}
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        // Calls run(step) once for a piece of channel c, step(x, level)
        // giving tick(x, c, level, nullptr): on a held copy written back
        // afterwards where the transformer holds, on the transformer itself
        // where it does not.
        template <typename Run>
        [[gnu::always_inline]] static void overPiece(korcTransformer& t, int c, Run&& run) {
            if (holds(t)) {
                Held h(t, c);
                run([&](T x, T level) { return h.tick(x, level); });
                h.store();
            } else {
                run([&](T x, T level) { return t.tick(x, c, level, nullptr); });
            }
        }

        [[gnu::always_inline]] inline T tick(T x, T level) { return back(front(x, level)); }

        // tick in two steps: front takes the input through the primary
        // section into the core's flux, back reads the core and steps the
        // secondary section. Each keeps state of its own (front the primary
        // section and the integrator's sum, back the core's last value and
        // the secondary section), so an owner may run back on a sample's
        // front one or more samples later, fronts and backs each in their
        // order, with the same values.
        struct Fed {
            T flux, u;
        };
        [[gnu::always_inline]] inline Fed front(T x, T level) {
            const T u = primary.tickFirstOrder(x * (T(1) - (T(1) - level) * weight), 0);
            const T s = acc + u;
            T kept = s * leak;
            T flux = s * fluxScale;
            if (__builtin_expect(korFlushTiny(kept) == T(0), 0)) kept = flux = T(0);
            acc = kept;
            return {flux, u};
        }
        [[gnu::always_inline]] inline T back(Fed f) {
            const T h = std::copysign(core(std::fabs(f.flux)), f.flux);
            const T o = (direct * f.u - rateRatio * prev) + rateRatio * h;
            prev = h;
            return secondary.tickBiquad(o, 0);
        }
        void store() const {
            primary.storeTo(owner.primaryFilter, channel);
            secondary.storeTo(owner.secondaryFilter, channel);
            owner.coreIntegrator.acc[channel] = acc;
            owner.coreIntegrator.prev[channel] = prev;
        }

    private:
        // coreValue on the copied table, for a magnitude m (never -0).
        [[gnu::always_inline]] inline T core(T m) const {
            return coreAt(table, (m - lo) * invStep, slopeLow, slopeHigh);
        }

        korcTransformer& owner;
        const int channel;
        korcTubeCommon::ChannelFirstOrder<T> primary;
        korcTubeCommon::ChannelBiquad<T> secondary;
        T acc, prev;
        const T leak, fluxScale, rateRatio, direct, weight;
        const T* const table;
        const T lo, invStep, slopeLow, slopeHigh;
    };

    // ---- members, in declaration order ----
    korcAutoLut<2048, 1, T, B> coreTable;
    korcDiffint<T, B> coreIntegrator;
    korcGenfilter<T, B> lowCutFilter;
    korcGenfilter<T, B> primaryFilter;
    korcGenfilter<T, B> secondaryFilter;
    T directContribution = T(0);
    T supplyWeight = T(0);
    bool bBypass = true;
    T outputScale = T(0);
    T drive = T(1);
    // The integrator's leak times its output scale (tickShortPath).
    T fluxScale = T(1);
};

extern template class korcTransformer<double, 1>;
extern template class korcTransformer<float, 0>;
