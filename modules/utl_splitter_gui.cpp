// The faces of the signal splitters and the merger. Neither shows a button
// of the standard group. A splitter's face is its title only ("Signal chain
// A" or "B"); both splitters share one panel, each with its background. The
// merger's face places chains A and B in the stereo field, blends them
// (the read-out gives both shares), centres the blend and inverts chain B.
#include <cmath>
#include <cstdio>
#include <string>

#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

void titleA(Context& face) {
    if (Control* c = face.control("IDS_SAY_CHAIN")) c->setText("Signal chain A");
}
void titleB(Context& face) {
    if (Control* c = face.control("IDS_SAY_CHAIN")) c->setText("Signal chain B");
}

constexpr Row kChainRows[] = {
    {.id = "IDS_SAY_CHAIN", .kind = Kind::Label, .reflect = kNoReflect},
};

constexpr Face kSplitterA{.module = "utl_splitter_a",
                          .panel = "IDS_UTL_SPLITTER_GUI",
                          .background = "utl_splitter_a_background.jpg",
                          .group = {GroupRule::SetY, 0, 4},
                          .standardButtons = 0,
                          .rows = kChainRows,
                          .onCreate = titleA};
constexpr Face kSplitterB{.module = "utl_splitter_b",
                          .panel = "IDS_UTL_SPLITTER_GUI",
                          .background = "utl_splitter_b_background.jpg",
                          .group = {GroupRule::SetY, 0, 4},
                          .standardButtons = 0,
                          .rows = kChainRows,
                          .onCreate = titleB};

// "70/30": the shares of chains A and B for a blend, its whole percent
// truncated toward zero.
void showBlend(Context& face, float blend) {
    Control* c = face.control("IDS_SAY_BLEND");
    if (!c) return;
    const float held = std::isfinite(blend) ? std::fmax(-1e6f, std::fmin(1e6f, blend)) : 0.0f;
    const int t = static_cast<int>(std::trunc(held));
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d", 100 - t, t);
    c->setText(text);
}
// After the blend knob's handler: the read-out of the value it sent.
void blendSent(Context& face, const Row& row) {
    const Control* c = face.control("IDS_MIX");
    if (!c) return;
    const ControlState s = c->state();
    showBlend(face, valueSent(row, controlValue(s, face.integerMode(s))));
}
void blendStored(Context& face) {
    float blend = 0.0f;
    if (face.host().getFloat(141, &blend)) showBlend(face, blend);
}
void centreBlend(Context& face, const Row&) { face.host().setFloat(141, 50.0f, false); }

constexpr Row kMergeRows[] = {
    {.id = "IDS_PAN_A", .parameter = 230, .reflect = 1},
    {.id = "IDS_PAN_B", .parameter = 231, .reflect = 2},
    {.id = "IDS_MIX", .parameter = 141, .reflect = 3, .hook = blendSent},
    {.id = "IDS_INVERT", .kind = Kind::Button, .parameter = 19, .automate = false, .reflect = 4},
    {.id = "IDS_SAY_BLEND", .kind = Kind::Label, .reflect = kNoReflect},
    {.id = "IDS_RESET_BLEND", .kind = Kind::Action, .reflect = kNoReflect, .flags = kReflectAfter,
     .hook = centreBlend},
};

constexpr Face kMerger{.module = "utl_splitter_merge",
                       .panel = "IDS_UTL_SPLITTER_MERGE_GUI",
                       .background = "utl_splitter_merge_background.jpg",
                       .standardButtons = 0,
                       .rows = kMergeRows,
                       .onReflect = blendStored};
}  // namespace

KOR_FACE_REGISTER(kSplitterA)
KOR_FACE_REGISTER(kSplitterB)
KOR_FACE_REGISTER(kMerger)
