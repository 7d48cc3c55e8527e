// A delay line whose time moves without a click: when the time changes, the
// line's output crosses from the old read position to the new one over the
// control ramp's time (a straight fade through korParamRamp, one step per
// sample), and a time given while a fade runs follows when it ends. At rest
// the line ticks as it always does, and a time given at once (before the
// module runs in a chain) jumps. A delay of 0 passes the input: the line
// goes on taking it, so that a later delay has its history; a line that
// idles at 0 (`idleAtZero`) takes nothing there, and a later delay first
// fills it with that many samples while the input still passes, then
// crosses (or jumps) to it.
//
//   korDelayFade<T, B> fade;              // beside the korcDelayline `line`
//   fade.reset(rate);                     // after line.setLength
//   fade.moveTo(line, d, !this->controlsMove());
//   y = fade.tick(line, x);               // in place of line.tick(x)
#pragma once
#include <cstdint>

#include "primitives/korAudioPlugin/core/korParamRamp.h"
#include "primitives/korModeling/korcDelayline.h"

template <typename T, int B>
class korDelayFade {
public:
    // The line is at rest at its delay; fades take the ramp time at `rate`.
    void reset(double rate, bool idleAtZero = false) {
        m_idleAtZero = idleAtZero;
        m_idle = false;
        m_fade.setSteps(korParamRampSteps(rate, 1));
        m_fade.snap(T(1));
        m_fading = false;
        m_pending = -1;
        m_delay = 0;
        m_set = false;
        m_plain = false;
        m_filling = false;
    }

    // Puts the line d samples behind its write position (held to 0..its
    // length): at once when `jump` or while the line has no delay of ours
    // yet, else through a fade. Nothing on an empty line.
    void moveTo(korcDelayline<T, B>& line, int32_t d, bool jump) {
        if (line.length < 1 || !line.buffer) return;
        if (d < 0) d = 0;
        if (d > line.length) d = line.length;
        if (m_filling || m_idle) {
            // The line took nothing at 0: it fills with d samples first.
            if (d == 0) {
                m_filling = false;
                settle();
                return;
            }
            if (!m_filling) m_filled = 0;
            m_filling = true;
            m_fillTo = d;
            m_fillJump = jump;
            m_plain = false;
            return;
        }
        if (jump || !m_set) {
            line.setDelay(d < 1 ? 1 : d);
            m_delay = d;
            m_set = true;
            m_fading = false;
            m_pending = -1;
            m_fade.snap(T(1));
            settle();
            return;
        }
        if (m_fading) {
            m_pending = d;
            return;
        }
        start(line, d);
    }

    inline T tick(korcDelayline<T, B>& line, T x) {
        if (m_plain) return line.tick(x);
        return tickMoving(line, x);
    }

    // At rest at 0 on a line that idles there: the input passes and the line
    // is not ticked (true), so that an owner can leave it out of its loop.
    bool idles() {
        if (m_fading || m_filling || m_delay != 0 || !m_idleAtZero) return false;
        m_idle = true;
        return true;
    }
    // At rest at a delay of 1 or more: tick is the line's own.
    bool plain() const { return m_plain; }

    bool fading() const { return m_fading; }
    // The delay the line moves to (or stands at), 0 before the first.
    int32_t delay() const { return m_delay; }
    // The samples the line holds of what it took: its delay, and while it
    // crosses or fills the longer of the old and the new.
    int32_t held() const {
        int32_t n = m_delay;
        if (m_fading && m_from > n) n = m_from;
        if (m_filling && m_fillTo > n) n = m_fillTo;
        return n;
    }

private:
    // Out of line and cold: the owners' loops at rest stay as they were.
    [[gnu::cold, gnu::noinline]] T tickMoving(korcDelayline<T, B>& line, T x) {
        if (m_filling) {
            line.tick(x);
            if (++m_filled >= m_fillTo) {
                m_filling = false;
                m_idle = false;
                if (m_fillJump) {
                    line.setDelay(m_fillTo);
                    m_delay = m_fillTo;
                    settle();
                } else {
                    start(line, m_fillTo);
                }
            }
            return x;
        }
        if (!m_fading) {
            if (m_idleAtZero) {
                m_idle = true;
                return x;
            }
            line.tick(x);
            return x;
        }
        const T a = m_from > 0 ? at(line, m_from) : x;
        const T b = m_delay > 0 ? at(line, m_delay) : x;
        line.tick(x);
        const T g = m_fade.next();
        if (!m_fade.moving()) {
            m_fading = false;
            if (m_pending >= 0 && m_pending != m_delay) start(line, m_pending);
            m_pending = -1;
            settle();
        }
        return a + g * (b - a);
    }
    // A line at rest at a delay of 1 or more ticks plainly.
    void settle() { m_plain = !m_fading && !m_filling && m_delay > 0; }
    // The sample d behind the write position, as tick would read it.
    static T at(const korcDelayline<T, B>& line, int32_t d) {
        int32_t k = line.writeIndex - d;
        if (k < 0) k += line.length;
        return line.buffer[k];
    }
    void start(korcDelayline<T, B>& line, int32_t d) {
        if (d == m_delay) return;
        m_from = m_delay;
        m_delay = d;
        line.setDelay(d < 1 ? 1 : d);
        m_fade.snap(T(0));
        m_fade.setTarget(T(1));
        m_fading = m_fade.moving();
        settle();
    }

    korParamRamp<T> m_fade{T(1)};
    int32_t m_from = 0;
    int32_t m_delay = 0;
    int32_t m_pending = -1;
    bool m_fading = false;
    bool m_plain = false;       // at rest at a delay of 1 or more
    bool m_set = false;         // a delay of ours is in place
    bool m_idleAtZero = false;  // at 0 the line takes nothing
    bool m_idle = false;        // it took nothing since it last held a delay
    bool m_filling = false;     // taking samples for a delay after idling at 0
    bool m_fillJump = false;    // then jumps to it (else crosses)
    int32_t m_fillTo = 0;       // the delay it fills for
    int32_t m_filled = 0;       // samples taken so far
};
