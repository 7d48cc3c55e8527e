// Chain editing (insert, replace, move, delete, the splitter group, the MIDI
// map following its modules) and the chain runner's routing of chains A and
// B, in both precisions. The splitter family here are stand-ins under their
// catalogue names: the merge mixes 0.25 A + 0.75 B.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "kit/korAllocCounter.h"
#include "kit/korCapture.h"
#include "korProcessTestModules.h"
#include "primitives/korAudioPlugin/engine/korModuleCatalogueLayout.h"

// The last argument is the splitter kind, 1 for a, 2 for b, 3 for the merge and 0 for ordinary
// modules; the insert test reads the 3 back through getModuleSplitterKind. The uneven merge
// weights make swapped chains visible: with 0.4 on A and 0.6 on B the result is 0.55, while a swap
// would give 0.45.
KOR_PROCESS_TEST_REGISTER(utl_splitter_a, KOR_CHANNEL_MODE_STEREO, korTestEffect::Gain, 1.0, 1);
KOR_PROCESS_TEST_REGISTER(utl_splitter_b, KOR_CHANNEL_MODE_STEREO, korTestEffect::Gain, 1.0, 2);
KOR_PROCESS_TEST_REGISTER(utl_splitter_merge, KOR_CHANNEL_MODE_STEREO, korTestEffect::Gain, 1.0, 3);
// This offset acts on the left channel alone, as the expected values of the routing test show, so
// a mix-up of left and right shows up as well.
KOR_PROCESS_TEST_REGISTER(fx_01, KOR_CHANNEL_MODE_STEREO, korTestEffect::Offset, 0.1, 0);
KOR_PROCESS_TEST_REGISTER(fx_02, KOR_CHANNEL_MODE_STEREO, korTestEffect::Gain, 2.0, 0);
// The one mono module here. In a stereo chain its input is folded to (L + R) / 2 and the result
// goes to both sides.
KOR_PROCESS_TEST_REGISTER(fx_gr8, KOR_CHANNEL_MODE_MONO, korTestEffect::Gain, 1.0, 0);
KOR_PROCESS_TEST_REGISTER(eq8, KOR_CHANNEL_MODE_STEREO, korTestEffect::Gain, 1.0, 0);

namespace {

// The editing calls take a catalogue slot index, so the tests translate names here and stay
// independent of the table's order.
int32_t slot(const char* name) { return korModuleCatalogueSlotIndex(name); }

}  // namespace

// Runs each test once per precision. The folder and the log capture are declared before the
// engine, so they exist when it is constructed and outlive its destruction; keep that order.
template <typename E>
class Chain : public ::testing::Test {
protected:
    // The counters live outside the engine, so they are reset before the exact prepare and
    // unprepare counts are compared. The module lists are loaded before a test inserts by slot.
    void SetUp() override {
        korProcessStats().reset();
        engine.LoadModuleCoreCategories();
        engine.LoadModuleCoreList();
        engine.OnCreateGUI(nullptr);
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (Ux_miscCoreAccess* m : engine.getModules()) out.push_back(m->getName());
        return out;
    }
    // Builds the chain from catalogue names.
    void build(std::initializer_list<const char*> list) {
        // The assertion returns from build alone, not from the calling test, so a test that
        // depends on the chain checks its names or count afterwards. One merge in the list adds
        // three modules: fx_01, merge, eq8 gives a chain of five.
        for (const char* n : list) ASSERT_TRUE(engine.insertModuleLast(slot(n))) << n;
    }
    // There is no range check, and an edit shifts positions, so the same index can mean another
    // module after an insert, move or delete.
    Ux_miscCoreAccess* at(int32_t i) { return engine.getModules()[static_cast<size_t>(i)]; }
    // Gives the entry (module, 141) a MIDI assignment that marks it.
    void assign(int32_t module, int32_t status) { engine.makeParameterMappable(module, 141, status, 7); }
    // The two negative results differ: -1 is an entry that exists without an assignment, -100
    // means there is no entry for control 141. An entry lost in an edit is therefore not mistaken
    // for an unbound one.
    int32_t statusOf(int32_t module) {
        for (const auto& e : engine.map())
            if (e.moduleIndex == module && e.controlId == 141) return e.midiStatus;
        return -100;
    }
    int32_t entriesOf(int32_t module) {
        return static_cast<int32_t>(std::count_if(engine.map().begin(), engine.map().end(),
                                                  [module](const korParamMapEntry& e) { return e.moduleIndex == module; }));
    }
    // The input is constant, so a test can judge the last output sample once fades and smoothing
    // are over. The right side is filled in mono runs too.
    korHostSignal run(size_t n, float l, float r, bool stereo = true) {
        korHostSignal in(n);
        std::fill(in.left.begin(), in.left.end(), l);
        std::fill(in.right.begin(), in.right.end(), r);
        return korRunBlocks(engine, in, 256, stereo);
    }
    // Selects the settling time for the precision under test from kSettleFrames.
    static constexpr int kB = E::precision_flag;

    korTempDataFolder folder;
    korLogCapture log;
    E engine;
};

using Engines = ::testing::Types<korProcessEngine<float, 0>, korProcessEngine<double, 1>>;
TYPED_TEST_SUITE(Chain, Engines);

// Inserting after position 1 puts the group at 2, 3 and 4, so the entries of old modules 2 and 3
// must follow them to 5 and 6. The distinct status per module tells which entry went where.
TYPED_TEST(Chain, InsertingTheMergeBringsTheSplittersAndShiftsTheMap) {
    auto& e = this->engine;
    this->build({"fx_01", "fx_02", "fx_gr8", "eq8"});
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(this->entriesOf(k), 3) << k;  // 114, 141 and the output adjust 275
        this->assign(k, 0xB0 + k);
    }
    EXPECT_TRUE(e.insertModuleAfter(this->at(1), slot("utl_splitter_merge")));
    EXPECT_EQ(this->names(), (std::vector<std::string>{"fx_01", "fx_02", "utl_splitter_a", "utl_splitter_b",
                                                        "utl_splitter_merge", "fx_gr8", "eq8"}));
    EXPECT_EQ(this->log.count(KOR_LOG_STATUS, "User inserts Splitter merge module. Inserting chain A & B as well"), 1);
    EXPECT_EQ(this->statusOf(0), 0xB0);
    EXPECT_EQ(this->statusOf(1), 0xB1);
    EXPECT_EQ(this->statusOf(5), 0xB2);
    EXPECT_EQ(this->statusOf(6), 0xB3);
    for (int32_t k = 2; k <= 4; ++k) {
        EXPECT_EQ(this->statusOf(k), -1) << k;  // offered, not assigned
        EXPECT_TRUE(this->at(k)->isPrepared()) << k;
        EXPECT_NE(e.getModuleSerial(this->at(k)), KOR_NO_MODULE_SERIAL);
    }
    // Four modules from build plus three from the group: the neighbours are not prepared again
    // when the chain grows.
    EXPECT_EQ(korProcessStats().prepares.load(), 7);
    EXPECT_EQ(e.getModuleSplitterKind(4), 3);
    // The counter must be back at zero after an edit; the refused edits further down are held to
    // the same.
    EXPECT_EQ(e.getSkipCounter(), 0);
}

// Deleting one member takes the other two along, while modules inside chains A and B stay in the
// main chain in their old order.
TYPED_TEST(Chain, RemovingAnySplitterRemovesTheGroupAndKeepsWhatWasBetween) {
    auto& e = this->engine;
    this->build({"fx_01", "utl_splitter_merge", "eq8"});
    ASSERT_EQ(e.getModuleCount(), 5);
    // Chain A and chain B each get a module.
    EXPECT_TRUE(e.insertModuleAfter(this->at(1), slot("fx_02")));
    // The insertion before this moved splitter b from 2 to 3, so at(3) is b and the new module
    // lands between b and the merge, on chain B.
    EXPECT_TRUE(e.insertModuleAfter(this->at(3), slot("fx_gr8")));
    EXPECT_EQ(this->names(), (std::vector<std::string>{"fx_01", "utl_splitter_a", "fx_02", "utl_splitter_b", "fx_gr8",
                                                        "utl_splitter_merge", "eq8"}));
    // Both marked modules sit behind removed members. Module 4 has a and b before it and becomes
    // 2; module 6 has all three before it and becomes 3.
    this->assign(6, 0xB6);
    this->assign(4, 0xB4);
    // The serial is read while the module is still in the chain, so the check after the deletion
    // does not need the module pointer.
    const uint32_t serialB = e.getModuleSerial(this->at(3));
    EXPECT_TRUE(e.deleteModule(this->at(3)));
    EXPECT_EQ(this->names(), (std::vector<std::string>{"fx_01", "fx_02", "fx_gr8", "eq8"}));
    EXPECT_EQ(e.findModuleBySerial(serialB), nullptr);
    EXPECT_EQ(this->statusOf(2), 0xB4);
    EXPECT_EQ(this->statusOf(3), 0xB6);
    for (const auto& entry : e.map()) EXPECT_LT(entry.moduleIndex, 4);
    // Exactly the three splitter modules are unprepared; those that were between them keep their
    // prepared state.
    EXPECT_EQ(korProcessStats().unprepares.load(), 3);

    // Replacing the merge (nothing between) puts the new module where the group began.
    this->build({"utl_splitter_merge"});
    ASSERT_EQ(this->names().back(), "utl_splitter_merge");
    // The group occupies 4, 5 and 6. Replacing the merge at 6 removes all three, and the new
    // module stands at 4, not at 6.
    EXPECT_TRUE(e.replaceModule(this->at(6), slot("fx_01")));
    EXPECT_EQ(this->names(), (std::vector<std::string>{"fx_01", "fx_02", "fx_gr8", "eq8", "fx_01"}));
    EXPECT_EQ(e.getSkipCounter(), 0);
}

TYPED_TEST(Chain, MovingCarriesTheMapAlong) {
    auto& e = this->engine;
    this->build({"fx_01", "fx_02", "fx_gr8", "eq8", "fx_01"});
    // Pointers are compared instead of names because fx_01 occurs twice, so a list of names could
    // not tell the two apart.
    std::vector<Ux_miscCoreAccess*> before(e.getModules().begin(), e.getModules().end());
    for (int32_t k = 0; k < 5; ++k) this->assign(k, 0xB0 + k);
    const int32_t prepares = korProcessStats().prepares.load();
    // The second argument is the position the module has afterwards: 1 to 3 makes the modules at 2
    // and 3 step down by one. Moving 3 to 1 is the exact inverse.
    EXPECT_TRUE(e.moveModule(1, 3));
    const std::vector<Ux_miscCoreAccess*> expected = {before[0], before[2], before[3], before[1], before[4]};
    EXPECT_EQ(std::vector<Ux_miscCoreAccess*>(e.getModules().begin(), e.getModules().end()), expected);
    const int32_t status[] = {0xB0, 0xB2, 0xB3, 0xB1, 0xB4};
    for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(this->statusOf(k), status[k]) << k;
    EXPECT_TRUE(e.moveModule(3, 1));
    for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(this->statusOf(k), 0xB0 + k) << k;
    EXPECT_EQ(korProcessStats().prepares.load(), prepares);  // nothing prepared or faded

    // Moving a module onto itself succeeds. The positions 0 to 4 are valid here, so 5, the module
    // count, is refused as a target.
    EXPECT_TRUE(e.moveModule(2, 2));
    EXPECT_FALSE(e.moveModule(-1, 2));
    EXPECT_FALSE(e.moveModule(2, -1));
    EXPECT_FALSE(e.moveModule(2, 5));
    EXPECT_FALSE(e.moveModule(99, 0));
    // The chain header's entries never move.
    e.map().push_back({-1, 28, 0xB9, 1});
    // This move renumbers the entries of all five modules, but an entry with index -1 belongs to
    // the chain header and must not be shifted with them.
    EXPECT_TRUE(e.moveModule(0, 4));
    EXPECT_EQ(e.map().back().moduleIndex, -1);
}

TYPED_TEST(Chain, EditsThatCannotApplyChangeNothing) {
    auto& e = this->engine;
    this->build({"fx_01", "fx_02"});
    const auto mapBefore = e.map().size();
    // A second engine supplies a valid module pointer that is not in this chain, which must be
    // refused just like null.
    TypeParam other;
    Ux_miscCoreAccess* stranger = other.add("fx_01", KOR_CHANNEL_MODE_STEREO, korTestEffect::Gain, 1.0);
    EXPECT_FALSE(e.insertModuleAfter(stranger, slot("eq8")));
    EXPECT_FALSE(e.insertModuleBefore(stranger, slot("eq8")));
    EXPECT_FALSE(e.insertModuleAfter(nullptr, slot("eq8")));
    EXPECT_FALSE(e.replaceModule(stranger, slot("eq8")));
    EXPECT_FALSE(e.deleteModule(stranger));
    EXPECT_FALSE(e.deleteModule(nullptr));
    // A bad slot must be detected before the chain is touched: a replace that removed the old
    // module first would lose fx_01, which the name check below would show.
    for (int32_t bad : {-1, 87, 1000, 1 /* withdrawn */}) {
        EXPECT_FALSE(e.insertModuleLast(bad)) << bad;
        EXPECT_FALSE(e.insertModuleBefore(this->at(0), bad)) << bad;
        EXPECT_FALSE(e.replaceModule(this->at(0), bad)) << bad;
    }
    EXPECT_EQ(this->names(), (std::vector<std::string>{"fx_01", "fx_02"}));
    EXPECT_EQ(e.map().size(), mapBefore);
    // A valid edit still works after the run of refusals.
    EXPECT_TRUE(e.insertModuleBefore(this->at(0), slot("eq8")));
    EXPECT_EQ(this->names().front(), "eq8");
    EXPECT_EQ(e.getSkipCounter(), 0);
}

TYPED_TEST(Chain, VerifyingTheMapWarnsKeepsAndOffers) {
    auto& e = this->engine;
    this->build({"fx_01", "fx_02"});
    // An old program's entries: a parameter the module lacks, a module that is not there.
    e.map().push_back({0, 19, 0x90, 60});
    e.map().push_back({7, 141, 0x90, 61});
    // The cast relies on the engine's modules being test modules of the same sample type and
    // precision flag.
    auto* second = static_cast<korTestModule<typename TypeParam::sample_type, TypeParam::precision_flag>*>(this->at(1));
    second->m_bSwitchMappable = true;  // a newly mappable parameter
    // Entries that no longer fit are reported but stay in the map with their assignment, and
    // missing mappable parameters are added unbound with status -1.
    e.verifyParamMap();
    EXPECT_EQ(this->log.count(KOR_LOG_WARNING, "Mapping 19 in module 0 is no longer mappable. Old preset?"), 1);
    EXPECT_EQ(this->log.count(KOR_LOG_WARNING, "Mapping 141 in module 7 is no longer mappable. Old preset?"), 1);
    const auto& map = e.map();
    EXPECT_TRUE(std::any_of(map.begin(), map.end(), [](const korParamMapEntry& x) {
        return x.moduleIndex == 0 && x.controlId == 19 && x.midiStatus == 0x90;
    }));
    EXPECT_TRUE(std::any_of(map.begin(), map.end(), [](const korParamMapEntry& x) {
        return x.moduleIndex == 1 && x.controlId == 19 && x.midiStatus == -1;
    }));
    // Clearing a module's entries also closes the gap in the numbering: entries with a higher
    // index go down by one.
    e.clearParamMap(0);
    for (const auto& x : e.map()) EXPECT_NE(x.moduleIndex, 7);  // 7 became 6
    // With -1 the whole map is emptied, not just the chain header's entries.
    e.clearParamMap(-1);
    EXPECT_TRUE(e.map().empty());
}

// Chain B must start from the signal the splitters found, not from the output of chain A. If it
// started from A, the left side of B would be 2 * 0.4 = 0.8 instead of 0.6.
TYPED_TEST(Chain, ChainsAAndBStartFromTheSameSignalAndMerge) {
    auto& e = this->engine;
    // a, offset on A, b, gain 2 on B, merge: L = 0.25 (x + 0.1) + 0.75 (2x), R = 0.25 x + 0.75 (2x)
    this->build({"utl_splitter_merge"});
    ASSERT_TRUE(e.insertModuleAfter(this->at(0), slot("fx_01")));
    ASSERT_TRUE(e.insertModuleAfter(this->at(2), slot("fx_02")));
    ASSERT_EQ(this->names(), (std::vector<std::string>{"utl_splitter_a", "fx_01", "utl_splitter_b", "fx_02",
                                                        "utl_splitter_merge"}));
    // Left is 0.1 + 0.45 = 0.55 and right is 0.05 + 0.3 = 0.35.
    const korHostSignal out = this->run(kSettleFrames<TestFixture::kB> + 2000, 0.3f, 0.2f);
    EXPECT_NEAR(out.left.back(), 0.25 * 0.4 + 0.75 * 0.6, 1e-5);
    EXPECT_NEAR(out.right.back(), 0.25 * 0.2 + 0.75 * 0.4, 1e-5);

    // A mono engine merges one channel.
    auto* merge = static_cast<korTestModule<typename TypeParam::sample_type, TypeParam::precision_flag>*>(this->at(4));
    const korHostSignal mono = this->run(kSettleFrames<TestFixture::kB>, 0.3f, 0.0f, false);
    EXPECT_EQ(merge->iMergeChannels, 1);
    EXPECT_NEAR(mono.left.back(), 0.25 * 0.4 + 0.75 * 0.6, 1e-5);

    // An inactive merge routes nothing: the output is the main path as the
    // splitters found it.
    merge->setEnabled(false);
    const korHostSignal open = this->run(kSettleFrames<TestFixture::kB>, 0.3f, 0.2f);
    EXPECT_NEAR(open.left.back(), 0.3, 1e-5);
    EXPECT_NEAR(open.right.back(), 0.2, 1e-5);
}

TYPED_TEST(Chain, RoutingAllocatesNothingOnceTheBlockLengthIsKnown) {
    if (!korAllocationCountingWorks()) GTEST_SKIP() << "allocation counting unavailable";
    auto& e = this->engine;
    this->build({"fx_gr8", "utl_splitter_merge", "eq8"});
    ASSERT_TRUE(e.insertModuleAfter(this->at(1), slot("fx_01")));
    ASSERT_TRUE(e.insertModuleAfter(this->at(3), slot("fx_02")));
    // The block length and the preparation come before the counter, as do the sample vectors, so
    // that their allocations are not counted.
    e.setMaxBlockSize(1024);
    ASSERT_TRUE(e.prepareProcessing());
    std::vector<float> l(1024, 0.3f), r(1024, 0.1f);
    float* b[2] = {l.data(), r.data()};
    korAllocationCounter counter;
    // The lengths go down and up again within the announced 1024, so shrinking to 17 and growing
    // back must reuse the same memory. Input and output are the same buffers.
    for (int32_t frames : {1024, 17, 1024, 256}) e.processNonInterleaved(b, b, frames);
    // A null right channel makes this a mono call, which must not allocate either after stereo
    // blocks.
    float* mono[2] = {l.data(), nullptr};
    e.processNonInterleaved(mono, mono, 512);
    EXPECT_EQ(counter.count(), 0);
}

TYPED_TEST(Chain, AMergeWithoutSplitterMixesWhatTheChainBuffersHold) {
    auto& e = this->engine;
    this->build({"fx_02", "utl_splitter_merge"});
    // Take the splitters out of the way without removing the group, before
    // they ever ran (switched while unprepared: at once, without the
    // switch's move).
    auto* a = this->at(1);
    // The chain is fx_02, a, b, merge. Both pointers are kept because the later insertion at the
    // front shifts the positions.
    auto* b = this->at(2);
    for (auto* m : {a, b}) {
        m->unprepare();
        m->setEnabled(false);
        m->prepare();
    }
    const korHostSignal out = this->run(kSettleFrames<TestFixture::kB>, 0.3f, 0.2f);
    EXPECT_NEAR(out.left.back(), 0.0, 1e-6);  // no splitter ever ran: zeros
    // A mono module before a stereo one: folded, then copied to both sides.
    a->setEnabled(true);
    b->setEnabled(true);
    EXPECT_TRUE(e.insertModuleBefore(this->at(0), slot("fx_gr8")));
    const korHostSignal folded = this->run(kSettleFrames<TestFixture::kB>, 0.3f, 0.1f);
    EXPECT_NEAR(folded.left.back(), 0.4, 1e-5);  // (0.3 + 0.1) / 2, doubled, through both chains
    EXPECT_NEAR(folded.right.back(), folded.left.back(), 1e-6);
}

TYPED_TEST(Chain, EditingWhileAudioRuns) {
    auto& e = this->engine;
    // The block length is set and processing prepared before the audio thread starts, so it meets
    // a ready engine from its first call.
    e.setMaxBlockSize(256);
    ASSERT_TRUE(e.prepareProcessing());
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> l(256, 0.3f), r(256, 0.2f);
        float* b[2] = {l.data(), r.data()};
        while (!stop.load()) e.processNonInterleaved(b, b, 256);
    });
    // If the calls succeed, a round leaves one module more. The first goes from fx_02, a, b, merge
    // to a, b, merge, fx_02 by the move; the module before the last is then the merge, and
    // deleting it takes the group, leaving fx_02. From the fifth round on, the first module is
    // replaced too.
    for (int i = 0; i < 20; ++i) {
        e.insertModuleLast(slot("fx_02"));
        e.insertModuleLast(slot("utl_splitter_merge"));
        e.moveModule(0, e.getModuleCount() - 1);
        e.deleteModule(this->at(e.getModuleCount() - 2));
        if (e.getModuleCount() > 4) e.replaceModule(this->at(0), slot("eq8"));
    }
    // The thread is joined before the chain is inspected, so these checks see a state that no
    // longer changes.
    stop = true;
    audio.join();
    EXPECT_EQ(e.getSkipCounter(), 0);
    for (Ux_miscCoreAccess* m : e.getModules()) EXPECT_TRUE(m->isPrepared());
}
