// The face of utl_multi_tuner: for each of six strings its target note with
// a semitone up and down, a strobe strip drawn from the module's deviation
// and strength ten times a second (once a second while the module rests)
// and the deviation in cents; the reference pitch of A in whole hertz, the
// mute and the noise request. The strips are korDrawMultiStrobe
// (modules/tools/korTunerDisplay.h).
#include <array>
#include <memory>
#include <string>

#include <wx/xrc/xmlres.h>

#include "modules/face/korFacePanel.h"
#include "modules/tools/korMultiTunerModule.h"
#include "modules/tools/korTunerDisplay.h"
#include "primitives/korStaticBitmap/korStaticBitmap.h"

namespace {
using namespace korFace;

constexpr int32_t kStandardSet = KOR_STD_ENABLE | KOR_STD_LOAD | KOR_STD_SAVE | KOR_STD_RESERVED;  // 43
constexpr const char* kNames[6] = {"IDS_SAY_1", "IDS_SAY_2", "IDS_SAY_3", "IDS_SAY_4", "IDS_SAY_5", "IDS_SAY_6"};
constexpr const char* kCents[6] = {"IDS_SAY_CENTS_1", "IDS_SAY_CENTS_2", "IDS_SAY_CENTS_3",
                                   "IDS_SAY_CENTS_4", "IDS_SAY_CENTS_5", "IDS_SAY_CENTS_6"};
// Strings count from 0 here, and target and cents ids lie two apart: string 5 is kIdTarget + 10
// and kIdCents + 10, while its strength, one id per string, is kIdClarity + 5.
constexpr int32_t note(int32_t s) { return multituner::kIdTarget + 2 * s; }
constexpr int32_t cents(int32_t s) { return multituner::kIdCents + 2 * s; }
constexpr int32_t strength(int32_t s) { return multituner::kIdClarity + s; }

struct MultiTunerFace {
    // One string's drawing state: create fills the two picture members once, and tick moves the
    // phase on. The strip is a control found on the panel and is not owned here; the clean copy
    // is.
    struct String {
        korStaticBitmap* strip = nullptr;
        std::unique_ptr<korBitmap> clean;
        // Kept between ticks, since each new phase is worked out from the last one.
        float phase = 0.0f;
    };
    std::array<String, 6> strings;
};

void create(Context& face) {
    korFacePanel* panel = face.panel();
    if (!panel) return;
    MultiTunerFace& m = face.state<MultiTunerFace>();
    for (int32_t s = 0; s < 6; ++s) {
        const std::string id = "IDS_STROBE_BITMAP_" + std::to_string(s + 1);
        // The cast gives null for a missing control as well as for one of another type; such a
        // string is left without a strip, and tick passes over it.
        auto* strip = dynamic_cast<korStaticBitmap*>(panel->FindWindow(wxXmlResource::GetXRCID(id.c_str())));
        m.strings[s].strip = strip;
        if (!strip) continue;
        strip->loadBitmaps();
        const korBitmapPtr& p = strip->picture;
        // A picture of 1 by 1 counts as none, one of 1 by 20 still counts. Without a usable
        // picture clean stays null, and tick hands that null to the drawing.
        if (p && p->isUsable() && (p->width > 1 || p->height > 1)) m.strings[s].clean = std::make_unique<korBitmap>(*p);
    }
}

// The reference is read back unanswered, the note names too: shown as read.
void reflect(Context& face) {
    float a = 0.0f;
    face.host().getFloat(multituner::kIdReference, &a);
    if (Control* c = face.control("IDS_A")) c->setValue(a);
    for (int32_t s = 0; s < 6; ++s) {
        // Declared inside the loop so that no string can show the name read for the one before it.
        std::string name;
        face.host().getText(note(s), &name);
        if (Control* c = face.control(kNames[s])) c->setText(name);
    }
}

void noise(Context& face, const Row&) { face.host().setBool(multituner::kIdNoise, true, false); }

// A semitone up (value +1) or down (-1), kept within the note table: 0 to
// 96, the entry without a note.
void step(Context& face, const Row& row) {
    // Works from the module's stored note, not from the label. With 96 stored, up gives 97 and is
    // held at 96; with 0 stored, down gives -1 and is held at 0.
    int32_t n = 0;
    face.host().getInt(row.parameter, &n);
    n += row.value;
    n = n < 0 ? 0 : n > multituner::kNone ? multituner::kNone : n;
    face.host().setInt(row.parameter, n, false);
    // The up and down rows carry kNoReflect, and the note names are written only in reflect, so
    // the new name needs this call to appear.
    face.reflect();
}

// Leaves early while the module rests, so strips and cents keep what they last showed.
void tick(Context& face) {
    Host& host = face.host();
    if (!host.moduleActive()) {
        face.setNextTick(1000);
        return;
    }
    if (!face.panel()) return;
    MultiTunerFace& m = face.state<MultiTunerFace>();
    for (int32_t s = 0; s < 6; ++s) {
        float c = 0.0f, k = 0.0f;
        host.getFloat(cents(s), &c);
        host.getFloat(strength(s), &k);
        MultiTunerFace::String& str = m.strings[s];
        korBitmap* strip = str.strip ? str.strip->composedBitmap.get() : nullptr;
        // The skip also passes over the phase and the cents label, so a string's cents text waits
        // for its strip.
        if (!strip) continue;  // never painted yet
        // Moves once per tick and takes no elapsed time, so the strobe's speed depends on the
        // timer period as well as on the deviation.
        str.phase = korMultiStrobePhase(str.phase, c);
        // The one brightness sets both the strip's colour and the cents text, which keeps the two
        // in agreement.
        const float l = korMultiStrobeBrightness(k);
        korDrawMultiStrobe(*strip, str.clean.get(), str.phase, korMultiStrobeColour(l));
        if (Control* label = face.control(kCents[s])) label->setText(korMultiCentsText(c, l));
        // The strip was drawn over in full view of no erase: false leaves the background alone,
        // and Update paints now instead of waiting for the event loop.
        str.strip->Refresh(false);
        str.strip->Update();
    }
}

// n is the number in the control names and counts from 1, s is the string index and counts from 0:
// KOR_STRING_ROWS(3, 2) ties IDS_UP_3 to note(2), which is kIdTarget + 4. Both keys share step and
// differ only in value.
#define KOR_STRING_ROWS(n, s)                                                                                   \
    {.id = "IDS_UP_" #n, .kind = Kind::Action, .parameter = note(s), .reflect = kNoReflect, .value = 1,          \
     .hook = step},                                                                                             \
        {.id = "IDS_DOWN_" #n, .kind = Kind::Action, .parameter = note(s), .reflect = kNoReflect, .value = -1,  \
         .hook = step},                                                                                         \
        {.id = "IDS_SAY_" #n, .kind = Kind::Label, .reflect = kNoReflect},                                      \
        {.id = "IDS_SAY_CENTS_" #n, .kind = Kind::Label, .reflect = kNoReflect}

constexpr Row kRows[] = {
    {.id = "IDS_A", .parameter = multituner::kIdReference, .automate = false, .reflect = kNoReflect, .flags = kWhole},
    {.id = "IDS_SILENCE", .kind = Kind::Button, .parameter = multituner::kIdSilence, .automate = false},
    {.id = "IDS_NOISE", .kind = Kind::Action, .reflect = kNoReflect, .hook = noise},
    KOR_STRING_ROWS(1, 0), KOR_STRING_ROWS(2, 1), KOR_STRING_ROWS(3, 2),
    KOR_STRING_ROWS(4, 3), KOR_STRING_ROWS(5, 4), KOR_STRING_ROWS(6, 5),
};
#undef KOR_STRING_ROWS

constexpr Face kFace{.module = "utl_multi_tuner",
                     .panel = "IDS_UTL_MULTI_TUNER_GUI",
                     .background = "utl_multi_tuner_background.jpg",
                     .standardButtons = kStandardSet,
                     .rows = kRows,
                     .timer = {.periodMs = 100, .failure = TimerLog::Nothing},
                     .onCreate = create,
                     .onReflect = reflect,
                     .onTick = tick};
}  // namespace

KOR_FACE_REGISTER(kFace)
