// The face of fx_gr8: eight band gains, each with its read-out of gain and
// band frequency in the value tip, a reset to 0 dB and a Tweak button that
// opens the filter page on the band (its frequency, Q, level and type).
#include <cstdio>

#include "modules/eq/korEqBands.h"
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr auto kIds = bandIds<8, 3>({"IDS_DB#", "IDS_RESET#", "IDS_TWEAK#"});

int32_t frequencyOf(int32_t gainId) {
    for (const korEqBandIds& b : korEqIds)
        if (b.gain == gainId) return b.frequency;
    return -1;
}

// "-3.5 dB (250 Hz)": the gain with the band's frequency, read from the module.
void showReadout(Context& face, Control& c, int32_t gainId, float gain, bool now) {
    float hz = 0.0f;
    face.host().getFloat(frequencyOf(gainId), &hz);
    char text[64];
    std::snprintf(text, sizeof text, "%.1f dB (%.0f Hz)", static_cast<double>(gain), static_cast<double>(hz));
    c.setTipText(text, now);
}

// After a move: the value sent, at once in the value tip.
void onGain(Context& face, const Row& row) {
    Control* c = face.control(row.id);
    if (!c) return;
    const ControlState s = c->state();
    showReadout(face, *c, row.parameter, controlValue(s, face.integerMode(s)), true);
}

void onReset(Context& face, const Row& row) { face.host().setFloat(row.parameter, 0.0f, row.automate); }

// Every band's read-out from the module, stored for the next tip.
void onReflect(Context& face) {
    float gain = 0.0f;
    for (int b = 0; b < 8; ++b) {
        face.host().getFloat(korEqIds[b].gain, &gain);
        if (Control* c = face.control(kIds.id[b][0])) showReadout(face, *c, korEqIds[b].gain, gain, false);
    }
}

constexpr auto kPages = [] {
    std::array<Page, 8> p{};
    for (int b = 0; b < 8; ++b)
        p[static_cast<size_t>(b)] = {.kind = PageKind::Genfilter, .arg = b, .caption = "Tweak", .after = AfterPage::Reflect};
    return p;
}();

constexpr auto kRows = [] {
    std::array<Row, 24> r{};
    for (int b = 0; b < 8; ++b) {
        const int32_t gain = korEqIds[b].gain;
        r[static_cast<size_t>(b)] = {.id = kIds.id[b][0], .parameter = gain, .hook = &onGain};
        r[static_cast<size_t>(8 + b)] = {.id = kIds.id[b][1], .kind = Kind::Action, .parameter = gain,
                                         .automate = false, .reflect = kNoReflect, .flags = kReflectAfter,
                                         .hook = &onReset};
        r[static_cast<size_t>(16 + b)] = {.id = kIds.id[b][2], .kind = Kind::Action, .page = &kPages[static_cast<size_t>(b)]};
    }
    return r;
}();

constexpr Face kFace{.module = "fx_gr8",
                     .panel = "IDS_FX_GR8_GUI",
                     .background = "fx_gr8_background.jpg",
                     .rows = kRows,
                     .onReflect = &onReflect};
}  // namespace

KOR_FACE_REGISTER(kFace)
