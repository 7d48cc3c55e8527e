// The module frame: control tables (stored raw, read sanitised, switches
// 2006/0, read-outs, aliases, channel-following fields, replay), payload
// bounds, panel registry and message sink, the shared functions, a move
// along a quantity through its inverse, and the glide.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "kit/korTestKit.h"
#include "modules/frame/korGlide.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korMessage/korGuiBridge.h"

namespace {

// The payload of the small test module. Its fields sit at bytes 0, 4, 8, 16, 20 and 24, and the
// tests below rely on those offsets when they load raw bytes.
struct probe_record {
    float level;
    int32_t flag;
    float channelValue[2];
    int32_t selected;
    int32_t count;
    // Starts at byte 24 and is written by neither a control nor the defaults, so it shows whether
    // loading defaults leaves other bytes alone.
    uint8_t reserved[8];
};
// The payload test compares exactly 32 bytes, so a change in the size of the record has to stop
// the build here.
static_assert(sizeof(probe_record) == 32);

struct probe_traits {
    static constexpr const char* kName = "probe";
    static constexpr int32_t kCategory = KOR_CATEGORY_EFFECTS;
    static constexpr bool kShown = true;
    static constexpr int32_t kChannelMode = KOR_CHANNEL_MODE_MONO;
    static constexpr const char* kPanel = "probe_gui";
    static constexpr const char* kDefaultCabinet = "Cabs/probe.ewav";
    using Record = probe_record;
    // Leaves selected, count and reserved alone; the payload test depends on that.
    static void writeDefaults(Record& r) {
        r.level = -6.0f;
        r.flag = KOR_TRUE;
        r.channelValue[0] = 1.0f;
        r.channelValue[1] = 2.0f;
    }
};

// A minimal module built on the frame, with one control for each behaviour the tests look at. The
// hooks only compute a gain or count calls, so a test can tell whether and how often the frame
// applied a control.
template <typename T, int B>
class probe : public korModuleFrame<probe<T, B>, probe_traits, T, B> {
    using Frame = korModuleFrame<probe, probe_traits, T, B>;

public:
    using Frame::Frame;
    // Id 113 also answers to 229. Id 110 has no fixed place (field -1): channelField finds it on
    // each access, and it is stored times 100 and read divided by 100. Id 180 has no hook, so
    // setting it applies nothing. Id 120 can only be read.
    static std::span<const korFrame::Control<probe>> controlTable() {
        using C = korFrame::Control<probe>;
        using K = korControlKind;
        // Static, because the returned span only points at the rows and they must outlive the
        // call.
        static constexpr C k[] = {
            {.id = 113, .kind = K::Float, .field = offsetof(probe_record, level), .apply = &probe::onLevel,
             .alias = 229},
            {.id = 19, .kind = K::Switch, .field = offsetof(probe_record, flag), .apply = &probe::onApply},
            {.id = 110, .kind = K::Float, .field = -1, .apply = &probe::onApply,
             .store = [](float v) { return v * 100.0f; }, .read = [](float s) { return s / 100.0f; },
             .locate = &probe::channelField},
            {.id = 180, .kind = K::Int, .field = offsetof(probe_record, selected)},
            {.id = 120, .kind = K::ReadFloat, .readout = &probe::meter},
        };
        return k;
    }
    // Three ids are replayed and each has a hook, so one prepare raises the counter by exactly 3.
    void onPrepare() { this->replayControls({113, 19, 110}); }

    // Works from usedFloat and not from the record, which may hold an infinity or NaN exactly as
    // it was set.
    void onLevel(int32_t) { gain = korLevelToGain(static_cast<double>(this->usedFloat(113))); ++applied; }
    void onApply(int32_t) { ++applied; }
    // Returns a byte offset into the record: 8 for channel 0 and 12 for channel 1. The index is
    // clamped first, so a selected value of 99 from a damaged payload still gives 12 and stays
    // inside the array.
    int32_t channelField(int32_t) const {
        return static_cast<int32_t>(offsetof(probe_record, channelValue)) +
               4 * korClampIndex(this->m_record.selected, 2);
    }
    float meter(int32_t) { return -3.5f; }

    double gain = 0.0;
    // Counts calls of both hooks; tests read it to prove that a refused id applied nothing.
    int applied = 0;
};

using P = probe<float, 0>;

// Two frequencies moved along their octaves: the first found by the frame's
// search, the second through the inverse (`back`); each hook keeps what it
// was handed.
struct mover_record {
    float searched, inverted;
    uint8_t reserved[8];
};
// Takes the remaining traits from korTraitsDefaults, unlike the probe, which spells out each one.
struct mover_traits : korTraitsDefaults {
    static constexpr const char* kName = "mover";
    static constexpr int32_t kCategory = KOR_CATEGORY_EFFECTS;
    static constexpr const char* kPanel = "mover_gui";
    using Record = mover_record;
    // Both fields start from the same frequency, so the two moves can be compared step by step.
    static void writeDefaults(Record& r) { r.searched = r.inverted = 100.0f; }
};
// Two controls that differ only in how the frame gets from octaves back to a frequency: the row
// for id 2 supplies the inverse function, the row for id 1 does not.
template <typename T, int B>
class mover : public korModuleFrame<mover<T, B>, mover_traits, T, B> {
public:
    using korModuleFrame<mover<T, B>, mover_traits, T, B>::korModuleFrame;
    static std::span<const korFrame::Control<mover>> controlTable() {
        using C = korFrame::Control<mover>;
        static constexpr C k[] = {
            {.id = 1, .kind = korControlKind::Float, .field = offsetof(mover_record, searched), .apply = &mover::onMove,
             .along = &korFrequencyOctaves},
            {.id = 2, .kind = korControlKind::Float, .field = offsetof(mover_record, inverted), .apply = &mover::onMove,
             .along = &korFrequencyOctaves, .back = &korOctavesFrequency},
        };
        return k;
    }
    // The comparison serves as the index: id 1 goes to list 0 and id 2 to list 1.
    void onMove(int32_t id) { handed[id == 2].push_back(this->usedFloat(id)); }
    // Does no audio work; the moves advance through processBlock, which the test calls.
    void process(korcChannelBuffers*, int32_t, int32_t) override {}
    std::vector<float> handed[2];
};

}  // namespace

// A move along a quantity hands its hook the same values through the
// inverse as through the search, and lands on the stored value itself.
TEST(ModuleFrame, AMoveThroughTheInverseHandsWhatTheSearchFinds) {
    korTestEngine engine;
    mover<float, 0> m(&engine);
    m.prepare();
    korTestBuffers<float> buf(64);
    m.processBlock(buf.get(), 64, 1);
    // Drops whatever prepare and the first block handed over, so the lists hold only the steps of
    // the move started next.
    for (auto& h : m.handed) h.clear();
    for (int32_t id : {1, 2}) m.setParameterFloat(id, 7919.0f);
    // 40 blocks of 64 samples, 2560 in all, enough for the move to finish: the last value is
    // checked against the target below.
    for (int k = 0; k < 40; ++k) m.processBlock(buf.get(), 64, 1);
    // More than 100 calls in 40 blocks means the hook is stepped several times within a block. It
    // also keeps the halfway index below valid.
    ASSERT_GT(m.handed[0].size(), 100u);
    ASSERT_EQ(m.handed[1].size(), m.handed[0].size());
    // The tolerance is relative, as the values span 100 to 7919: it allows 0.002 at the bottom and
    // about 0.16 at the top.
    for (size_t i = 0; i < m.handed[0].size(); ++i)
        EXPECT_NEAR(m.handed[1][i], m.handed[0][i], 2e-5f * m.handed[0][i]) << "step " << i;
    EXPECT_EQ(m.handed[1].back(), 7919.0f);
    // Halfway through the move the frequency stands halfway in octaves.
    const float half = m.handed[1][m.handed[1].size() / 2 - 1];
    // Halfway in octaves is the geometric mean, about 890 Hz; a straight line in Hz would stand
    // near 4010 instead. The allowance is a twentieth of an octave.
    EXPECT_NEAR(std::log2(half), 0.5 * (std::log2(100.0) + std::log2(7919.0)), 0.05);
}

// The glide: a straight line to its target over the samples asked for, on
// each channel from where it stands, landing on the target exactly; a jump
// when asked for fewer than 2 samples, for a value that is not finite, or
// at rest.
TEST(ModuleFrame, TheGlideGoesInAStraightLineAndLands) {
    korGlide<double> g;
    // Puts both channels at 1 and at rest, the starting point for the numbers below.
    g.snap(1.0);
    EXPECT_FALSE(g.gliding(0));
    // From 1 to 3 in 4 samples is a step of 0.5, so two calls bring channel 0 to 2 while channel 1
    // has not moved from 1.
    g.glideTo(3.0, 4);
    EXPECT_TRUE(g.gliding(0) && g.gliding(1));
    EXPECT_DOUBLE_EQ(g.next(0), 1.5);
    EXPECT_DOUBLE_EQ(g.next(0), 2.0);
    // Redirected halfway: from where channel 0 stands, channel 1 from its own place.
    g.glideTo(0.0, 2);
    // Channel 0 now goes from 2 to 0 in two steps of 1, and further down channel 1 goes from 1 to
    // 0 in two steps of 0.5. One target and one length give each channel its own step.
    EXPECT_DOUBLE_EQ(g.next(0), 1.0);
    // Compared exactly, unlike the steps on the way: the last step has to give the target itself
    // with no rounding left over.
    EXPECT_EQ(g.next(0), 0.0);
    EXPECT_FALSE(g.gliding(0));
    EXPECT_EQ(g.next(0), 0.0);
    EXPECT_DOUBLE_EQ(g.next(1), 0.5);
    EXPECT_EQ(g.next(1), 0.0);
    // Held over a piece: the same steps, written back.
    g.glideTo(1.0, 3);
    // Works on a copy of channel 0's state. Only store() puts the progress back, so the glide
    // itself can be checked again after that call.
    typename korGlide<double>::Held h(g, 0);
    EXPECT_DOUBLE_EQ(h.next(), 1.0 / 3.0);
    h.store();
    EXPECT_DOUBLE_EQ(g.value(0), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(g.next(0), 2.0 / 3.0);
    EXPECT_EQ(g.next(0), 1.0);
    // One sample is too short for a line, so the value is at 5 at once without a call to next,
    // even though channel 1 was still on its way.
    g.glideTo(5.0, 1);
    EXPECT_EQ(g.value(0), 5.0);
    g.glideTo(std::numeric_limits<double>::infinity(), 8);
    EXPECT_FALSE(g.gliding(0));
    // With false as the second argument the 8 samples are ignored and channel 1 also stands at the
    // new value at once.
    g.set(2.0, false, 8);
    EXPECT_EQ(g.value(1), 2.0);
    EXPECT_EQ(g.target(), 2.0);
}

// Takes the control table row by row through the public entry points, checking the raw record next
// to what reading gives back. The steps build on each other; the channel part needs the selection
// made just before it.
TEST(ModuleFrame, ControlsStoreRawReadSanitisedAndRefuseOthers) {
    korTestEngine engine;
    P m(&engine);
    EXPECT_EQ(m.getChannelMode(), KOR_CHANNEL_MODE_MONO);
    EXPECT_STREQ(m.getName(), "probe");
    EXPECT_EQ(m.getDefaultCabinet(), "Cabs/probe.ewav");
    EXPECT_TRUE(m.acceptsDefaultCabinet());

    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(m.setParameterFloat(113, inf));
    EXPECT_EQ(m.record().level, inf) << "stored as set";
    float f = 0;
    EXPECT_TRUE(m.getParameterFloat(113, &f));
    EXPECT_EQ(f, 0.5f) << "read sanitised";
    // The hook got 0.5 and not the infinity, so the gain is about 1.06 and stays finite.
    EXPECT_NEAR(m.gain, std::exp(0.5 / 8.656), 1e-12) << "used sanitised";
    EXPECT_TRUE(m.setParameterFloat(229, 6.0f)) << "alias";
    EXPECT_EQ(m.record().level, 6.0f);

    // Switches: 2006 or 0 from the bool; the float path passes false.
    EXPECT_TRUE(m.setParameterBool(19, false));
    EXPECT_EQ(m.record().flag, 0);
    EXPECT_TRUE(m.setParameterBool(19, true));
    EXPECT_EQ(m.record().flag, KOR_TRUE);
    // The call succeeds but stores 0, even for 1.0: a switch is turned on only through the bool
    // entry.
    EXPECT_TRUE(m.setParameterFloat(19, 1.0f));
    EXPECT_EQ(m.record().flag, 0);
    // Writes the record directly, as a loaded payload could, to get a nonzero value that no setter
    // would store.
    m.record().flag = 1;
    bool b = true;
    EXPECT_TRUE(m.getParameterBool(19, &b));
    EXPECT_FALSE(b) << "only 2006 is true";

    // A field that follows the selected channel, with store/read transforms.
    EXPECT_TRUE(m.setParameterInt(180, 1));
    EXPECT_TRUE(m.setParameterFloat(110, 0.25f));
    EXPECT_EQ(m.record().channelValue[1], 25.0f);
    EXPECT_EQ(m.record().channelValue[0], 1.0f);
    m.record().selected = 99;  // damaged: held to the last channel
    // The index 99 is held to 1, so the read finds the 25 stored above and returns 25 / 100.
    EXPECT_TRUE(m.getParameterFloat(110, &f));
    EXPECT_EQ(f, 0.25f);

    // A read-out writes its value but answers false; a set is refused.
    f = 0;
    EXPECT_FALSE(m.getParameterFloat(120, &f));
    EXPECT_EQ(f, -3.5f);
    EXPECT_FALSE(m.setParameterFloat(120, 1.0f));

    // Unknown ids: false, out values untouched, nothing applied.
    const int before = m.applied;
    f = 42.0f;
    int32_t i = 7;
    // Set to true so that a refused read which wrote false would be noticed.
    b = true;
    EXPECT_FALSE(m.setParameterFloat(111, 1.0f));
    EXPECT_FALSE(m.getParameterFloat(111, &f));
    EXPECT_FALSE(m.getParameterInt(111, &i));
    EXPECT_FALSE(m.getParameterBool(111, &b));
    EXPECT_EQ(f, 42.0f);
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(b);
    EXPECT_EQ(m.applied, before);
}

TEST(ModuleFrame, PrepareReplaysStoredValuesAndPayloadStaysInItsRecord) {
    korTestEngine engine;
    P m(&engine);
    // Put straight into the record, past the setters, so that only the replay in prepare can clean
    // it up.
    m.record().level = std::numeric_limits<float>::quiet_NaN();
    m.prepare();
    EXPECT_EQ(m.record().level, 0.5f) << "replay stores the sanitised value back";
    EXPECT_NEAR(m.gain, std::exp(0.5 / 8.656), 1e-12);
    EXPECT_EQ(m.applied, 3);

    uint8_t big[64];
    // Gives every byte a different nonzero value, so a shifted or partial copy would show in the
    // comparison.
    for (int k = 0; k < 64; ++k) big[k] = static_cast<uint8_t>(k + 1);
    // 64 bytes are offered to a 32-byte record: the first 32 are taken, the surplus is ignored and
    // the call still reports 1.
    EXPECT_EQ(m.OnSetPreset(big, 64), 1);
    auto p = m.OnGetPreset();
    EXPECT_EQ(std::memcmp(p.get(), big, 32), 0);
    // An empty payload loads the defaults over the record as it stands. Byte 24 keeps the 25 from
    // the load before, because writeDefaults does not touch it.
    EXPECT_EQ(m.OnSetPreset(nullptr, 0), 1);
    EXPECT_EQ(m.record().level, -6.0f);
    EXPECT_EQ(m.record().reserved[0], big[24]) << "defaults write only their fields";
    uint8_t small[3] = {0, 0, 0};
    // Three bytes reach only part of the level field at offset 0; the flag at offset 4 lies beyond
    // them and keeps its default.
    m.OnSetPreset(small, 3);
    EXPECT_EQ(m.record().flag, KOR_TRUE) << "a short payload covers only its bytes";
}

namespace {
int g_panelCalls = 0;
// Hands the module pointer back dressed up as a panel, so the test can see which module the frame
// passed in without building a window.
Ux_korModulePanel* fakePanel(wxWindow*, Ux_miscCoreAccess* module, Ux_miscNativeAccess*, const korPoint&) {
    ++g_panelCalls;
    return reinterpret_cast<Ux_korModulePanel*>(module);  // never used as a panel
}
struct Sink : Ux_korModuleMessageSink {
    void postModuleMessage(const std::string& module, const std::string& text) override { last = module + ": " + text; }
    std::string last;
};
int64_t fixedClock() { return 1234; }
}  // namespace

TEST(ModuleFrame, PanelRegistryMessageSinkAndClock) {
    korTestEngine engine;
    P m(&engine);
    // Nothing is registered under the module's panel name yet, so this must run before the
    // registration below.
    EXPECT_EQ(m.createGUI(nullptr, korPoint{}), nullptr) << "no editor layer, no panel";
    korRegisterModulePanel("probe_gui", &fakePanel);
    // The cast to the base comes first because fakePanel received a base pointer, and that address
    // can differ from the address of the derived object.
    EXPECT_EQ(m.createGUI(nullptr, korPoint{}), reinterpret_cast<Ux_korModulePanel*>(static_cast<Ux_miscCoreAccess*>(&m)));
    EXPECT_EQ(g_panelCalls, 1);
    // Registering null removes the entry, so the process-wide registry does not keep the fake for
    // later tests.
    korRegisterModulePanel("probe_gui", nullptr);
    EXPECT_EQ(korFindModulePanel("probe_gui"), nullptr);

    Sink sink;
    korSetModuleMessageSink(&sink);
    korPostModuleMessage("probe", "missing file");
    EXPECT_EQ(sink.last, "probe: missing file");
    // The sink is a local object, so it is taken out again before it goes out of scope; null
    // brings back the default sink used next.
    korSetModuleMessageSink(nullptr);
    // The default sink posts; nothing is shown from here.
    korHeadlessGui gui;
    korGuiInstallBridge(&gui);
    korPostModuleMessage("probe", "posted");
    EXPECT_TRUE(gui.boxes().empty()) << "never shown from the caller";
    EXPECT_EQ(gui.pendingTasks(), 1u);
    // The box appears only once the queued task runs, so the calling thread never opens it itself.
    gui.runPosted();
    ASSERT_EQ(gui.boxes().size(), 1u);
    EXPECT_EQ(gui.boxes()[0].text, "posted");
    korGuiInstallBridge(nullptr);

    korSetModuleClock(&fixedClock);
    EXPECT_EQ(korModuleNowMs(), 1234);
    // Null restores the default clock; the next line shows that the fixed time no longer comes
    // back.
    korSetModuleClock(nullptr);
    EXPECT_NE(korModuleNowMs(), 1234);
}

TEST(ModuleFrame, SharedFunctions) {
    // The silence level is a special case that gives exactly 0, which the exponential alone would
    // never reach.
    EXPECT_EQ(korLevelToGain(static_cast<double>(KOR_DB_SILENCE)), 0.0);
    // This is exp(6 / 8.656), so 6 dB comes out a trace above 2.
    EXPECT_NEAR(korLevelToGain(6.0), 2.000027, 1e-6);
    EXPECT_TRUE(std::isfinite(korLevelToGain(1e30f)));
    EXPECT_EQ(korLevelToGain(std::numeric_limits<double>::quiet_NaN()), 1.0);
    EXPECT_EQ(korGainToLevel(0.0), static_cast<double>(KOR_DB_SILENCE));

    // 7 ms at 44100 Hz is 308.7 samples, and the fraction is cut off towards zero. The negative
    // case therefore gives -308 where rounding down would give -309.
    EXPECT_EQ(korMsToSamples(44100.0, 7.0, 44100), 308);
    EXPECT_EQ(korMsToSamples(44100.0, -7.0, 44100), -308);
    EXPECT_EQ(korMsToSamples(44100.0, std::nan(""), 44100), 0);
    // The last argument limits the result in both directions, so a huge time ends at plus or minus
    // 44100 instead of overflowing the integer.
    EXPECT_EQ(korMsToSamples(44100.0, 1e30, 44100), 44100);
    EXPECT_EQ(korMsToSamples(44100.0, -1e30, 44100), -44100);

    EXPECT_EQ(korClampIndex(-3, 5), 0);
    EXPECT_EQ(korClampIndex(9, 5), 4);
    // With a count of 0 there is no valid index; the result is still 0, so the caller has to check
    // for an empty table itself.
    EXPECT_EQ(korClampIndex(2, 0), 0);
    EXPECT_EQ(korClampIndex(std::numeric_limits<float>::quiet_NaN(), 5), 0);
    EXPECT_EQ(korClampIndex(1e30f, 5), 4);

    // Two flags are on at once and the first one wins; the 5 does not count as on, since only
    // KOR_TRUE does.
    int32_t flags[3] = {KOR_TRUE, KOR_TRUE, 5};
    EXPECT_EQ(korSelectedChannel(flags, 3), 0);
    korSelectChannel(flags, 3, 2);
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(flags[2], KOR_TRUE);
    korSelectChannel(flags, 3, korChannelNone);
    EXPECT_EQ(korSelectedChannel(flags, 3), korChannelNone);

    // The curve is (100^x - 1) / 99; at x = 0.5 the power is 10, which gives 9/99. Positions above
    // 1 are held to 1.
    EXPECT_FLOAT_EQ(korPotLog(0.5f, 100.0f), 9.0f / 99.0f);
    EXPECT_EQ(korPotLog(2.0f, 100.0f), 1.0f);
    EXPECT_EQ(korPotLinear(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(korFlush(1e-39f), 0.0f);
    // The limit lies a little above the subnormal range: 2^-1022, the smallest normal double, is
    // already flushed, while 2^-1020 is kept.
    EXPECT_EQ(korFlush(std::ldexp(1.0, -1022)), 0.0);
    EXPECT_NE(korFlush(std::ldexp(1.0, -1020)), 0.0);

    korcDelayline<float, 0> empty;
    korPositionDelay(empty, 10);  // no buffer: nothing happens
    EXPECT_EQ(empty.tick(0.5f), 0.5f);

    korCoefficientRows<double, 5, 4> rows;
    ASSERT_TRUE(rows.resize(1000));
    rows.row(999, 3)[4] = 1.5;
    // After resize(1000) the last row is 999, so asking for 5000 reads the value just written
    // there.
    EXPECT_EQ(rows.row(5000, 3)[4], 1.5) << "a row index is held to the table";

    const std::string d = "Cabs/default.ewav";
    // Covers how a stored name is judged: backslashes become slashes, and a name with a ".."
    // component, an absolute path or an empty string gives the default. "..b.ewav" passes because
    // only a whole ".." component counts. The full flag lets an absolute path through.
    const struct {
        const char* stored;
        bool full;
        const char* expected;
    } names[] = {
        {"Amps\\M18.ewav", false, "Amps/M18.ewav"},
        {"../../etc/passwd", false, "Cabs/default.ewav"},
        {"a/../b.ewav", false, "Cabs/default.ewav"},
        {"a/..b.ewav", false, "a/..b.ewav"},
        {"/home/p/x.ewav", false, "Cabs/default.ewav"},
        {"/home/p/x.ewav", true, "/home/p/x.ewav"},
        {"C:\\x.ewav", false, "Cabs/default.ewav"},
        {"", false, "Cabs/default.ewav"},
    };
    for (const auto& n : names) EXPECT_EQ(korImpulseNameFromPayload(n.stored, 256, d, n.full), n.expected) << n.stored;
    // A name longer than the limit is cut to 255 characters rather than replaced by the default.
    std::string longName(400, 'x');
    EXPECT_EQ(korImpulseNameFromPayload(longName.c_str(), 400, d, false).size(), 255u);
    // Without a terminator the given size of 4 is what ends the read.
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(korImpulseNameFromPayload(unterminated, 4, d, false), "abcd");
}
