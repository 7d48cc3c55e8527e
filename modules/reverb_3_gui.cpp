// The face of reverb_3: the rooms of the installed "reverbs" folder in a
// list with a Load button for any file (its first selector opens in
// "impulses"), the wet mix and the low, mid and high adjustments.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_WET_MIX", .parameter = 162},
    {.id = "IDS_LOW", .parameter = 12},
    {.id = "IDS_MID", .parameter = 16},
    {.id = "IDS_HIGH", .parameter = 65},
};

constexpr ImpulsePicker kPicker{
    .list = "IDS_DROPDOWN_FILES",
    .load = "IDS_LOAD",
    .folder = "reverbs",
    .loadFolder = "impulses",
    .name = 116,
    .relative = 118,
    .loadTip = "Load external *.wav file. (Only the file name will be stored in preset.)\n"
               "Please consider copying the file(s) or directory directly into\n\n%s\n\n"
               "instead of using \"Load\".",
};

constexpr Face kFace{.module = "reverb_3", .panel = "IDS_REVERB_3_GUI", .background = "reverb_3_background.jpg",
                     .rows = kRows, .picker = &kPicker};
}  // namespace

KOR_FACE_REGISTER(kFace)
