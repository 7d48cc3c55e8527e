// The faces of utl_levels and utl_stereo_levels: peak meters of the output
// in dB, the output level (one, or one per channel) and LEARN, which for
// 50 ticks of the meters' timer keeps setting each level to bring the
// loudest input peak heard since the press to 0 dB. Moving a level cancels
// a learn; the learn's own settings are not sent as automation.
#include "modules/face/korFacePanel.h"
#include "modules/tools/korLevelMeterModule.h"
#include "modules/tools/korToolFaces.h"

namespace {
using namespace korFace;

struct LearnState {
    int32_t ticksLeft = -1;  // -1: no learn runs
};

void cancelLearn(Context& face, const Row&) {
    face.state<LearnState>().ticksLeft = -1;
    if (Control* learn = face.control("IDS_LEARN")) learn->setButtonState(false);
}

void learnPressed(Context& face, const Row&) {
    Control* learn = face.control("IDS_LEARN");
    LearnState& s = face.state<LearnState>();
    if (learn && learn->buttonState()) {
        s.ticksLeft = 50;
        face.host().setBool(levels::kIdResetMax, true, false);
    } else {
        s.ticksLeft = -1;  // the level keeps what the learn gave it last
    }
}

// One level's learn step: the learned peak of `peakId` onto `levelId`.
void learnLevel(Context& face, const char* control, int32_t levelId, int32_t peakId) {
    float peak = 0.0f, level = 0.0f;
    face.host().getFloat(peakId, &peak);
    face.host().getFloat(levelId, &level);
    const float g = korLearnedLevel(peak, level);
    if (g == level) return;
    if (Control* c = face.control(control)) c->setValue(g);
    face.host().setFloat(levelId, g, false);
}

template <bool Stereo>
void learnTick(Context& face) {
    if (!face.control("IDS_LEVEL_ADJUST")) return;
    LearnState& s = face.state<LearnState>();
    if (s.ticksLeft == 0) s.ticksLeft = -1;
    if (s.ticksLeft < 1) return;
    if (--s.ticksLeft == 0) {
        if (Control* learn = face.control("IDS_LEARN")) learn->setButtonState(false);
        return;
    }
    learnLevel(face, "IDS_LEVEL_ADJUST", levels::kIdAdjust, levels::kIdMax);
    if (Stereo) learnLevel(face, "IDS_LEVEL_ADJUST2", levels::kIdAdjust2, levels::kIdMax2);
}

constexpr PollTimer kMeters{.periodMs = 100, .repeating = true, .failure = TimerLog::Error};
constexpr int32_t kEnableAndBit3 = KOR_STD_ENABLE | KOR_STD_RESERVED;  // 40

constexpr Row kMono[] = {
    {.id = "IDS_LEVEL_ADJUST", .parameter = levels::kIdAdjust, .hook = cancelLearn},
    {.id = "IDS_LEFT", .kind = Kind::Meter, .parameter = levels::kIdLevelLeft, .reflect = kNoReflect,
     .flags = kShowsReading},
    {.id = "IDS_RIGHT", .kind = Kind::Meter, .parameter = levels::kIdLevelRight, .reflect = kNoReflect,
     .flags = kShowsReading},
    {.id = "IDS_LEARN", .kind = Kind::Action, .reflect = kNoReflect, .hook = learnPressed},
};
constexpr Face kLevels{.module = "utl_levels",
                       .panel = "IDS_UTL_LEVELS_GUI",
                       .background = "utl_levels_background.jpg",
                       .standardButtons = kEnableAndBit3,
                       .rows = kMono,
                       .timer = kMeters,
                       .onTick = learnTick<false>};

constexpr Row kStereo[] = {
    {.id = "IDS_LEVEL_ADJUST", .parameter = levels::kIdAdjust, .reflect = 1, .hook = cancelLearn},
    {.id = "IDS_LEVEL_ADJUST2", .parameter = levels::kIdAdjust2, .reflect = 2, .hook = cancelLearn},
    {.id = "IDS_LEFT", .kind = Kind::Meter, .parameter = levels::kIdLevelLeft, .reflect = kNoReflect,
     .flags = kShowsReading},
    {.id = "IDS_RIGHT", .kind = Kind::Meter, .parameter = levels::kIdLevelRight, .reflect = kNoReflect,
     .flags = kShowsReading},
    {.id = "IDS_LEARN", .kind = Kind::Action, .reflect = kNoReflect, .hook = learnPressed},
};
constexpr Face kStereoLevels{.module = "utl_stereo_levels",
                             .panel = "IDS_UTL_STEREO_LEVELS_GUI",
                             .background = "utl_stereo_levels_background.jpg",
                             .standardButtons = kEnableAndBit3,
                             .rows = kStereo,
                             .timer = kMeters,
                             .onTick = learnTick<true>};
}  // namespace

KOR_FACE_REGISTER(kLevels)
KOR_FACE_REGISTER(kStereoLevels)
