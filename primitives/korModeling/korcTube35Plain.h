// The one-table valve stage's step without a supply factor (korcTube35's
// tick(x, k)) over a piece of samples that its owner steps one at a time,
// beside whatever else runs in the owner's loop.
#pragma once
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "primitives/korModeling/korcTube35.h"
#include "primitives/korModeling/korcTube35Held.h"
#include "primitives/korModeling/korcTubeCommon.h"

// One channel of a one-table stage held in locals: the channel's Miller,
// cathode, bias tracking, coupling and top sections and its bias shift,
// copied with the settings that step reads when made. tick(x) gives what the
// stage's tick(x, c) gives, bit for bit (the same arithmetic, on the held
// copies), so the owner's loop keeps the stage's state in registers instead
// of reading and writing the stage every sample; store() hands the state
// back. Nothing else may step or set up the stage in between.
template <typename T, int B>
class korcTube35Plain {
public:
    using Stage = korcTube35<T, B>;

    korcTube35Plain(Stage& st, int c)
        : stage(st),
          channel(c & 1),
          miller(st.millerFilter, c & 1),
          cathode(st.cathodeFilter, c & 1),
          track(st.biasTrackFilter, c & 1),
          coupling(st.couplingFilter, c & 1),
          top(st.topFilter, c & 1),
          shift(st.biasOffset[c & 1]),
          grid(double(st.gridOffset)),
          lo(double(st.table.lo)),
          invStep(double(st.table.invStep)),
          supply(double(st.supplyVoltage)),
          rest(st.restLevel),
          trackRest(st.trackRestOut),
          couplingRest(st.couplingRestOut),
          mutedSections(cathode.J == T(0) && cathode.K == T(0) && track.J == T(0) && isPlusZero(cathode.y1.v) &&
                isPlusZero(track.x1.v) && isPlusZero(track.y1.v)),
          mutedShift(korcTubeCommon::boundedShift(trackRest == 0.0 ? T(0) : static_cast<T>(0.0 + trackRest))) {}

    // Muted: the step for a stage whose cathode and tracking sections are
    // muted (muted() true), which then skips them. Settled: the step for a
    // stage whose settings leave nothing to ask sample by sample (settled()
    // true), which then takes the answers as given.
    template <bool Muted = false, bool Settled = false>
    [[gnu::always_inline]] inline T tick(T x) {
        using korcTubeCommon::biquadOrPass;
        using korcTubeCommon::firstOrderOrPass;
        if (!(std::fabs(x) >= Stage::kTinyInput)) x = T(0);
        x = std::min(std::max(x, -Stage::kHugeInput), Stage::kHugeInput);
        const T u = Settled ? miller.tickFirstOrder(-x, 0) : firstOrderOrPass(miller, -x, 0);
        const double at = double(u) + ((grid - double(shift)) - lo);
        double y = korcTubeCommon::readPositionWide(stage.table, 0, at * invStep);
        if (y > supply) y = supply;
        const T dy = static_cast<T>(korcTubeCommon::restDeviation(y, rest));
        if constexpr (Muted) {
            // Both sections give +0 whatever the plate does: the cathode
            // section keeps only its input, and the shift is the tracking
            // section's rest part alone.
            cathode.x1.v = dy;
            shift = mutedShift;
        } else {
            const T v = cathode.tickFirstOrder(dy, 0);
            const T t = track.tickFirstOrder(v, 0);
            shift = korcTubeCommon::boundedShift(Settled || trackRest == 0.0 ? t
                                                                            : static_cast<T>(double(t) + trackRest));
        }
        const T o = coupling.tickFirstOrder(dy, 0);
        const T z = Settled || couplingRest == 0.0 ? o : static_cast<T>(double(o) + couplingRest);
        return Settled ? top.tickBiquadInputLast(z, 0) : biquadOrPass(top, z, 0);
    }

    // Whether the bias tracking and coupling sections have no rest part and
    // the Miller and top sections never pass (their coefficients are not
    // flat, or the stage is a 64-bit one, whose sections always sum): then
    // tick<Muted, true> gives what tick<Muted> gives.
    bool settled() const {
        using korcTube35Sums::flatBiquad;
        using korcTube35Sums::flatFirstOrder;
        const bool sums = !std::is_same_v<T, float> || (!flatFirstOrder(miller) && !flatBiquad(top));
        return trackRest == 0.0 && couplingRest == 0.0 && sums;
    }

    // Whether the cathode and bias tracking sections give +0 for good (an
    // unbypassed cathode: no input weights on the cathode section, none on
    // the tracking section's input, and both outputs and the tracking
    // section's input at +0, where each sample leaves them).
    bool muted() const { return mutedSections; }

    void store() {
        stage.biasOffset[channel] = shift;
        miller.storeTo(stage.millerFilter, channel);
        cathode.storeTo(stage.cathodeFilter, channel);
        track.storeTo(stage.biasTrackFilter, channel);
        coupling.storeTo(stage.couplingFilter, channel);
        top.storeTo(stage.topFilter, channel);
    }

private:
    static bool isPlusZero(T v) { return korcTubeCommon::sameBits(v, T(0)); }

    Stage& stage;
    const int channel;
    korcTubeCommon::ChannelFirstOrder<T> miller, cathode, track, coupling;
    korcTubeCommon::ChannelBiquad<T> top;
    T shift;
    const double grid, lo, invStep, supply, rest, trackRest, couplingRest;
    // See muted(); the shift the muted sections give.
    const bool mutedSections;
    const T mutedShift;
};

