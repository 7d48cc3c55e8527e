// The program chunk: exact bytes of an empty engine, round trips of a chain
// with its MIDI map, and the reader's answers to unknown, damaged and
// refused chunks, in both precisions.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "kit/korCapture.h"
#include "korProgramTestSupport.h"
#include "primitives/korAudioPlugin/presets/korPresetManager.h"
#include "primitives/sessionlog/korBytes.h"
#include "tests/kit/korTestFiles.h"

namespace {

// getPreset hands over a buffer made with new[], which the caller must release with delete[]. The
// bytes are copied first so the tests can compare and alter them freely. A failed call leaves null
// and size 0, which gives an empty vector besides the recorded failure.
std::vector<uint8_t> takeChunk(Ux_miscNativeAccess& e) {
    void* data = nullptr;
    int32_t size = 0;
    EXPECT_TRUE(e.getPreset(&data, &size));
    std::vector<uint8_t> out(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    delete[] static_cast<uint8_t*>(data);
    return out;
}

// Size and data come from two calls, so both must ask for the same block type; otherwise the
// copied length would not belong to the block.
std::vector<uint8_t> blockOf(Ux_miscCoreAccess* m) {
    const int32_t n = m->getPresetBlockSize(KOR_PRESET_BLOCK_LONG);
    auto b = m->getPresetBlock(KOR_PRESET_BLOCK_LONG);
    return std::vector<uint8_t>(b.get(), b.get() + n);
}

// The order of the entries counts: the same assignments in another order are not equal.
bool sameMap(const korParamMap& a, const korParamMap& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].moduleIndex != b[i].moduleIndex || a[i].controlId != b[i].controlId ||
            a[i].midiStatus != b[i].midiStatus || a[i].midiData1 != b[i].midiData1)
            return false;
    return true;
}

}  // namespace

// Runs each test once per precision against a fresh engine. The log and message captures are
// declared before the engine, so they outlive it and also catch what it reports while being
// constructed or destroyed.
template <typename E>
class Chunk : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion in SetUp makes the framework skip the test body, so no test reads
        // priv.front() from an empty list. The key kept here enciphers the records of chunks built
        // by hand.
        ASSERT_TRUE(korLoadTestKeys(pub, priv, 1));
        key = priv.front().key;
    }
    bool apply(E& e, const std::vector<uint8_t>& bytes) {
        return e.setPreset(bytes.data(), static_cast<int32_t>(bytes.size()), false);
    }
    korTempDataFolder folder;
    korLogCapture log;
    korMessageCapture boxes;
    std::vector<korEnginePublicKey> pub;
    std::vector<korEnginePrivateKey> priv;
    R_RSA_PRIVATE_KEY key{};
    E engine;
};

using Engines = ::testing::Types<korProgramTestEngine<float, 0>, korProgramTestEngine<double, 1>>;
TYPED_TEST_SUITE(Chunk, Engines);

// Compares the whole header byte by byte. The identifier is at 0, the block type at 4, the input
// and output levels at 12 and 16, and the map count at 72. With no map entries and no records the
// chunk ends there, at 76 bytes.
TYPED_TEST(Chunk, EmptyEngineWritesTheExactHeaderAndReadsItBack) {
    auto& e = this->engine;
    e.setHeaderParameterFloat(KOR_CTRL_INPUT_LEVEL, -3.5f);
    e.setHeaderParameterFloat(KOR_CTRL_OUTPUT_LEVEL, 2.25f);
    const std::vector<uint8_t> c = takeChunk(e);
    ASSERT_EQ(c.size(), 76u);
    std::vector<uint8_t> expected(76, 0);
    std::memcpy(expected.data(), "KS2a", 4);
    korPutLE<int32_t>(&expected[4], 11);
    korPutLE<int32_t>(&expected[8], 1);
    korPutLE<float>(&expected[12], -3.5f);
    korPutLE<float>(&expected[16], 2.25f);
    korPutLE<int32_t>(&expected[56], 1);
    EXPECT_EQ(c, expected);

    // The levels are changed before reading back, so the comparison shows values that came from
    // the chunk and not ones left over in the engine.
    e.setHeaderParameterFloat(KOR_CTRL_INPUT_LEVEL, 0.0f);
    e.setHeaderParameterFloat(KOR_CTRL_OUTPUT_LEVEL, 0.0f);
    EXPECT_TRUE(this->apply(e, c));
    EXPECT_EQ(e.getModuleCount(), 0);
    EXPECT_FLOAT_EQ(static_cast<float>(e.getInputLevelDbValue()), -3.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(e.getOutputLevelDbValue()), 2.25f);

    // Reserved bytes have no effect on reading; "KS3a" reads the same way.
    std::vector<uint8_t> other = c;
    // Fills bytes 20 to 71, including the 1 that the writer puts at 56, and stops before the map
    // count at 72, which must stay zero for the chunk to remain readable.
    for (int i = 20; i < 72; ++i) other[static_cast<size_t>(i)] = 0xA5;
    std::memcpy(other.data(), "KS3a", 4);
    e.setHeaderParameterFloat(KOR_CTRL_INPUT_LEVEL, 0.0f);
    EXPECT_TRUE(this->apply(e, other));
    EXPECT_FLOAT_EQ(static_cast<float>(e.getInputLevelDbValue()), -3.5f);
}

// The modules get differing settings, so a block that lands in the wrong module cannot pass the
// byte comparison.
TYPED_TEST(Chunk, ChainRoundTripsWithByteEqualBlocksAndTheSameMap) {
    auto& e = this->engine;
    auto* a = e.add(KOR_TEST_SMALL);
    auto* b = e.add(KOR_TEST_LARGE);
    auto* c = e.add(KOR_TEST_SMALL);
    ASSERT_TRUE(a && b && c);
    a->gain = 1.25f;
    b->on = true;
    b->selection = 7;
    // The first 12 payload bytes are left alone. The cast keeps the low byte: i = 37 gives 259,
    // stored as 3.
    for (size_t i = 12; i < b->m_payload.size(); ++i) b->m_payload[i] = static_cast<uint8_t>(i * 7);
    c->setParameterFloat(KOR_CTRL_OUTPUT_ADJUST, -6.0f);
    // A disabled module must keep its place and its settings in the chunk.
    c->setParameterBool(KOR_CTRL_MODULE_ENABLE, false);
    e.makeParameterMappable(0, KOR_TEST_GAIN_ID, 0xB2, 7);
    e.makeParameterMappable(1, KOR_TEST_SWITCH_ID, 0x90, -1);
    // Index -1 assigns a parameter of the chain header, so the stored map must carry negative
    // module indices as well.
    e.makeParameterMappable(-1, KOR_CTRL_OUTPUT_LEVEL, 0xB0, 11);

    const std::vector<uint8_t> chunk = takeChunk(e);
    std::vector<std::vector<uint8_t>> blocks;
    // The blocks are taken from the source modules first, to be compared with those of the second
    // engine, which is filled from the chunk alone.
    for (auto* m : e.getModules()) blocks.push_back(blockOf(m));

    TypeParam second;
    ASSERT_TRUE(this->apply(second, chunk));
    ASSERT_EQ(second.getModuleCount(), 3);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(second.getModules()[i]->getName(), e.getModules()[i]->getName());
        EXPECT_EQ(blockOf(second.getModules()[i]), blocks[i]) << "module " << i;
    }
    EXPECT_TRUE(sameMap(second.map(), e.map()));
    // sameMap would also accept two maps without assignments, so one known binding is checked
    // directly.
    EXPECT_EQ(second.map()[0].midiStatus, 0xB2);
    // The enciphering is deterministic: the second engine writes the same bytes.
    EXPECT_EQ(takeChunk(second), chunk);
    EXPECT_EQ(this->boxes.count(), 0);
}

// The payload starts behind a header whose length depends on the block type. A reader that assumed
// the long header would look for the values at the wrong offset.
TYPED_TEST(Chunk, ShortHeaderBlocksAreReadWithTheirOwnPayloadSize) {
    korHandChunk c("KS2a", KOR_PRESET_BLOCK_SHORT, 1, 0.0f, 0.0f);
    c.addRecord(KOR_TEST_SMALL, korTestModuleBlock(KOR_PRESET_BLOCK_SHORT, 8.5f, true, 3, 12), this->key);
    ASSERT_TRUE(this->apply(this->engine, c.bytes));
    auto* m = this->engine.module(0);
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->gain, 8.5f);
    EXPECT_TRUE(m->on);
    EXPECT_EQ(m->selection, 3);
}

TYPED_TEST(Chunk, UnknownModuleIsReportedTheOthersLoadAndTheMapIsRebuiltUnbound) {
    // The map entry is bound on purpose: since one record cannot be loaded, the stored module
    // positions no longer match the chain, and the binding must not survive.
    korHandChunk c("KS2a", KOR_PRESET_BLOCK_LONG, 1, 0.0f, 0.0f, {{0, KOR_TEST_GAIN_ID, 0xB0, 1}});
    c.addRecord(KOR_TEST_SMALL, korTestModuleBlock(11, 2.0f, false, 1, 12), this->key);
    c.addRecord("no_such_module", korTestModuleBlock(11, 0.0f, false, 0, 40), this->key);
    c.addRecord(KOR_TEST_LARGE, korTestModuleBlock(11, 4.0f, true, 2, 300), this->key);
    ASSERT_TRUE(this->apply(this->engine, c.bytes));
    // The second record is left out, so the third one becomes module 1 instead of 2.
    ASSERT_EQ(this->engine.getModuleCount(), 2);
    EXPECT_FLOAT_EQ(this->engine.module(0)->gain, 2.0f);
    EXPECT_FLOAT_EQ(this->engine.module(1)->gain, 4.0f);
    EXPECT_EQ(this->log.countText("Failed to create module = no_such_module"), 1);
    ASSERT_FALSE(this->engine.map().empty());
    bool sawSecond = false;
    // The map is built anew from the modules that did load: status and data are -1 throughout, and
    // the indices stay within the two existing modules.
    for (const auto& m : this->engine.map()) {
        EXPECT_EQ(m.midiStatus, -1);
        EXPECT_EQ(m.midiData1, -1);
        EXPECT_TRUE(m.moduleIndex == 0 || m.moduleIndex == 1);
        // Finding the integer parameter under index 1 shows that the rebuilt map covers the module
        // that moved up.
        sawSecond |= m.moduleIndex == 1 && m.controlId == KOR_TEST_INT_ID;
    }
    EXPECT_TRUE(sawSecond);
}

// The old chain and its map are gone after the refusal, but the levels are untouched: the output
// stays at 4.0 although the chunk holds -9.0.
TYPED_TEST(Chunk, UnknownKeyNumberShowsTheUpdateMessageAndLeavesAnEmptyChain) {
    auto& e = this->engine;
    e.add(KOR_TEST_SMALL);
    e.makeParameterMappable(0, KOR_TEST_GAIN_ID, 0xB0, 1);
    e.setHeaderParameterFloat(KOR_CTRL_OUTPUT_LEVEL, 4.0f);
    korHandChunk c("KS2a", 11, 7, -9.0f, -9.0f);
    c.addRecord(KOR_TEST_SMALL, korTestModuleBlock(11, 2.0f, false, 1, 12), this->key);
    EXPECT_FALSE(this->apply(e, c.bytes));
    EXPECT_EQ(e.getModuleCount(), 0);
    EXPECT_TRUE(e.map().empty());
    EXPECT_FLOAT_EQ(static_cast<float>(e.getOutputLevelDbValue()), 4.0f);
    ASSERT_EQ(this->boxes.count(), 1);
    const auto box = this->boxes.boxes().front();
    // rfind with position 0 can match at the start only, so a result of 0 means that the text
    // begins with this string.
    EXPECT_EQ(box.text.rfind("This program is outdated!\nTo load this preset you need to update the program.", 0), 0u);
    EXPECT_NE(box.text.find("for updates.\n\nError message: Preset is using utility key 7."), std::string::npos);
    // The refusal must leave the skip counter at zero just like a successful load.
    EXPECT_EQ(e.getSkipCounter(), 0);
}

TYPED_TEST(Chunk, ChunksThatAreNotProgramsAreRefused) {
    // The chunk holds one map entry, so the cases below can alter the count without touching the
    // bytes behind it.
    korHandChunk good("KS2a", 11, 1, 0.0f, 0.0f, {{-1, 28, 0xB0, 1}});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // 75 bytes is one less than the smallest complete header.
    cases.push_back({"shorter than the header", std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + 75)});
    auto id = good.bytes;
    std::memcpy(id.data(), "KS4a", 4);
    cases.push_back({"identifier", id});
    auto type = good.bytes;
    korPutLE<int32_t>(&type[4], 12);
    cases.push_back({"block type", type});
    auto negative = good.bytes;
    korPutLE<int32_t>(&negative[72], -1);
    cases.push_back({"negative map count", negative});
    auto tooMany = good.bytes;
    // Announces two entries where the bytes hold one, so the count has to be checked against the
    // remaining length.
    korPutLE<int32_t>(&tooMany[72], 2);
    cases.push_back({"map count past the end", tooMany});
    auto huge = good.bytes;
    // Multiplied by an entry size of two bytes or more, this count no longer fits in a signed
    // 32-bit integer, so a length check made in that type could overflow and let it through.
    korPutLE<int32_t>(&huge[72], 0x7fffffff);
    cases.push_back({"huge map count", huge});

    for (const Case& c : cases) {
        // A module is added for each case because the previous refusal emptied the chain; without
        // it the check for zero modules would prove nothing. Clearing the log keeps the expected
        // count at one.
        this->engine.add(KOR_TEST_SMALL);
        this->log.clear();
        EXPECT_FALSE(this->apply(this->engine, c.bytes)) << c.what;
        EXPECT_EQ(this->engine.getModuleCount(), 0) << c.what;
        EXPECT_EQ(this->log.count(KOR_LOG_WARNING, "This is not a preset we can read! Is it a bank?"), 1) << c.what;
        EXPECT_EQ(this->engine.getSkipCounter(), 0) << c.what;
    }
}

// Damage in one record does not refuse the chunk. The intact first record loads with gain 2.0, and
// the damaged one either becomes a module with defaults or is left out, depending on how much of
// it can be recognised.
TYPED_TEST(Chunk, DamagedRecordsGiveModulesWithDefaultsAndNeverReadPastTheEnd) {
    const auto small = korTestModuleBlock(11, 2.0f, true, 1, 12);
    struct Case {
        const char* what;
        int32_t modules;          // modules in the chain afterwards
        int32_t defaultsAt;       // chain position reset to defaults, -1 none
        const char* box;          // start of the message shown, null none
    };
    // Each variant starts with the same intact record, so a reader that gives up too early or
    // spoils earlier modules is noticed too.
    auto build = [&](int variant) {
        korHandChunk c("KS2a", 11, 1, 0.0f, 0.0f);
        c.addRecord(KOR_TEST_SMALL, small, this->key);
        switch (variant) {
            case 0:  // stored size runs past the end; nothing after it is read
                // The record claims 1000 stored bytes but 128 follow, so the size must be compared
                // with what is left before anything is copied or deciphered.
                c.addRawRecord(KOR_TEST_SMALL, 56, 1000, std::vector<uint8_t>(128, 1));
                break;
            case 1:  // negative stored size
                c.addRawRecord(KOR_TEST_SMALL, 56, -128, std::vector<uint8_t>(128, 1));
                break;
            case 2:  // fewer bytes than a record head after the last record
                c.bytes.resize(c.bytes.size() + 39, 0x41);
                break;
            case 3:  // block larger than the module takes
                // The first record's payload of 12 bytes suits this module; 200 is more than it
                // takes, and the message blames a newer program instead of corruption.
                c.addRecord(KOR_TEST_SMALL, korTestModuleBlock(11, 2.0f, true, 1, 200), this->key);
                break;
            case 4:  // stored bytes that are not whole cipher blocks
                // The module gets its defaults, but no message is shown, unlike the cases with a
                // wrong size.
                c.addRawRecord(KOR_TEST_SMALL, 56, 100, std::vector<uint8_t>(100, 3));
                break;
            case 5:  // block shorter than its module header
                c.addRawRecord(KOR_TEST_SMALL, 20, 0, {});
                break;
            case 6:  // a name field without a terminator
                // The name must not be read beyond its field in search of an end. No module is
                // created from it and no message appears.
                c.addRawRecord("tst_small_tst_small_tst_small_tst", 56, 0, {});
                break;
        }
        return c.bytes;
    };
    // The rows stand in the order of the switch in build: the index i selects both, so a new
    // variant needs its row at the same place.
    const Case cases[] = {
        {"overrun", 2, 1, "Preset information may be corrupt.\nThe settings for module number 2\n"},
        {"negative stored size", 2, 1, "Preset information may be corrupt."},
        {"short tail", 1, -1, nullptr},
        {"newer block", 2, 1, "Preset information may belong to a newer version of this program."},
        {"not whole blocks", 2, 1, nullptr},
        {"block below its header", 2, 1, "Preset information may be corrupt."},
        {"unterminated name", 1, -1, nullptr},
    };
    for (int i = 0; i < 7; ++i) {
        const Case& c = cases[i];
        // A new engine per variant keeps the reset counts and the chain of one case out of the
        // next, while the message capture is shared and is therefore compared with its earlier
        // count.
        TypeParam e;
        const int32_t boxesBefore = this->boxes.count();
        // The result is true even for damaged records, so callers learn of the damage through the
        // messages and not through the return value.
        EXPECT_TRUE(this->apply(e, build(i))) << c.what;
        ASSERT_EQ(e.getModuleCount(), c.modules) << c.what;
        EXPECT_FLOAT_EQ(e.module(0)->gain, 2.0f) << c.what;
        if (c.defaultsAt >= 0) {
            // The default gain of 5.0 differs from the 2.0 in the blocks, so a module that had
            // taken over stored values would be noticed.
            EXPECT_FLOAT_EQ(e.module(static_cast<size_t>(c.defaultsAt))->gain, 5.0f) << c.what;
            EXPECT_GE(e.module(static_cast<size_t>(c.defaultsAt))->resets, 1) << c.what;
        }
        if (c.box) {
            // The assertion also makes sure that a message exists before back() is called on the
            // list.
            ASSERT_EQ(this->boxes.count(), boxesBefore + 1) << c.what;
            EXPECT_EQ(this->boxes.boxes().back().text.rfind(c.box, 0), 0u) << c.what;
        } else {
            EXPECT_EQ(this->boxes.count(), boxesBefore) << c.what;
        }
    }
}

// The gain follows exp(dB / 8.656), so -8.656 dB gives exp(-1), about 0.368. NaN and infinity are
// replaced by 0.5 dB, about 1.059, and a denormal becomes 0. The lowest float is kept as it is and
// gives gain 0.
TYPED_TEST(Chunk, LevelsAreCleanedBeforeUse) {
    struct Case {
        float stored;
        float db;
        double gain;
    };
    // Eight times the smallest denormal is still far below the normal range, so it counts as
    // denormal and not as zero.
    const float denormal = std::numeric_limits<float>::denorm_min() * 8;
    const Case cases[] = {
        {-FLT_MAX, -FLT_MAX, 0.0},
        {std::numeric_limits<float>::quiet_NaN(), 0.5f, std::exp(0.5 / 8.656)},
        {std::numeric_limits<float>::infinity(), 0.5f, std::exp(0.5 / 8.656)},
        {denormal, 0.0f, 1.0},
        {-8.656f, -8.656f, std::exp(-1.0)},
    };
    for (const Case& c : cases) {
        korHandChunk h("KS2a", 11, 1, c.stored, c.stored);
        ASSERT_TRUE(this->apply(this->engine, h.bytes));
        // Compared exactly, after a cast to float because the level may be held in the engine's
        // own precision. A tolerance would hide a denormal that was not turned into zero.
        EXPECT_EQ(static_cast<float>(this->engine.getInputLevelDbValue()), c.db);
        EXPECT_NEAR(static_cast<double>(this->engine.getOutputGain()), c.gain, 1e-6);
    }
}

// The default program is an empty chain at 0 dB. The gain for 0 dB is exp(0), exactly 1, so it can
// be compared without a tolerance.
TYPED_TEST(Chunk, NullDataAppliesTheDefaultProgram) {
    auto& e = this->engine;
    e.add(KOR_TEST_SMALL);
    e.setHeaderParameterFloat(KOR_CTRL_INPUT_LEVEL, -12.0f);
    EXPECT_TRUE(e.resetPreset());
    EXPECT_EQ(e.getModuleCount(), 0);
    EXPECT_EQ(static_cast<float>(e.getInputLevelDbValue()), 0.0f);
    EXPECT_EQ(static_cast<float>(e.getOutputGain()), 1.0f);
}

TYPED_TEST(Chunk, WithoutPrivateKeyOneNoChunkIsProduced) {
    TypeParam e(nullptr, false);
    std::vector<korEnginePublicKey> pub;
    std::vector<korEnginePrivateKey> priv;
    // The engine gets a key set loaded for number 2, so the key that writing needs is absent
    // although keys are present.
    ASSERT_TRUE(korLoadTestKeys(pub, priv, 2));
    e.setProgramKeys(pub, priv);
    e.add(KOR_TEST_SMALL);
    // Both outputs start with junk, so the checks show that a failed call overwrites them with
    // null and 0 and leaves the caller nothing to release.
    void* data = reinterpret_cast<void*>(1);
    int32_t size = -5;
    EXPECT_FALSE(e.getPreset(&data, &size));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
}

// Stored bytes that must keep reading: a chunk with two modules and a MIDI
// map, and the bank file that holds it, as the writers produced them once.
// Both precisions write the same bytes and read the same state back.
TYPED_TEST(Chunk, GoldenChunkAndBankFileStayByteExact) {
    // These settings are part of the stored file: changing a value, the module order or an
    // assignment here changes the bytes and no longer matches the golden data.
    auto& e = this->engine;
    auto* a = e.add(KOR_TEST_SMALL);
    auto* b = e.add(KOR_TEST_LARGE);
    ASSERT_TRUE(a && b);
    a->gain = 2.5f;
    a->selection = 3;
    b->on = true;
    // The pattern fills the large payload with varied bytes, so a shifted or cut block does not
    // match by chance. For i = 20 the value is 261, stored as 5.
    for (size_t i = 12; i < b->m_payload.size(); ++i) b->m_payload[i] = static_cast<uint8_t>(i * 13 + 1);
    b->setParameterFloat(KOR_CTRL_OUTPUT_ADJUST, -3.0f);
    e.setHeaderParameterFloat(KOR_CTRL_INPUT_LEVEL, -4.5f);
    e.makeParameterMappable(0, KOR_TEST_GAIN_ID, 0xB1, 20);
    e.makeParameterMappable(1, KOR_TEST_SWITCH_ID, 0x90, 64);

    const std::vector<uint8_t> chunk = takeChunk(e);
    const std::vector<uint8_t> golden = korGoldenBytes("program_chunk.bin", chunk);
    ASSERT_FALSE(golden.empty()) << korGoldenPath("program_chunk.bin");
    EXPECT_EQ(chunk, golden);

    TypeParam second;
    // The second engine reads the stored bytes, not the ones just written, which checks the reader
    // apart from the writer.
    ASSERT_TRUE(this->apply(second, golden));
    ASSERT_EQ(second.getModuleCount(), 2);
    EXPECT_FLOAT_EQ(second.module(0)->gain, 2.5f);
    EXPECT_EQ(second.module(0)->selection, 3);
    EXPECT_TRUE(second.module(1)->on);
    EXPECT_EQ(blockOf(second.getModules()[1]), blockOf(b));
    EXPECT_FLOAT_EQ(second.getInputLevelDbValue(), -4.5f);
    EXPECT_TRUE(sameMap(second.map(), e.map()));
    // Looks for one complete assignment with all four fields, since equal maps alone would not
    // prove that a binding was stored.
    bool bound = false;
    for (const auto& m : second.map())
        bound |= m.moduleIndex == 1 && m.controlId == KOR_TEST_SWITCH_ID && m.midiStatus == 0x90 && m.midiData1 == 64;
    EXPECT_TRUE(bound);

    // The directory is created in the temporary data folder before the bank is made, so the bank
    // file has a place to go.
    std::filesystem::create_directories(this->folder.path() / "banks");
    const int32_t bank = e.newBank();
    ASSERT_GE(bank, 0);
    // The return value is the program position that was asked for, here 5. Both names end up in
    // the saved bank, so they belong to the golden input as well.
    ASSERT_EQ(e.saveProgramToBank("Golden bank", bank, "Golden program", 5), 5);
    // The file is read back from disk through the path the preset manager reports, so the
    // comparison covers what was really written.
    const std::vector<uint8_t> file = korReadFileBytes(e.getPresetManager()->getBankPath(bank));
    const std::vector<uint8_t> goldenBank = korGoldenBytes("bank_file.bank", file);
    ASSERT_FALSE(goldenBank.empty());
    EXPECT_EQ(file, goldenBank);
}
