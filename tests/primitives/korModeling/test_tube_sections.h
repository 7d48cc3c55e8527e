// Section fillers for the hand-filled valve stages of the step tests.
#pragma once

namespace tubetest {

// A filter section that passes its input unchanged, state cleared.
template <typename F>
void pass(F& f) {
    f.n0 = 1;
    f.n1 = f.n2 = f.d1 = f.d2 = 0;
    f.J = 1;
    f.K = f.p = 0;
    f.clearState();
}

// A filter section whose output is always 0, state cleared.
template <typename F>
void mute(F& f) {
    pass(f);
    f.n0 = 0;
    f.J = 0;
}

}  // namespace tubetest
