// The face of the cabinet builder: three buttons open the cabinet, speaker
// and microphone pages over the module's own records; after each page
// (changed or not) the module is prepared again from them, silent
// meanwhile, and the face shows the result at once: the speakers button's
// picture follows the speaker count, the microphone button's the model,
// the cabinet button's tip gives the box in inches. Bass and treble, and
// the two stress knobs, whose change rebuilds the stress table while the
// output fades in again.
#include <cmath>
#include <cstdio>

#include "modules/face/korFacePanel.h"
#include "primitives/korModeling/korcSpeakerModel.h"
#include "primitives/korPushButton/korPushButton.h"

namespace {
using namespace korFace;

// The pictures of the page buttons: speakers by count, the microphone by model.
int32_t speakersPicture(int32_t count) { return count == 2 ? 32 : count == 4 ? 33 : 31; }
int32_t microphonePicture(bool present, int32_t model) { return present ? 41 + model : 40; }

korPushButton* pageButton(Context& face, const char* id) {
    return face.panel() ? dynamic_cast<korPushButton*>(face.panel()->window(id)) : nullptr;
}

void showPicture(korPushButton* b, int32_t type) {
    if (b && b->type != type) b->setType(type);
}

void showModule(Context& face) {
    Host& host = face.host();
    int32_t count = 1, model = 0;
    bool present = false;
    host.getInt(251, &count);
    host.getInt(252, &model);
    host.getBool(253, &present);
    korPushButton* speakers = pageButton(face, "IDS_SPEAKERS");
    korPushButton* microphone = pageButton(face, "IDS_MICROPHONE");
    korPushButton* cabinet = pageButton(face, "IDS_CABINET");
    showPicture(speakers, speakersPicture(count));
    showPicture(microphone, microphonePicture(present, model));
    if (cabinet) {
        float cm[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) host.getFloat(254 + i, &cm[i]);
        // Centimetres to inches of 2.54 cm, as the cabinet page shows them.
        double in[3];
        for (int i = 0; i < 3; ++i)
            in[i] = std::isfinite(cm[i]) ? static_cast<double>(cm[i]) / (100.0 * korcMetresPerInch) : 0.0;
        char tip[160];
        std::snprintf(tip, sizeof tip,
                      "Push to set size of cabinet. Current size:\n\nWidth: %.1f\"\nHeight: %.1f\"\nDepth: %.1f\"", in[0],
                      in[1], in[2]);
        cabinet->setToolTipText(korEscapePercent(wxString::FromUTF8(tip)), false);
    }
    for (korPushButton* b : {cabinet, speakers, microphone})
        if (b) b->redraw(false);
}

constexpr Page kCabinetPage{.kind = PageKind::CabinetBox, .caption = "Cabinet dimensions",
                            .after = AfterPage::ReprepareAndReflect};
constexpr Page kSpeakersPage{.kind = PageKind::Speakers, .caption = "Speakers",
                             .after = AfterPage::ReprepareAndReflect};
constexpr Page kMicrophonePage{.kind = PageKind::Miking, .caption = "Microphone",
                               .after = AfterPage::ReprepareAndReflect};

constexpr Row kRows[] = {
    {.id = "IDS_BASS", .parameter = 150, .reflect = 1},
    {.id = "IDS_TREBLE", .parameter = 152, .reflect = 2},
    {.id = "IDS_TYPE_A", .parameter = 173, .reflect = 3, .hook = korFaceFadeIn},
    {.id = "IDS_TYPE_B", .parameter = 174, .reflect = 4, .hook = korFaceFadeIn},
    {.id = "IDS_CABINET", .kind = Kind::Action, .reflect = kNoReflect, .page = &kCabinetPage},
    {.id = "IDS_SPEAKERS", .kind = Kind::Action, .reflect = kNoReflect, .page = &kSpeakersPage},
    {.id = "IDS_MICROPHONE", .kind = Kind::Action, .reflect = kNoReflect, .page = &kMicrophonePage},
};

constexpr Face kFace{.module = "speaker_01",
                     .panel = "IDS_SPEAKER_01_GUI",
                     .background = "speaker_01_background.jpg",
                     .rows = kRows,
                     .onReflect = showModule};
}  // namespace

KOR_FACE_REGISTER(kFace)
