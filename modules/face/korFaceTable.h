// The face engine's table: a module's front panel written as data.
//
// Every module face is one korFace::Face record; one panel class
// (korFacePanel, modules/face/korFacePanel.h) reads it and gives the
// behaviour: it loads the skin panel, looks the controls up (checking each
// one's class, skipping what is missing and naming the missing ids in one
// log line), binds each row's control both ways (a move sets the parameter,
// a reflect shows it), places the standard button group, applies the
// enable rules, runs the poll timer of the meters and opens pages.
//
//   // modules/amp_m16_gui.cpp
//   #include "modules/face/korFacePanel.h"
//   namespace {
//   using namespace korFace;
//   constexpr Row kRows[] = {           // lookup order
//       {.id = "IDS_GAIN", .parameter = 0, .reflect = 1},
//       {.id = "IDS_VOLUME", .parameter = 23, .reflect = 2},
//       {.id = "IDS_REVERB", .parameter = 162, .reflect = 6},
//       {.id = "IDS_BASS", .parameter = 244, .reflect = 3},
//       {.id = "IDS_MID", .parameter = 245, .reflect = 4},
//       {.id = "IDS_TREBLE", .parameter = 246, .reflect = 5},
//   };
//   constexpr Face kFace{.module = "amp_m16", .panel = "IDS_AMP_M16_GUI",
//                        .background = "amp_m16_background.jpg",
//                        .group = {GroupRule::SetY, 0, 58},
//                        .reflectOnEnable = true, .rows = kRows};
//   }  // namespace
//   KOR_FACE_REGISTER(kFace);           // panel class "amp_m16_gui"
//
// Rows (one per control, in lookup order):
//   Value       knob, film strip or slider -> float parameter. A move sends
//               the control value (through the inversion; in integer mode,
//               the control's INTEGER_LOCKED or Ctrl held, floor(v) held to
//               ceil(min)..floor(max); kWhole: integer mode always, whatever
//               the control or the keys); a reflect shows the float. With a
//               `scale` other than 1 the move sends the value times `scale`
//               and a reflect shows the float divided by it (a reverb knob
//               of 0..10 on a parameter of 0..100). With `law` Dial12 the
//               knob's 1..12 dial maps onto 0..10: a move sends
//               (x - 1) * 11 / 12 held to 0..10, then times `scale`; a reflect
//               shows (p / scale) * 12 / 11 + 1 held to 1..12.
//   KnobSwitch  a knob-family control used as a switch -> bool parameter.
//               The step (floor of the control value held to the range) is
//               true when it equals `onStep` (1, or 0 for the faces whose
//               switches are true at position 0). Flags: kBinaryOnly (steps
//               other than 0 and 1 send nothing), kKnobRuleStep (the step
//               only in integer mode, else the value truncated toward zero).
//               A reflect puts true on `onStep` and false on the other
//               position, + 0.5 on an integer-locked control, else +0.00001
//               (kExactStep: the bare step, no offset). kOnChange: the
//               module's bool is read first and the switch sends only when
//               its step says otherwise; when they agree nothing follows
//               (no hook, no reflect).
//   Selector    a knob-family control with steps -> int parameter: sends
//               the step, a reflect shows the int as a step.
//               kChannel: one of several two-step selectors of one int
//               (a channel), this one selecting `value`. A move to step 1
//               sends `value`, puts step 1 on this selector and step 0 on
//               the others of the parameter, and locks this one (a locked
//               control ignores the left button), unlocking the others; any
//               other step sends nothing and changes nothing. A reflect
//               shows step 1 and locks the selector whose `value` the int
//               holds, step 0 unlocked on the others (all of them when the
//               int is none of theirs).
//               With `steps` (one bool parameter per step, the row's own
//               `parameter` -1): a channel of several bools. A move sends
//               true to the bool of its step (a step beyond the list sends
//               nothing); a reflect shows the last step whose bool is true
//               (none true: the control stays as it is).
//               With `texts` the control's tool tip names the step: the
//               entry of the step, or `format` (a plain text) for a step
//               outside the list or on an empty entry. A move puts the name
//               in the value tip at once; a reflect only stores it.
//   Button      push button -> bool parameter: its state (kInverse: the
//               inverse; kConstantTrue: always true). A reflect sets the
//               state without an event (a button that does not toggle stays
//               off). kMomentary marks a press-and-release button, or one
//               whose parameter is a command that reads back no state.
//               kReflectWhileOn: while the button shows on, each tick of
//               the poll timer reflects the face (a learn that the module
//               ends by itself); a tick first handles the clicks queued
//               before it.
//   Radio       push button of a set -> int parameter: a press lights the
//               pressed button and darkens the others of the parameter, then
//               sends `value` (a press on the lit button keeps it lit and
//               sends again); a reflect lights the button whose value the
//               parameter holds. kReadsBool: the parameter is a bool, `value`
//               1 for true and 0 for false. In the skin the buttons of a set
//               are STICKY and share one non-zero Group.
//   Lamp        push button or picture showing a bool read-out (no handler):
//               a push button takes the state, a picture `onPicture` or
//               `offPicture` (skin folder names); kInverse shows the
//               inverse of the bool.
//   Label       static text, text display or the own label of a film-strip
//               knob (a row of its own with the knob's id) showing a
//               read-out: the text
//               parameter, or with `format` the float formatted, or with
//               `texts` the entry the int parameter picks (kReadsBool: the
//               bool, false 0 and true 1; outside the list: unchanged).
//               A Label row without a parameter is a caption that only
//               enable rules touch.
//   Meter       progress bar or needle fed by the poll timer: float / `scale`
//               while the module is active, 0 while it is not. Flags:
//               kShowsReading (the reading also while it is not, for a
//               meter in dB whose 0 is not its bottom);
//               kUnitMeter (a reading at the silence level -3.4028235e38 or
//               not finite shows 0, and what is shown is held to 0..1: a
//               gain read-out in dB that falls to the silence level);
//               kSpring (a needle with a spring: each tick the reading over
//               `scale` is the target t whatever the module's state, the
//               step d = (t - p) * 0.5 + v moves the position p by d, and a
//               quarter of d is carried as the velocity v, reversed and
//               halved when p has run past 0 or 1; the position is shown as
//               it is, the control holds it to its range);
//               kInverse (1 - the reading while the module is active).
//   Tip         sets the tool tip of the control from the float parameter
//               formatted by `format`.
//   Action      push button that opens its `page` and/or runs its `hook`.
// Faces of one family share their rows (a header of the family's rows);
// joinRows(shared, ..., own) adds a face's own rows to them.
// Every row may carry kReflectAfter (the face reflects after its handler),
// a `hook` (runs after the row's own handling; for Action it is all of it)
// and a `reflect` key: rows reflect in ascending key order (equal keys in
// lookup order), kNoReflect leaves the row out of the reflect.
//
// Impulse picker (Face::picker): a drop-down (korDropDown) of the impulse
// files below an installed folder (korListImpulses, modules/face/
// korImpulseList.h: ".ewav" before ".wav", shown as "Studio | Close") and a
// Load push button for any file on disk. A pick sends `relative` = true,
// then `name` = the item's name below the folder ("/" separators); a file
// that the list's own file chooser finds outside the folder goes as Load
// sends it. Load runs the editor's file selector ("wav"), starting in the
// folder of the face's last Load (at first `loadFolder`), and sends
// `relative` = false, then the full path, shows it in the list and keeps
// its folder for the next Load of that face; nothing is sent when the
// selector is cancelled or the module went meanwhile. None of it goes to
// the host. A reflect selects the item whose name matches a relative name
// (letter case ignored, "\" or "/"), or shows a full path as the list's
// text. `loadTip` ("%s": the installed folder's full path) is the Load
// button's tip.
//
// A face with state of its own (a tuner's last reading, an analyser's
// buffers) keeps one object in its Context: face.state<S>() makes it on
// first use (one type per face) and it lives as long as the face. A hook
// of a one-shot timer may set the next tick's delay (setNextTick, for one
// tick); the face's drawn controls a hook finds through face.panel().
//
// A reflect reads each row's parameter and shows it; a read that the module
// does not answer leaves that control as it is (no row shows another row's
// value). A row without a control (missing from the skin, or removed by
// the face) still reads its parameter, so the module is asked the same
// whatever the skin holds. Reflecting sends no event, so nothing goes back
// to the module or to the host.
//
// Band faces (equalisers): N bands of K controls each are one pattern of K
// rows written once. bandIds makes the ids from K patterns in which "#"
// stands for the band digit (1..N); bandRows copies the pattern per band with the band's
// ids and parameters; bandEnables makes the rules that enable every control
// of a band while its switch column's bool is on (the switch itself only
// while the module is active):
//   constexpr auto kIds = bandIds<8, 6>({"IDS_EQ#_FREQ", ..., "IDS_EQ#_ORDER"});
//   constexpr auto kRows = bandRows(kIds, kPattern, kParameters);
//   constexpr auto kEnables = bandEnables(kIds, kParameters, 4);
//
// A face may use another face's panel (`removes`: the ids of the panel's
// windows it destroys after the lookup, such as the knobs and captions of
// taps its module lacks); the rows of removed windows keep no control and
// are not counted missing.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "primitives/korAudioPlugin/core/korControlRules.h"

namespace korFace {

enum class Kind : uint8_t { Value, KnobSwitch, Selector, Button, Radio, Lamp, Label, Meter, Tip, Action };

// Row flags.
inline constexpr uint16_t kBinaryOnly = 1;    // KnobSwitch: only steps 0 and 1 send
inline constexpr uint16_t kKnobRuleStep = 2;  // KnobSwitch: step by the value handler's rule, then truncated
inline constexpr uint16_t kReflectAfter = 4;  // reflect the face after the handler
inline constexpr uint16_t kInverse = 8;       // Button: sends the inverse of its state; Lamp: shows it
inline constexpr uint16_t kConstantTrue = 16; // Button: always sends true
inline constexpr uint16_t kMomentary = 32;    // Button: a press-and-release button
inline constexpr uint16_t kChannel = 64;      // Selector: one of the selectors of a channel
inline constexpr uint16_t kExactStep = 128;   // KnobSwitch: a reflect shows the bare step
inline constexpr uint16_t kReadsBool = 256;   // Label with texts, Radio: the parameter is a bool
inline constexpr uint16_t kWhole = 512;       // Value: whole numbers always (integer mode)
inline constexpr uint16_t kShowsReading = 1024;  // Meter: the reading also while the module is inactive
inline constexpr uint16_t kOnChange = 2048;   // KnobSwitch: sends only what differs from the module
inline constexpr uint16_t kUnitMeter = 4096;  // Meter: silence shows 0, held to 0..1
inline constexpr uint16_t kSpring = 8192;     // Meter: a needle on a spring
inline constexpr uint16_t kReflectWhileOn = 16384;  // Button: each poll tick reflects while it is on

// How a Value row's knob scale meets the parameter's.
enum class Law : uint8_t { Linear, Dial12 };

inline constexpr int8_t kNoReflect = -1;

// A page of the detail dialog that an Action row opens: made with the face
// as parent, the caption (as it stands), size and style (0: caption, system
// menu, close box, resizable border); the module binds it to its record
// (OnTweakGenfilter(page, arg) ...); shown modally; then `after`.
enum class PageKind : uint8_t { Genfilter, Tube, Tonestack, CabinetBox, Speakers, Miking };
enum class AfterPage : uint8_t { Nothing, Reflect, ReprepareAndReflect };
struct Page {
    PageKind kind = PageKind::Genfilter;
    int32_t arg = 0;
    const char* caption = "";
    int32_t width = 400, height = 300;
    long style = 0;
    AfterPage after = AfterPage::Nothing;
};

class Context;
struct Row;
using RowHook = void (*)(Context& face, const Row& row);
using FaceHook = void (*)(Context& face);

struct Row {
    const char* id = nullptr;  // XRC id of the control
    Kind kind = Kind::Value;
    int32_t parameter = -1;    // -1: none (Action rows, hooks that do their own)
    bool automate = true;      // the change goes to the host as automation
    int8_t reflect = 0;        // reflect order key; kNoReflect: not reflected
    uint16_t flags = 0;
    int8_t onStep = 1;         // KnobSwitch: the step that means true
    int32_t value = 0;         // Radio: the value this button selects
    float scale = 1.0f;        // Meter: divisor of the read value; Value: parameter per knob unit
    const char* format = nullptr;      // Label, Tip: printf format of the value
    const char* onPicture = nullptr;   // Lamp on a picture
    const char* offPicture = nullptr;
    const Page* page = nullptr;        // Action: the page it opens
    RowHook hook = nullptr;
    Law law = Law::Linear;             // Value: the knob's dial
    std::span<const char* const> texts{};  // Label: the text per value
    std::span<const int32_t> steps{};      // Selector: the bool of each step
};

// Where the standard button group goes; the base position is (674, 5).
enum class GroupRule : uint8_t { Base, SetY, AddY, Fixed };
struct GroupPosition {
    GroupRule rule = GroupRule::Base;
    int32_t x = 0, y = 0;  // SetY: y; AddY: y added; Fixed: (x, y)
};

// Enables a control while an int parameter holds `equals` (or, with
// `invert`, while it does not); with `boolean` the parameter is a bool, read
// as 0 or 1; without a parameter (-1) the rule only asks that the module be
// active; with `readout` the parameter is a read-out whose value counts
// though the module answers false (a bool starts false, an int 0). Applied after each reflect and handler (and each poll tick with
// the timer's `enables`); a control is enabled only while the module is
// active.
struct EnableRule {
    const char* id = nullptr;
    int32_t parameter = -1;
    int32_t equals = 1;
    bool invert = false;
    bool boolean = false;
    bool readout = false;  // a read-out (answers false): its written value counts
};

// The poll timer of the meters (periodMs 0: none). One-shot timers are
// re-armed after each tick with periodMs; the first tick comes after firstMs
// (periodMs when 0). A tick while the last one is still busy is skipped.
enum class TimerLog : uint8_t { Error, Warning, Nothing };  // "Could not start timer"
struct PollTimer {
    int32_t periodMs = 0;
    int32_t firstMs = 0;
    bool repeating = false;
    TimerLog failure = TimerLog::Error;
    bool enables = false;  // each tick that does not reflect applies the enable rules
};

// The impulse list and Load button of a face (see the opening comment).
struct ImpulsePicker {
    const char* list = nullptr;           // korDropDown
    const char* load = nullptr;           // push button
    const char* folder = "impulses";      // below the installation folder
    const char* loadFolder = "impulses";  // where the first Load opens
    int32_t name = 116;                   // text parameter: the impulse name
    int32_t relative = 118;               // bool parameter: the name lies below `folder`
    const char* loadTip = nullptr;
};

struct Face {
    const char* module = nullptr;      // registry name; panel class "<module>_gui"
    const char* panel = nullptr;       // XRC panel, e.g. "IDS_AMP_M16_GUI"
    const char* background = nullptr;  // below the skin folder
    GroupPosition group{};
    int32_t standardButtons = 191;     // bits of korStandardButton
    bool reflectOnEnable = false;      // enable switch: base rule, then reflect
    std::span<const Row> rows{};
    std::span<const EnableRule> enables{};
    std::span<const char* const> removes{};  // windows of the panel this face destroys
    PollTimer timer{};
    const ImpulsePicker* picker = nullptr;
    FaceHook onCreate = nullptr;       // after the lookup
    FaceHook onReflect = nullptr;      // after the rows' reflect
    FaceHook onTick = nullptr;         // after the meters of a timer tick
};

// Row lists as one, in order: faces of one family that share their rows
// and add a few of their own.
template <size_t... N>
constexpr std::array<Row, (N + ...)> joinRows(const Row (&... lists)[N]) {
    std::array<Row, (N + ...)> rows{};
    size_t at = 0;
    ((std::copy(lists, lists + N, rows.begin() + static_cast<std::ptrdiff_t>(at)), at += N), ...);
    return rows;
}

// ---- band faces ----
template <int N, int K>
struct BandIds {
    char id[N][K][32] = {};
};
template <int N, int K>
constexpr BandIds<N, K> bandIds(const char* const (&patterns)[K]) {
    static_assert(N >= 1 && N <= 9, "one digit per band");
    BandIds<N, K> ids{};
    for (int b = 0; b < N; ++b)
        for (int k = 0; k < K; ++k) {
            int n = 0;
            for (const char* p = patterns[k]; *p && n < 31; ++p) ids.id[b][k][n++] = *p == '#' ? static_cast<char>('1' + b) : *p;
        }
    return ids;
}
template <int N, int K>
constexpr std::array<Row, N * K> bandRows(const BandIds<N, K>& ids, const Row (&pattern)[K],
                                          const int32_t (&parameters)[N][K]) {
    std::array<Row, N * K> rows{};
    for (int b = 0; b < N; ++b)
        for (int k = 0; k < K; ++k) {
            Row r = pattern[k];
            r.id = ids.id[b][k];
            r.parameter = parameters[b][k];
            rows[static_cast<size_t>(b * K + k)] = r;
        }
    return rows;
}
template <int N, int K>
constexpr std::array<EnableRule, N * K> bandEnables(const BandIds<N, K>& ids, const int32_t (&parameters)[N][K],
                                                    int switchColumn) {
    std::array<EnableRule, N * K> rules{};
    for (int b = 0; b < N; ++b)
        for (int k = 0; k < K; ++k)
            rules[static_cast<size_t>(b * K + k)] =
                k == switchColumn ? EnableRule{.id = ids.id[b][k]}
                                  : EnableRule{.id = ids.id[b][k], .parameter = parameters[b][switchColumn],
                                               .boolean = true};
    return rules;
}

// ---- the rules every row uses (no toolkit) ----

// What a handler reads of a value control, and the value a value handler
// sends: mirrored within the range (whose top is max + 1 in integer mode)
// when inverted, then in integer mode the step.
using ControlState = korControlState;
inline float controlValue(const ControlState& c, bool integerMode) { return korControlValueRule(c, integerMode); }
// A KnobSwitch's step: the step of the mirrored value, or with kKnobRuleStep
// the control value truncated toward zero.
int32_t switchStep(const ControlState& c, bool integerMode, uint16_t flags);
// The value a reflect puts on a KnobSwitch for a bool.
float switchShownValue(const Row& row, bool on, bool integerLocked);
// A step shown on a two-step control: + 0.5 when integer-locked, else + 0.00001.
float stepShownValue(int32_t step, bool integerLocked);
// What a Value row sends for a control value x, and what it shows for a
// parameter value p (its `scale` and `law`).
float valueSent(const Row& row, float x);
float valueShown(const Row& row, float p);

}  // namespace korFace
