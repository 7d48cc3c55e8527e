// What the two tuners' faces draw, as plain functions over korBitmap: the
// single tuner's needle dial and strobe band, the six-string tuner's strobe
// strips. The faces (utl_tuner_gui.cpp, utl_multi_tuner_gui.cpp) feed them
// the module's readings once a tick and repaint; tests drive them alone.
//
// Every frame starts by blending the clean picture over the last frame at
// 75 %, so earlier needles and bars fade over the following ticks.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include <wx/colour.h>

#include "primitives/korBitmap/korBitmap.h"

// ---- the single tuner ----

// The dial's angle of a deviation, in radians: 1.45 degrees a cent either
// side of straight up (-90 degrees, y down).
inline float korTunerDialAngle(float cents) { return (cents * 1.45f - 90.0f) * 3.1415f * 2.0f / 360.0f; }

// The scale on the clean dial: ticks at +-10 .. +-50 cents (none at 0),
// from radius 84 to 91 around the pivot (W/2, H - 5).
inline void korDrawTunerScale(korBitmap& dial) {
    if (!dial.isUsable()) return;
    const float cx = static_cast<float>(dial.width / 2), base = static_cast<float>(dial.height) - 5.0f;
    for (int32_t k = -50; k <= 50; k += 10) {
        if (k == 0) continue;
        const float a = (static_cast<float>(k) * 1.45f - 90.0f) * 3.1415f * 2.0f / 360.0f;
        dial.drawAntialiasedLine(cx + 84.0f * std::cos(a), base + 84.0f * std::sin(a), cx + 91.0f * std::cos(a),
                                 base + 91.0f * std::sin(a), wxColour(64, 64, 64), 0.5f);
    }
}

// What the single tuner's face remembers from tick to tick.
struct korTunerDisplayState {
    int32_t lastNote = -1;
    float lastCents = 0.0f;
    float strobeCents = 0.0f;     // of the last tick that showed a note on the strobe
    float lastClarity = 0.0f;
    float strobeClarity = 0.0f;
    float strobePhase = 0.0f;     // pixels
    float needleCents = 0.0f;     // smoothed
};

struct korTunerReading {
    int32_t note = 0;
    float cents = 0.0f;
    float clarity = 0.0f;
};

// What one tick drew.
struct korTunerFrameDrawn {
    float jump = 0.0f;           // cents between this reading and the last
    float needleOpacity = 0.0f;
    bool dialName = false;       // the note name was asked for on the dial
    bool strobeName = false;     // ... and on the strobe
    wxColour strobeColour;
};

inline constexpr float kTunerClear = 1.5f;  // clarity of a held note

// One tick: the dial (when `dial` is given) and the strobe (when `strobe`
// is), each over its clean picture (none: no blend); the state follows the
// reading. name(bitmap, big) draws the note name where the face wants it
// (big: the strobe's), at the moment the frame needs it.
template <typename Name>
korTunerFrameDrawn korTunerTick(korTunerDisplayState& s, const korTunerReading& r, korBitmap* dial,
                                const korBitmap* cleanDial, korBitmap* strobe, const korBitmap* cleanStrobe,
                                Name&& name) {
    korTunerFrameDrawn out;
    out.jump = std::fabs((static_cast<float>(r.note * 100) + r.cents) - static_cast<float>(s.lastNote * 100) -
                         s.lastCents);
    const bool clear = r.clarity > kTunerClear && s.lastClarity > kTunerClear;
    if (dial && dial->isUsable()) {
        if (cleanDial) dial->draw(cleanDial, 0, 0, 0.75f);
        s.needleCents = s.needleCents * 0.75f + r.cents * 0.25f;
        const float o = 0.5f - 0.03f * out.jump;
        out.needleOpacity = o > 0.0f ? o : 0.0f;
        const float a = korTunerDialAngle(s.needleCents);
        const float cx = static_cast<float>(dial->width / 2), base = static_cast<float>(dial->height) - 5.0f;
        dial->drawAntialiasedLine(cx + 16.0f * std::cos(a), base + 16.0f * std::sin(a), cx + 90.0f * std::cos(a),
                                  base + 90.0f * std::sin(a), wxColour(0, 0, 0), out.needleOpacity);
        if (clear && out.jump < 90.0f) {
            out.dialName = true;
            name(*dial, false);
        }
    }
    if (strobe && strobe->isUsable()) {
        if (cleanStrobe) strobe->draw(cleanStrobe, 0, 0, 0.75f);
        out.strobeColour = wxColour(255, 66, 66);
        if (clear && out.jump < 50.0f) {
            out.strobeName = true;
            name(*strobe, true);
            s.strobePhase = s.strobePhase + r.cents * 0.5f;
            s.strobeCents = r.cents;
            s.strobeClarity = r.clarity;
        } else {
            // The bars drift on with the last note shown, dimmed.
            s.strobePhase = s.strobePhase + s.strobeCents * 0.125f * 0.5f * s.strobeClarity / 1.5f;
            out.strobeColour = wxColour(150, 70, 70);
        }
        if (s.strobePhase < -120.0f) s.strobePhase += 60.0f;
        if (s.strobePhase > 0.0f) s.strobePhase -= 60.0f;
        for (int32_t i = 0; i < 10; ++i) {
            const auto x = static_cast<int32_t>(s.strobePhase + static_cast<float>(i * 60));
            strobe->fillRect(out.strobeColour, x, 50, x + 15, 60, 3, 3, strobe->width - 3, strobe->height - 3);
        }
    }
    s.lastNote = r.note;
    s.lastCents = r.cents;
    s.lastClarity = r.clarity;
    return out;
}

// The note index the face asks the module to name: within its table of 96.
inline int32_t korTunerNameIndex(int32_t note) { return note < 0 ? 0 : note > 95 ? 95 : note; }

// ---- the six-string tuner ----

// A string's strobe offset after a tick of deviation c: one correction of
// 30 pixels each way, not a modulo (c = 10 from 0 runs -20, -10, 0, -20).
inline float korMultiStrobePhase(float phase, float c) {
    phase += c;
    if (phase < -60.0f) phase += 30.0f;
    if (phase > 0.0f) phase -= 30.0f;
    return phase;
}

// The blocks' brightness of a string's strength s: dark red when weak,
// light red from s = 1 / 0.03 on.
inline float korMultiStrobeBrightness(float s) {
    const float l = 0.03f * s;
    return l < 1.0f ? l : 1.0f;
}
inline wxColour korMultiStrobeColour(float l) {
    auto channel = [l](float full) {
        const float v = full * l;
        if (!(v > 0.0f)) return 0;
        const auto i = static_cast<int32_t>(v);
        return i > 255 ? 255 : i;
    };
    return wxColour(static_cast<unsigned char>(channel(255.0f)), static_cast<unsigned char>(channel(66.0f)),
                    static_cast<unsigned char>(channel(66.0f)));
}

// The cents read-out: "(-12)" for -12.7; empty while the string is weak.
inline std::string korMultiCentsText(float c, float l) {
    if (l < 0.25f || !std::isfinite(c)) return {};
    const double t = std::trunc(static_cast<double>(c));
    const int32_t k = t > 99999.0 ? 99999 : t < -99999.0 ? -99999 : static_cast<int32_t>(t);
    char text[24];
    std::snprintf(text, sizeof text, "(%d)", k);
    return text;
}

// One string's strip: the clean picture blended over the last frame, then
// ten blocks 15 by 14 pixels, 30 apart, from the phase, clipped 3 pixels
// inside the picture.
inline void korDrawMultiStrobe(korBitmap& strip, const korBitmap* clean, float phase, const wxColour& colour) {
    if (!strip.isUsable()) return;
    if (clean) strip.draw(clean, 0, 0, 0.75f);
    for (int32_t i = 0; i < 10; ++i) {
        const auto x = static_cast<int32_t>(static_cast<float>(30 * i) + phase);
        strip.fillRect(colour, x, 6, x + 15, 20, 3, 3, strip.width - 3, strip.height - 3);
    }
}
