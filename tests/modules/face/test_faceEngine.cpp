// The face engine without a display: the rules every row follows, the
// reflect, and every registered face table against the generated skin (its
// panels, ids, classes, ranges and pictures) and in a round trip through
// real (windowless) skinned controls.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/xml/xml.h>

#include "modules/face/korFacePanel.h"
#include "primitives/korKnob/korKnob.h"
#include "primitives/korPushButton/korPushButton.h"
#include "primitives/korSlider/korSlider.h"
#include "primitives/korStaticText/korStaticText.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

using namespace korFace;

// The Ctrl key as the controls and the faces see it (no display is asked).
class Keys : public Ux_korInputState {
public:
    // The constructor puts this object in place as the input state and keeps the one it displaced,
    // which the destructor puts back. Since each host owns a Keys, hosts must go out of scope in
    // the reverse order of their making, or a dead object would be put back.
    Keys() : m_previous(korSetInputState(this)) {}
    ~Keys() override { korSetInputState(m_previous); }
    // Answers for the Ctrl key alone; any other key code reads as up, whatever `ctrl` holds.
    bool isKeyDown(int keyCode) override { return keyCode == WXK_CONTROL && ctrl; }
    wxPoint mousePosition() override { return {}; }
    bool ctrl = false;

private:
    Ux_korInputState* m_previous;
};

// The module side: a parameter store that records every set call.
class RecordingHost : public Host {
public:
    // One set call as it came in. The value is kept as a float for all three kinds, so a bool is 1
    // or 0 and an int is cast; `kind` is what tells a bool true from an int 1.
    struct Call {
        char kind;  // 'f', 'i', 'b'
        int32_t id;
        float value;
        bool automate;
    };
    std::vector<Call> calls;
    std::map<int32_t, float> floats;
    std::map<int32_t, int32_t> ints;
    std::map<int32_t, bool> bools;
    // The ids asked for by the get calls, in order and with repeats, whether answered or not. The
    // tests read it to learn if a reflect ran and in which order it went through the rows.
    std::vector<int32_t> reads;
    Keys keys;
    bool active = true;
    int32_t pagesShown = 0, reprepares = 0;
    bool pageExists = true;

    // The comma operators run left to right: the call is recorded, then the store changes, then
    // true is returned. As the store follows each set, a later read or reflect sees what was sent.
    bool setFloat(int32_t id, float v, bool a) override { return record('f', id, v, a), floats[id] = v, true; }
    bool setInt(int32_t id, int32_t v, bool a) override {
        return record('i', id, static_cast<float>(v), a), ints[id] = v, true;
    }
    bool setBool(int32_t id, bool v, bool a) override { return record('b', id, v ? 1.0f : 0.0f, a), bools[id] = v, true; }
    bool getFloat(int32_t id, float* out) override { return answer(floats, id, out); }
    bool getInt(int32_t id, int32_t* out) override { return answer(ints, id, out); }
    bool getBool(int32_t id, bool* out) override { return answer(bools, id, out); }
    bool getText(int32_t, std::string*) override { return false; }
    bool moduleActive() override { return active; }
    bool ctrlDown() override { return keys.ctrl; }
    // The counter goes up only when a page exists, and as it is raised before it is tested, the
    // first page gives 1 and so true. With `pageExists` off the call returns false and counts
    // nothing.
    bool openPage(const Page&) override { return pageExists && ++pagesShown; }
    void reprepare() override { ++reprepares; }

private:
    void record(char kind, int32_t id, float v, bool a) { calls.push_back({kind, id, v, a}); }
    // Shared by the three getters. The id is logged before the lookup, so a read with no answer
    // still shows in `reads`. On a miss `out` is left untouched and false is returned; the lookup
    // uses find, so asking never adds an entry to the store.
    template <typename M, typename V>
    bool answer(const M& store, int32_t id, V* out) {
        reads.push_back(id);
        auto it = store.find(id);
        if (it == store.end()) return false;
        *out = it->second;
        return true;
    }
};

// A windowless knob or button with the skin's range fields.
std::unique_ptr<korControl> knob(float fMin, float fMax, bool locked, float value) {
    auto k = std::make_unique<korKnob>();
    k->setMin(fMin);
    k->setMax(fMax);
    // The lock and the value are written straight to the fields. That lets a case stand a knob
    // outside its range, such as 10.2 on a range of 0.5 to 9.5, to see what the row makes of it.
    k->integerLocked = locked;
    k->value = value;
    return k;
}
std::unique_ptr<korControl> button(bool on) {
    auto b = std::make_unique<korPushButton>();
    // Only the state field is set; no click is made, so nothing is sent until the test fires the
    // row.
    b->state = on;
    return b;
}

// One row of every family's handler rules: the control as it stands, the
// call that one event of it makes.
struct RuleCase {
    const char* what;
    Row row;
    // A plain function pointer, so the lambdas in the table must capture nothing. The control is
    // made anew when its case runs, not when the table is built.
    std::unique_ptr<korControl> (*make)();
    bool ctrl;
    char kind;  // 0: no call
    // The value expected in Call::value, as a float for each kind: 1 or 0 for a bool, the number
    // itself for an int. It is not looked at when `kind` is 0.
    float sent;
    int32_t to = -1;  // the parameter called, when not the row's own
};

// The bools of a three-step channel selector: Clean, Crunch, Ultra.
constexpr int32_t kChannelBools[] = {182, 181, 180};

// Steps come from rounding down and then holding to the whole numbers inside the range. On 0.5 to
// 9.5, 0.7 gives 0 and is raised to 1, 5.5 gives 5, and 10.2 is held to 9. Rounding is down and
// not towards zero, so -3.5 gives -4. When no whole number fits, as on 0.2 to 0.8, the rounded-up
// minimum wins and 1 is sent. An inverted 10 to 0 knob storing 3 mirrors to 10 + 0 - 3 = 7, but
// its whole step at that place is 8.
const RuleCase kRules[] = {
    // Switches true at step 1 (the amp faces' step switch).
    {"step switch 0.99 is step 0", {.id = "S", .kind = Kind::KnobSwitch, .parameter = 5},
     [] { return knob(0, 1, false, 0.99f); }, false, 'b', 0},
    {"step switch 1.00001 is step 1", {.id = "S", .kind = Kind::KnobSwitch, .parameter = 5},
     [] { return knob(0, 1, false, 1.00001f); }, false, 'b', 1},
    {"step switch below its range counts as ceil(min)", {.id = "S", .kind = Kind::KnobSwitch, .parameter = 5},
     [] { auto k = knob(0, 1, false, 0); k->value = -0.5f; return k; }, false, 'b', 0},
    {"step switch sending only at steps 0 and 1", {.id = "S", .kind = Kind::KnobSwitch, .parameter = 5, .flags = kBinaryOnly},
     [] { return knob(0, 3, true, 2.5f); }, false, 0, 0},
    // Switches true at position 0 (the preamp and utility faces).
    {"knob switch at 0.99 is true", {.id = "S", .kind = Kind::KnobSwitch, .parameter = 6, .onStep = 0},
     [] { return knob(0, 1, false, 0.99f); }, false, 'b', 1},
    {"knob switch at 1.00001 is false", {.id = "S", .kind = Kind::KnobSwitch, .parameter = 6, .onStep = 0},
     [] { return knob(0, 1, false, 1.00001f); }, false, 'b', 0},
    // Push-button switches (the effect and pedal faces).
    {"button on sends true", {.id = "B", .kind = Kind::Button, .parameter = 60, .automate = false},
     [] { return button(true); }, false, 'b', 1},
    {"inverse button on sends false", {.id = "B", .kind = Kind::Button, .parameter = 60, .flags = kInverse},
     [] { return button(true); }, false, 'b', 0},
    {"constant button off sends true", {.id = "B", .kind = Kind::Button, .parameter = 60, .flags = kConstantTrue},
     [] { return button(false); }, false, 'b', 1},
    // The value handler of all four.
    {"plain value goes unchanged", {.id = "V", .parameter = 1}, [] { return knob(0, 10, false, 3.7f); }, false, 'f', 3.7f},
    {"Ctrl held gives the step", {.id = "V", .parameter = 1}, [] { return knob(0, 10, false, 3.7f); }, true, 'f', 3},
    {"integer mode 0.5..9.5 at 0.7 sends 1", {.id = "V", .parameter = 1}, [] { return knob(0.5f, 9.5f, true, 0.7f); },
     false, 'f', 1},
    {"integer mode 0.5..9.5 at 5.5 sends 5", {.id = "V", .parameter = 1}, [] { return knob(0.5f, 9.5f, true, 5.5f); },
     false, 'f', 5},
    {"integer mode 0.5..9.5 at 10.2 sends 9", {.id = "V", .parameter = 1}, [] { return knob(0.5f, 9.5f, true, 10.2f); },
     false, 'f', 9},
    {"integer mode -24..24 at -3.5 sends -4", {.id = "V", .parameter = 1}, [] { return knob(-24, 24, true, -3.5f); },
     false, 'f', -4},
    {"integer mode 0.2..0.8 sends ceil(min)", {.id = "V", .parameter = 1}, [] { return knob(0.2f, 0.8f, true, 0.5f); },
     false, 'f', 1},
    {"inverted 10..0 storing 3 sends 7", {.id = "V", .parameter = 1}, [] { return knob(10, 0, false, 3); }, false, 'f', 7},
    {"inverted 10..0 storing 3 sends 8 integer-locked", {.id = "V", .parameter = 1}, [] { return knob(10, 0, true, 3); },
     false, 'f', 8},
    {"inverted 10..0 storing 3 sends 8 with Ctrl", {.id = "V", .parameter = 1}, [] { return knob(10, 0, false, 3); }, true,
     'f', 8},
    {"whole-number knob 430.5..449.5 at 440.7 sends 440", {.id = "V", .parameter = 1, .flags = kWhole},
     [] { return knob(430.5f, 449.5f, false, 440.7f); }, false, 'f', 440},
    {"whole-number knob at 449.7 sends 449", {.id = "V", .parameter = 1, .flags = kWhole},
     [] { return knob(430.5f, 449.5f, false, 449.7f); }, false, 'f', 449},
    {"selector sends its step", {.id = "T", .kind = Kind::Selector, .parameter = 7}, [] { return knob(0, 4, false, 2.3f); },
     false, 'i', 2},
    {"radio sends its value", {.id = "R", .kind = Kind::Radio, .parameter = 8, .value = 3}, [] { return button(true); },
     false, 'i', 3},
    {"bool radio sends its value as a bool", {.id = "R", .kind = Kind::Radio, .parameter = 8, .flags = kReadsBool},
     [] { return button(false); }, false, 'b', 0},
    {"a lamp sends nothing", {.id = "L", .kind = Kind::Lamp, .parameter = 9}, [] { return button(true); }, false, 0, 0},
    // A channel of bools: its step's bool goes true; a step beyond sends nothing.
    {"bools selector at step 0", {.id = "C", .kind = Kind::Selector, .steps = kChannelBools},
     [] { return knob(0, 3, true, 0.5f); }, false, 'b', 1, 182},
    {"bools selector at 2.7 without integer mode", {.id = "C", .kind = Kind::Selector, .steps = kChannelBools},
     [] { return knob(0, 3, false, 2.7f); }, false, 'b', 1, 180},
    {"bools selector beyond its bools", {.id = "C", .kind = Kind::Selector, .steps = kChannelBools},
     [] { return knob(0, 3, true, 3.5f); }, false, 0, 0},
    // Sent on change only: an unanswered read counts as true.
    {"on-change switch agreeing sends nothing", {.id = "F", .kind = Kind::KnobSwitch, .parameter = 183,
     .flags = kOnChange, .onStep = 0}, [] { return knob(0, 1, true, 0.5f); }, false, 0, 0},
    {"on-change switch differing sends", {.id = "F", .kind = Kind::KnobSwitch, .parameter = 183, .flags = kOnChange,
     .onStep = 0}, [] { return knob(0, 1, true, 1.5f); }, false, 'b', 0},
};

TEST(FaceRules, OneEventOfEachFamilysControlMakesItsOneCall) {
    for (const RuleCase& c : kRules) {
        SCOPED_TRACE(c.what);
        // A face of a single row, so index 0 names the case's row both when the control is
        // attached and when it is fired.
        const Row rows[] = {c.row};
        const Face face{.module = "test", .rows = rows};
        RecordingHost host;
        // Ctrl is set before the row fires, as the step is chosen at the event. Both ways of
        // asking, the host's ctrlDown and the input state's isKeyDown, read this one flag.
        host.keys.ctrl = c.ctrl;
        Context context(face, host);
        std::unique_ptr<korControl> control = c.make();
        context.attach(0, korFaceControlFor(control.get()));
        context.fire(0);
        // For a case that sends nothing an empty call list is the whole check; the loop moves on,
        // as there is no calls[0] to look at below.
        if (!c.kind) {
            EXPECT_TRUE(host.calls.empty());
            continue;
        }
        // An assertion that stops the test, because the lines below index calls[0], which must
        // exist. It also ensures that one event did not send twice. A failure here leaves the
        // later cases of the table unrun.
        ASSERT_EQ(host.calls.size(), 1u);
        EXPECT_EQ(host.calls[0].kind, c.kind);
        // A selector over bools names no parameter of its own; its call goes to the bool of the
        // step it stands on, so the case gives that id in `to`. Step 0 of the three-step channel
        // is 182, and 2.7 falls on step 2, which is 180.
        EXPECT_EQ(host.calls[0].id, c.to >= 0 ? c.to : c.row.parameter);
        EXPECT_FLOAT_EQ(host.calls[0].value, c.sent);
        EXPECT_EQ(host.calls[0].automate, c.row.automate);
    }
}

// A reflect reads and shows, and sets nothing; a read the module does not
// answer leaves its control alone instead of showing the row before.
TEST(FaceRules, ReflectShowsTheModuleAndSetsNothing) {
    // The row's place in this array is its index in `controls` below, so a new row needs its
    // control at the same place. The reflect keys of A and B run against the table order on
    // purpose of the read order checked at the end.
    const Row rows[] = {
        {.id = "A", .parameter = 1, .reflect = 2},
        {.id = "B", .parameter = 2, .reflect = 1},
        {.id = "S1", .kind = Kind::KnobSwitch, .parameter = 3},
        {.id = "S0", .kind = Kind::KnobSwitch, .parameter = 4, .onStep = 0},
        {.id = "BT", .kind = Kind::Button, .parameter = 5},
        {.id = "R1", .kind = Kind::Radio, .parameter = 6, .value = 1},
        {.id = "R2", .kind = Kind::Radio, .parameter = 6, .value = 2},
        {.id = "N", .parameter = 7},  // not answered
        {.id = "X", .parameter = 8, .reflect = kNoReflect},
        {.id = "T", .kind = Kind::Label, .parameter = 9, .reflect = 3, .format = "%.1f dB"},
        {.id = "TIP", .kind = Kind::Tip, .parameter = 9, .reflect = 3, .format = "Level: %.1f%%"},
    };
    const Face face{.module = "test", .rows = rows};
    RecordingHost host;
    // Parameter 8 has a value although its row is out of the reflect, so a knob X that moved from
    // 1.0 to 9.0 would show it had been read. Parameter 7 has no entry in any store, which makes
    // its read go unanswered.
    host.floats = {{1, 2.5f}, {2, 7.0f}, {8, 9.0f}, {9, -4.5f}};
    host.bools = {{3, true}, {4, true}, {5, true}};
    host.ints = {{6, 2}};
    Context context(face, host);
    std::vector<std::unique_ptr<korControl>> controls;
    controls.push_back(knob(0, 10, false, 0));
    controls.push_back(knob(10, 0, false, 0));  // inverted
    controls.push_back(knob(0, 1, true, 0));
    controls.push_back(knob(0, 1, false, 0));
    controls.push_back(button(false));
    // The two radios start the wrong way round for a module that holds 2: R1 lit and R2 dark. The
    // reflect has to put one out and light the other, so leaving both alone cannot pass.
    controls.push_back(button(true));
    controls.push_back(button(false));
    controls.push_back(knob(0, 10, false, 4.25f));
    controls.push_back(knob(0, 10, false, 1.0f));
    controls.push_back(std::make_unique<korStaticText>());
    // The tip row shows its text in the control's tooltip, not in its value, so a plain knob will
    // do here.
    controls.push_back(knob(0, 10, false, 0));
    for (size_t i = 0; i < controls.size(); ++i) context.attach(i, korFaceControlFor(controls[i].get()));

    context.reflect();
    EXPECT_TRUE(host.calls.empty()) << "a reflect sends nothing to the module or the host";
    EXPECT_FLOAT_EQ(controls[0]->value, 2.5f);
    // The module holds 7 and the range runs from 10 to 0, so the control stores 10 + 0 - 7 = 3.
    // The same mirroring turns a stored 3 back into 7 when the knob is sent.
    EXPECT_FLOAT_EQ(controls[1]->value, 3.0f) << "an inverted control holds the mirrored value";
    // An integer-locked switch is put in the middle of its step, 1 + 0.5. The row rounds down when
    // it sends, so half a step keeps it well clear of both neighbours.
    EXPECT_FLOAT_EQ(controls[2]->value, 1.5f) << "true on step 1, integer-locked";
    EXPECT_FLOAT_EQ(controls[3]->value, 0.00001f) << "true on position 0";
    EXPECT_TRUE(static_cast<korPushButton*>(controls[4].get())->state);
    EXPECT_FALSE(static_cast<korPushButton*>(controls[5].get())->state);
    EXPECT_TRUE(static_cast<korPushButton*>(controls[6].get())->state);
    EXPECT_FLOAT_EQ(controls[7]->value, 4.25f) << "an unanswered read leaves the control as it was";
    EXPECT_FLOAT_EQ(controls[8]->value, 1.0f) << "a row out of the reflect is not read";
    EXPECT_EQ(static_cast<korStaticText*>(controls[9].get())->label, "-4.5 dB");
    EXPECT_EQ(controls[10]->toolTipText, "Level: -4.5%%") << "a tip shows its text as it stands";
    // Rows without a key come first in table order: S1, S0, BT, R1, R2 and N read 3, 4, 5, 6, 6,
    // 7. Then key 1 is B with parameter 2, key 2 is A with parameter 1, and key 3 is the label and
    // the tip, both on 9. Both radios read 6, each for itself, and X with its 8 does not appear.
    EXPECT_EQ(host.reads, (std::vector<int32_t>{3, 4, 5, 6, 6, 7, 2, 1, 9, 9}))
        << "rows reflect by key (equal keys in lookup order); a row out of the reflect is not read";
}

// A channel kept as one bool per step: the selector shows the last step whose
// bool is true, stays put when none is, and a switch sent on change only
// reflects the face when it sent.
TEST(FaceRules, BoolsSelectorShowsTheChannelAndAnOnChangeSwitchReflectsOnlyWhenItSends) {
    const Row rows[] = {
        {.id = "C", .kind = Kind::Selector, .flags = kReflectAfter, .steps = kChannelBools},
        {.id = "F", .kind = Kind::KnobSwitch, .parameter = 183, .automate = false, .flags = kOnChange | kReflectAfter,
         .onStep = 0},
    };
    const Face face{.module = "test", .rows = rows};
    RecordingHost host;
    // Only 181 is true, which is the second entry of the channel's bools and so step 1. Parameter
    // 183 is false, and as its switch is true on step 0 it has to stand on step 1.
    host.bools = {{182, false}, {181, true}, {180, false}, {183, false}};
    Context context(face, host);
    auto channel = knob(0, 2, true, 0);
    auto fat = knob(0, 1, true, 0);
    context.attach(0, korFaceControlFor(channel.get()));
    context.attach(1, korFaceControlFor(fat.get()));
    context.reflect();
    EXPECT_FLOAT_EQ(channel->value, 1.5f) << "Crunch";
    EXPECT_FLOAT_EQ(fat->value, 1.5f) << "false off the true step 0";
    // 181 is still true from before. Of the two, 180 belongs to the later step, 2, so the selector
    // is expected in the middle of that step, at 2.5.
    host.bools[180] = true;  // two set: the last wins
    context.reflect();
    EXPECT_FLOAT_EQ(channel->value, 2.5f);
    host.bools = {{182, false}, {181, false}, {180, false}, {183, false}};
    // The selector is moved by hand to a place the last reflect did not leave it (2.5), so finding
    // 0.5 afterwards means the reflect did not touch it.
    channel->value = 0.5f;
    context.reflect();
    EXPECT_FLOAT_EQ(channel->value, 0.5f) << "no channel set: the selector stays";

    // The reads so far belong to the reflects above. Once cleared, the list holds only what the
    // next event asks for: a single read of 183, the comparison an on-change switch makes before
    // it decides to send.
    host.reads.clear();
    context.fire(1);  // step 1 agrees with false
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(host.reads, std::vector<int32_t>{183}) << "no reflect after a switch that sent nothing";
    // Step 0 means true for this switch while the module holds false, so the event now differs and
    // must send.
    fat->value = 0.5f;
    context.fire(1);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].id, 183);
    EXPECT_EQ(host.calls[0].value, 1.0f);
    EXPECT_FALSE(host.calls[0].automate);
    // The comparison before sending is one read of 183 and no more. More than two reads can only
    // come from the reflect that follows, which also asks for the channel's bools.
    EXPECT_GT(host.reads.size(), 2u) << "the face reflects after it sent";
}

// What follows a page, the enable rules, the meters and the missing ids.
TEST(FaceRules, PagesEnableRulesMetersAndMissingControls) {
    // The rows below hold the addresses of these pages, so the pages must outlive them. The three
    // differ in what is to follow the page: nothing, a reflect, or a reprepare and a reflect.
    static constexpr Page kKeep{.caption = "Character 1"};
    static constexpr Page kReflect{.caption = "Tweak", .after = AfterPage::Reflect};
    static constexpr Page kRebuild{.kind = PageKind::Tube, .caption = "Tube", .after = AfterPage::ReprepareAndReflect};
    // Rows are addressed by index from here on: 0 to 2 open pages, 3 is the knob, 4 and 6 are the
    // meters, and 5 stays without a control on purpose.
    const Row rows[] = {
        {.id = "P0", .kind = Kind::Action, .page = &kKeep},
        {.id = "P1", .kind = Kind::Action, .page = &kReflect},
        {.id = "P2", .kind = Kind::Action, .page = &kRebuild},
        {.id = "K", .parameter = 1},
        {.id = "M", .kind = Kind::Meter, .parameter = 120, .reflect = kNoReflect, .scale = -24.0f},
        {.id = "GONE", .parameter = 2},
        {.id = "DB", .kind = Kind::Meter, .parameter = 120, .reflect = kNoReflect, .flags = kShowsReading},
    };
    const EnableRule enables[] = {{.id = "K", .parameter = 40, .equals = 2}};
    const Face face{.module = "test", .rows = rows, .enables = enables};
    RecordingHost host;
    host.floats = {{1, 4.0f}, {120, -6.0f}};
    host.ints = {{40, 2}};
    Context context(face, host);
    auto k = knob(0, 10, false, 0);
    auto meter = knob(0, 1, false, 0);
    auto dbMeter = knob(-60, 0, false, -60);
    context.attach(3, korFaceControlFor(k.get()));
    context.attach(4, korFaceControlFor(meter.get()));
    context.attach(6, korFaceControlFor(dbMeter.get()));
    // Rows with no control attached are listed in table order. A page row is listed too, yet
    // firing it still opens its page, as the loop below relies on; firing the value row GONE does
    // nothing.
    EXPECT_EQ(context.missing(), (std::vector<std::string>{"P0", "P1", "P2", "GONE"}));

    struct PageCase {
        size_t row;
        int32_t reprepares;
        bool reflected;
    };
    for (const PageCase& c : {PageCase{0, 0, false}, PageCase{1, 0, true}, PageCase{2, 1, true}}) {
        SCOPED_TRACE(c.row);
        // Reads and reprepares are cleared for each page, so the numbers in PageCase count one
        // page alone. The pages shown are compared with the count before instead.
        host.reads.clear();
        host.reprepares = 0;
        const int32_t shown = host.pagesShown;
        context.fire(c.row);
        EXPECT_EQ(host.pagesShown, shown + 1);
        EXPECT_EQ(host.reprepares, c.reprepares);
        // Parameter 1 belongs to the knob K and is asked for only when the face reflects, so one
        // read of it is the sign that a reflect ran.
        EXPECT_EQ(std::count(host.reads.begin(), host.reads.end(), 1) > 0, c.reflected);
    }
    // The count of reprepares still stands at 1 from the last page of the loop. Firing that same
    // row with no page to show must leave it there; a 2 would mean the follow-up ran regardless.
    host.pageExists = false;
    host.reads.clear();
    context.fire(2);
    EXPECT_EQ(host.reprepares, 1) << "no page shown: nothing follows";

    host.ints[40] = 3;
    context.reflect();
    EXPECT_FALSE(k->IsThisEnabled()) << "enabled only while parameter 40 holds 2";
    host.ints[40] = 2;
    context.reflect();
    EXPECT_TRUE(k->IsThisEnabled());

    EXPECT_TRUE(context.tick());
    EXPECT_FLOAT_EQ(meter->value, 0.25f) << "-6 dB over -24";
    // The second tick, with the module inactive, tells the two meters apart. The scaled one falls
    // to 0, but on a range of -60 to 0 dB a 0 would show as full level, so the meter that shows
    // its reading stays at -6.
    host.active = false;
    EXPECT_TRUE(context.tick());
    EXPECT_FLOAT_EQ(meter->value, 0.0f) << "an inactive module shows 0";
    EXPECT_FLOAT_EQ(dbMeter->value, -6.0f) << "a meter in dB shows its reading, not 0 dB";
    context.fire(5);  // a missing control's row does nothing
    EXPECT_TRUE(host.calls.empty());
}

// A radio set: the pressed button is lit and the others dark by the time
// its value goes out (a module answering the set can trust the face), a
// press on the lit button keeps it lit and sends again, and a reflect lights
// exactly one button per set, for int and bool sets alike.
TEST(FaceRules, ARadioLightsItselfBeforeItSendsAndAReflectLightsOnePerSet) {
    // Rows that share a parameter make one set: the first three on 185, the last two on 19. The
    // order here is also the order of the digits in the `lit` strings, so 00101 means M2 and OFF.
    const Row rows[] = {
        {.id = "M0", .kind = Kind::Radio, .parameter = 185, .automate = false, .value = 0},
        {.id = "M1", .kind = Kind::Radio, .parameter = 185, .automate = false, .value = 1},
        {.id = "M2", .kind = Kind::Radio, .parameter = 185, .automate = false, .value = 2},
        {.id = "ON", .kind = Kind::Radio, .parameter = 19, .flags = kReadsBool, .value = 1},
        {.id = "OFF", .kind = Kind::Radio, .parameter = 19, .flags = kReadsBool, .value = 0},
    };
    const Face face{.module = "test", .rows = rows};
    // Records which buttons were lit at each set.
    class LitAtSend : public RecordingHost {
    public:
        // Must point at the buttons before the first row fires, as snapshot follows it without a
        // check.
        std::vector<std::unique_ptr<korControl>>* buttons = nullptr;
        std::vector<std::string> lit;
        std::string snapshot() {
            std::string s;
            for (auto& b : *buttons) s += static_cast<korPushButton*>(b.get())->state ? '1' : '0';
            return s;
        }
        // The snapshot is taken before the call is recorded and stored, so it shows the face as
        // the module would find it in the middle of the set. Lighting the button only after
        // sending would show here as the old pattern.
        bool setInt(int32_t id, int32_t v, bool a) override { return lit.push_back(snapshot()), RecordingHost::setInt(id, v, a); }
        bool setBool(int32_t id, bool v, bool a) override { return lit.push_back(snapshot()), RecordingHost::setBool(id, v, a); }
    } host;
    std::vector<std::unique_ptr<korControl>> buttons;
    for (int i = 0; i < 5; ++i) buttons.push_back(button(false));
    host.buttons = &buttons;
    Context context(face, host);
    for (size_t i = 0; i < buttons.size(); ++i) context.attach(i, korFaceControlFor(buttons[i].get()));
    auto press = [&](size_t i) {
        // A sticky button toggles on the press, then its click runs the row.
        auto* b = static_cast<korPushButton*>(buttons[i].get());
        // Pressing a lit button first turns it dark, and the row then has to light it again before
        // it sends. The repeated presses in the table below, on M1 and on ON, are there for this.
        b->state = !b->state;
        context.fire(i);
    };
    struct Press {
        size_t row;
        const char* litAtSend;
        char kind;
        float sent;
    };
    // The presses build on each other and their order matters. Pressing OFF leaves M2 lit from the
    // press before, giving 00101, and pressing ON then moves only the second set, giving 00110. A
    // press puts out the buttons of its own parameter and no others.
    for (const Press& p : {Press{1, "01000", 'i', 1}, Press{1, "01000", 'i', 1}, Press{2, "00100", 'i', 2},
                           Press{4, "00101", 'b', 0}, Press{3, "00110", 'b', 1}, Press{3, "00110", 'b', 1}}) {
        SCOPED_TRACE(rows[p.row].id);
        press(p.row);
        ASSERT_FALSE(host.lit.empty());
        EXPECT_EQ(host.lit.back(), p.litAtSend);
        EXPECT_EQ(host.calls.back().kind, p.kind);
        EXPECT_EQ(host.calls.back().value, p.sent);
        EXPECT_EQ(host.calls.back().automate, rows[p.row].automate);
    }
    EXPECT_EQ(host.calls.size(), 6u) << "every press sends, the lit button's too";
    host.calls.clear();
    struct Shown {
        int32_t mode;
        bool on;
        const char* lit;
    };
    // The stores are written directly, without a set call, so the call list stays empty unless the
    // reflect itself sends. Mode 0 with the bool false lights M0 and OFF, hence 10001.
    for (const Shown& s : {Shown{0, false, "10001"}, Shown{2, true, "00110"}, Shown{1, false, "01001"}}) {
        host.ints[185] = s.mode;
        host.bools[19] = s.on;
        context.reflect();
        EXPECT_EQ(host.snapshot(), s.lit);
    }
    EXPECT_TRUE(host.calls.empty()) << "a reflect sends nothing";
}

// A gain meter that falls to silence shows 0 and holds to 0..1; a needle on
// a spring carries half the distance plus its velocity each tick and turns
// back, halved, when it runs past an end. The controls here keep any value
// (no range set), so what the tick shows is seen as it is.
TEST(FaceRules, UnitMetersAndSpringNeedles) {
    const Row rows[] = {
        {.id = "M", .kind = Kind::Meter, .parameter = 120, .reflect = kNoReflect, .flags = kUnitMeter, .scale = -24.0f},
        {.id = "N", .kind = Kind::Meter, .parameter = 251, .reflect = kNoReflect, .flags = kSpring},
    };
    const Face face{.module = "test", .rows = rows};
    struct MeterCase {
        float reading;
        bool active;
        float shown;
    };
    // The reading is divided by the scale and held to 0..1: -12 / -24 = 0.5, -48 / -24 = 2 is held
    // to 1, and 6 / -24 = -0.25 is held to 0. The lowest float stands for silence: plain division
    // would give a huge positive number and a full meter, so it has to be caught and shown as 0.
    for (const MeterCase& m : {MeterCase{-12.0f, true, 0.5f}, MeterCase{0.0f, true, 0.0f}, MeterCase{-48.0f, true, 1.0f},
                               MeterCase{6.0f, true, 0.0f}, MeterCase{-3.4028235e38f, true, 0.0f},
                               MeterCase{-12.0f, false, 0.0f}}) {
        SCOPED_TRACE(m.reading);
        RecordingHost host;
        host.active = m.active;
        host.floats[120] = m.reading;
        Context context(face, host);
        korKnob meter;
        context.attach(0, korFaceControlFor(&meter));
        // A starting value that no case expects, so a tick that leaves the meter alone fails even
        // where 0 is the answer.
        meter.value = 0.77f;
        EXPECT_TRUE(context.tick());
        EXPECT_FLOAT_EQ(meter.value, m.shown);
    }
    // One target for each tick, set just before it, and the needle's place after it. The two lists
    // must be of equal length unless `targets` is empty, in which case the parameter is never
    // stored and its reads go unanswered.
    struct NeedleCase {
        const char* what;
        std::vector<float> targets, shown;
    };
    // Each step is half the distance left plus a quarter of the step before. Towards 1 from rest:
    // 0.5, then 0.25 + 0.125 = 0.375 to reach 0.875, then 0.0625 + 0.09375 to reach 1.03125. That
    // is past the end, so the step of 0.15625 is turned to -0.078125, and the next is -0.015625 -
    // 0.01953125, which ends at 0.99609375. Change the spring and these numbers must be worked out
    // again.
    const NeedleCase needles[] = {
        {"to 1.0 from rest, overshooting once", {1, 1, 1, 1}, {0.5f, 0.875f, 1.03125f, 0.99609375f}},
        {"at rest on 0 with a target of 0", {0, 0, 0}, {0, 0, 0}},
        {"back to 0, past it and turned back", {1, 1, 0, 0, 0, 0, 0},
         {0.5f, 0.875f, 0.53125f, 0.1796875f, 0.001953125f, -0.04345703125f, -0.01605224609375f}},
        {"a module that answers nothing reads 0", {}, {0, 0}},
        {"the module's state does not stop it", {1}, {0.5f}},
    };
    for (const NeedleCase& n : needles) {
        SCOPED_TRACE(n.what);
        RecordingHost host;
        // The case's wording decides this: the module is inactive only where the text contains the
        // word "state". Rewording a case can therefore change what it tests.
        host.active = std::string(n.what).find("state") == std::string::npos;
        Context context(face, host);
        korKnob needle;
        context.attach(1, korFaceControlFor(&needle));
        for (size_t t = 0; t < n.shown.size(); ++t) {
            if (!n.targets.empty()) host.floats[251] = n.targets[t];
            EXPECT_TRUE(context.tick());
            EXPECT_FLOAT_EQ(needle.value, n.shown[t]) << "tick " << t + 1;
        }
        // The needle's row is out of the reflect, as its place depends on the ticks before and not
        // on the parameter alone. A reflect that wrote the raw reading would make it jump.
        context.reflect();
        if (!n.shown.empty()) {
            EXPECT_FLOAT_EQ(needle.value, n.shown.back()) << "a reflect leaves the needle";
        }
    }
}

// ---------------------------------------------------------------- the skin

struct SkinControl {
    std::string cls;
    // Kept apart from the numbers because 0 is a legal end of a range, so fMin == 0 cannot mean
    // that none was given. The round trip builds a knob or slider only where both ends are
    // present.
    bool hasMin = false, hasMax = false;
    float fMin = 0, fMax = 0;
    bool locked = false;
    bool sticky = true;
};
using SkinPanel = std::map<std::string, SkinControl>;

// Gathers the objects below `node`, not `node` itself, and flattens any depth of nesting into one
// map. Names are the keys, so of two objects with the same name in a panel the one met later
// replaces the other.
void collect(wxXmlNode* node, SkinPanel& out) {
    for (wxXmlNode* child = node->GetChildren(); child; child = child->GetNext()) {
        if (child->GetName() != "object") continue;
        SkinControl c;
        c.cls = child->GetAttribute("class").utf8_string();
        for (wxXmlNode* p = child->GetChildren(); p; p = p->GetNext()) {
            // The text is stripped at both ends, as the flags below are compared with exactly "1"
            // and layout spaces would make them read as false. For the range ends std::stof throws
            // on text that does not start with a number.
            const wxString text = p->GetNodeContent().Trim().Trim(false);
            if (p->GetName() == "fMin") c.hasMin = true, c.fMin = std::stof(text.utf8_string());
            if (p->GetName() == "fMax") c.hasMax = true, c.fMax = std::stof(text.utf8_string());
            if (p->GetName() == "INTEGER_LOCKED") c.locked = text == "1";
            if (p->GetName() == "STICKY") c.sticky = text == "1";
        }
        // The control is stored before its own children are gathered, and they go into the same
        // map, so a row can find a control inside a nested sizer or panel by its id alone.
        out[child->GetAttribute("name").utf8_string()] = c;
        collect(child, out);
    }
}

// The panels of the generated skin by name, with every control inside.
const std::map<std::string, SkinPanel>& skinPanels() {
    // The lambda runs once, on the first call, and the later calls share the parsed map. The tests
    // only get a const reference, so neither can change what the other sees.
    static const std::map<std::string, SkinPanel> panels = [] {
        std::map<std::string, SkinPanel> all;
        // The generated skin of the build tree (ctest names it).
        if (korInstallFolder().empty())
            if (const char* install = std::getenv("KESTRUNE_INSTALL_DIR")) korSetInstallFolder(install);
        wxXmlDocument doc;
        const std::string file = korAssetPath("skins/KestruneOrdo.xrc");
        // A file that does not load gives an empty map and no failure of its own; the callers
        // notice through their assertions that the map is not empty or that the panel is found.
        if (!doc.Load(wxString::FromUTF8(file))) return all;
        // Only panels directly below the root become entries. Panels further down are gathered as
        // controls of the one that holds them.
        for (wxXmlNode* n = doc.GetRoot()->GetChildren(); n; n = n->GetNext())
            if (n->GetName() == "object" && n->GetAttribute("class") == "wxPanel")
                collect(n, all[n->GetAttribute("name").utf8_string()]);
        return all;
    }();
    return panels;
}

TEST(FaceSkin, EveryFaceTableFindsItsPanelControlsAndPictureInTheSkin) {
    ASSERT_FALSE(skinPanels().empty()) << "the generated skin's layouts";
    const std::vector<const Face*> faces = korRegisteredFaces();
    // Without this the loop below would pass with nothing registered, having checked nothing.
    ASSERT_GE(faces.size(), 2u);
    for (const Face* face : faces) {
        SCOPED_TRACE(face->module);
        // Both are used below to look up a name and to build a path, and a null pointer must not
        // reach either, so the test stops here.
        ASSERT_TRUE(face->panel && face->background);
        auto panel = skinPanels().find(face->panel);
        ASSERT_NE(panel, skinPanels().end()) << "panel " << face->panel;
        EXPECT_TRUE(std::filesystem::is_regular_file(korAssetPath(std::string("skins/") + face->background)))
            << face->background;
        for (const Row& row : face->rows) {
            SCOPED_TRACE(row.id);
            auto c = panel->second.find(row.id);
            ASSERT_NE(c, panel->second.end()) << "id missing from " << face->panel;
            const std::vector<std::string> allowed = korFaceAllowedClasses(row.kind);
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), c->second.cls), allowed.end())
                << "class " << c->second.cls;
            if (row.kind == Kind::KnobSwitch) {
                // Smaller and larger end are compared rather than fMin and fMax, so a switch drawn
                // the other way round, from 1 to 0, passes too. A control with no range in the
                // skin keeps 0 and 0 and fails on the next line.
                EXPECT_EQ(std::min(c->second.fMin, c->second.fMax), 0.0f);
                EXPECT_EQ(std::max(c->second.fMin, c->second.fMax), 1.0f);
            }
        }
    }
}

// Random legal values in the module, a reflect, then one event of every
// control that holds a state: each parameter comes back as it was, with the
// automation the table gives.
TEST(FaceSkin, EveryFaceTableRoundTripsThroughItsSkinControls) {
    // A fixed seed makes the run repeatable, so a failure can be met again with the same build.
    // The distributions may draw other values with another standard library.
    std::mt19937 random(20261227);
    for (const Face* face : korRegisteredFaces()) {
        SCOPED_TRACE(face->module);
        auto panel = skinPanels().find(face->panel);
        ASSERT_NE(panel, skinPanels().end());
        RecordingHost host;
        Context context(*face, host);
        // One place for each row, empty at first. A control that is neither a button nor given a
        // full range stays null and is not attached.
        std::vector<std::unique_ptr<korControl>> controls(face->rows.size());
        for (size_t i = 0; i < face->rows.size(); ++i) {
            const Row& row = face->rows[i];
            auto found = panel->second.find(row.id);
            ASSERT_NE(found, panel->second.end()) << row.id;
            const SkinControl& s = found->second;
            if (s.cls == "korPushButton" || s.cls == "korPerspectiveButton") {
                auto b = std::make_unique<korPushButton>();
                b->sticky = s.sticky;
                controls[i] = std::move(b);
            } else if (s.hasMin && s.hasMax) {
                // The first arm is spelled out as a pointer to the base class, since the two arms
                // of the choice would otherwise have unrelated types.
                controls[i] = s.cls == "korSlider" ? std::unique_ptr<korControl>(std::make_unique<korSlider>())
                                                   : std::make_unique<korKnob>();
                controls[i]->setMin(s.fMin);
                controls[i]->setMax(s.fMax);
                controls[i]->integerLocked = s.locked;
            }
            if (controls[i]) context.attach(i, korFaceControlFor(controls[i].get()));
            // Inverted controls have fMin above fMax, and the random distributions need their
            // bounds in rising order.
            const float lo = std::min(s.fMin, s.fMax), hi = std::max(s.fMin, s.fMax);
            switch (row.kind) {
                case Kind::Value: {
                    float v = std::uniform_real_distribution<float>(lo, hi)(random);
                    // A locked control sends whole numbers only, so a drawn 3.7 becomes 3; the
                    // fraction could not come back from the control.
                    if (s.locked) v = std::floor(v);
                    // On the parameter's scale: what the knob there sends.
                    host.floats[row.parameter] = valueSent(row, v);
                    break;
                }
                case Kind::KnobSwitch: host.bools[row.parameter] = random() & 1; break;
                case Kind::Button:
                    // A button the reflect does not show holds no state of the module.
                    if (row.reflect != kNoReflect) host.bools[row.parameter] = random() & 1;
                    break;
                case Kind::Selector:
                    // A channel of bools: one of them set.
                    if (!row.steps.empty()) {
                        // The upper bound is included, hence size - 1, which is why the empty case
                        // is ruled out first. The loop after it writes all the bools, leaving
                        // exactly one true.
                        const size_t on = std::uniform_int_distribution<size_t>(0, row.steps.size() - 1)(random);
                        for (size_t k = 0; k < row.steps.size(); ++k) host.bools[row.steps[k]] = k == on;
                        break;
                    }
                    // A channel: the value of one of its selectors.
                    if (row.flags & kChannel) {
                        // The first selector of a channel sets the value, and each later one
                        // replaces it half the time. The module thus holds the value of some
                        // selector of the channel: with three of them the chances are 1/4, 1/4 and
                        // 1/2.
                        if (!host.ints.count(row.parameter) || (random() & 1)) host.ints[row.parameter] = row.value;
                        break;
                    }
                    // Only whole numbers inside the range are drawn: 0.5 to 9.5 gives 1 to 9. A
                    // range with no whole number in it would leave the bounds crossed.
                    host.ints[row.parameter] = std::uniform_int_distribution<int32_t>(
                        static_cast<int32_t>(std::ceil(lo)), static_cast<int32_t>(std::floor(hi)))(random);
                    break;
                case Kind::Radio:
                    // No draw here: each radio writes its own value, so the last one of the set in
                    // the table stands. The loop below fires the radios in the same order, each
                    // sending its own value, and so ends on that same one; a random choice would
                    // not match in the final comparison.
                    if (row.flags & kReadsBool)
                        host.bools[row.parameter] = row.value != 0;
                    else
                        host.ints[row.parameter] = row.value;
                    break;
                default: break;
            }
        }
        // The stores are copied before anything is fired, because each set call writes into them.
        // The copies are what the module has to hold again at the end.
        const auto floats = host.floats;
        const auto ints = host.ints;
        const auto bools = host.bools;
        context.reflect();
        ASSERT_TRUE(host.calls.empty());
        for (size_t i = 0; i < face->rows.size(); ++i) {
            const Row& row = face->rows[i];
            // A button whose hook moves other controls (a learn that sets
            // the threshold) is left out.
            const bool state = row.kind == Kind::Value || row.kind == Kind::KnobSwitch || row.kind == Kind::Selector ||
                               row.kind == Kind::Radio ||
                               (row.kind == Kind::Button && !(row.flags & (kMomentary | kConstantTrue)) && !row.hook);
            // Momentary and constant-true buttons are left out because what they send does not
            // come from the module's state, and a row the reflect skips has a control that never
            // took the module's value.
            if (!state || row.reflect == kNoReflect) continue;
            SCOPED_TRACE(row.id);
            const size_t before = host.calls.size();
            context.fire(i);
            // A switch sent on change only agrees with what it shows.
            if (row.kind == Kind::KnobSwitch && (row.flags & kOnChange)) {
                EXPECT_EQ(host.calls.size(), before) << "showing the module's bool, it sends nothing";
                continue;
            }
            // Only the channel's own selector stands on its on step.
            if (row.kind == Kind::Selector && (row.flags & kChannel) && ints.at(row.parameter) != row.value) {
                EXPECT_EQ(host.calls.size(), before) << "a selector off its on step sends nothing";
                continue;
            }
            // Counted from `before`, so each row answers for its own event and a row that sends
            // twice is named by the trace.
            ASSERT_EQ(host.calls.size(), before + 1) << "one call per event";
            EXPECT_EQ(host.calls.back().automate, row.automate);
        }
        // The value passes through float arithmetic on the way to the control and back, so a small
        // difference is allowed, growing with the value: 0.00001 up to 1, and about 0.0044 at 440.
        for (const auto& [id, v] : floats) EXPECT_NEAR(host.floats[id], v, 1e-5f * std::max(1.0f, std::fabs(v))) << id;
        // Whole maps are compared here and on the next line, so a row that writes to a parameter
        // the module did not hold before fails too, not only one that brings back a wrong value.
        EXPECT_EQ(host.ints, ints);
        EXPECT_EQ(host.bools, bools);
    }
}

}  // namespace
