// What a valve module passes while a gain before its later stages is set
// where its law passes nothing (a power amp's drive, an amp's drive into its
// phase inverter at 0). No signal then reaches those stages, yet after a
// loud passage their state goes on settling for half a second (the supply
// recharging from its sag, the bias shifts of the valves returning to rest),
// and that settling swings at a few hertz through the output stage and the
// transformer, where the module held at that gain is silent; an output
// level raised with the gain lowered (it moves once the gain has landed)
// lifts the swing with it. Once the gain is set there the output fades to
// silence over kSeconds, within the gain's own move (the frame's 16 ms or
// the module's longer time), and stays silent while the stages settle; it
// opens over the same time as the gain is set above it, while the signal
// coming through is still small.
//
//   korDriveGate<T> gate;
//   gate.prepare(rate, shut);                       // in the prepare
//   gate.run(buffers, frames, channels, shut);      // after the output
#pragma once
#include <algorithm>
#include <cstdint>

#include "primitives/korAudioPlugin/core/korAlignedBuffer.h"

template <typename T>
class korDriveGate {
public:
    static constexpr double kSeconds = 0.01;

    void prepare(double rate, bool shut) {
        step = T(rate > 0.0 ? 1.0 / (kSeconds * rate) : 1.0);
        open = shut ? T(0) : T(1);
    }
    // The output (at most two channels) in place; `shut`: the gain is set
    // where it passes nothing.
    void run(korcChannelBuffers* buffers, int32_t frames, int32_t channels, bool shut) {
        if (!buffers || frames < 1 || channels < 1) return;
        if (!shut && open == T(1)) return;
        const int32_t n = channels < 2 ? channels : 2;
        const T from = open;
        const T dir = shut ? -step : step;
        for (int32_t c = 0; c < n; ++c) {
            T* x = buffers->buffers[c].template data<T>();
            if (!x) continue;
            if (shut && from == T(0)) {
                std::fill(x, x + frames, T(0));
                continue;
            }
            T g = from;
            for (int32_t i = 0; i < frames; ++i) {
                g = std::clamp(g + dir, T(0), T(1));
                x[i] *= g;
            }
            open = g;
        }
    }

private:
    T open = T(1), step = T(1);
};
