// The engine factory, the second construction step and "performance.ini".
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "primitives/korAudioPlugin/engine/korModuleCatalogueLayout.h"
#include "primitives/korAudioPlugin/engine/korPresetChunk.h"
#include "primitives/korAudioPlugin/presets/korPresetManager.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/korTextFile/korTextFile.h"
#include "product/CreateDestroy.h"
#include "product/korProcessorInfo.h"
#include "productTestSupport.h"
#include "tests/kit/korCapture.h"

namespace {

struct QualityCase {
    const char* mode;  // "" = no options file
    bool isDouble;
};

class ProductFactory : public ::testing::Test {
protected:
    korMessageCapture boxes;
    // Built anew for each test, which gives empty folders and zeroed counters. Hosts are locals of
    // the test bodies, so they are gone before these folders are removed.
    korTestFolders folders;
};

TEST_F(ProductFactory, QualityModePicksThePrecision) {
    // "yes", "true" and "on" select double precision, here in differing letter case. Other text
    // selects single precision, including "1" and the near miss "yess", and so does a missing
    // file.
    const QualityCase cases[] = {{"Yes", true}, {"yes", true}, {"TRUE", true}, {"On", true},
                                 {"1", false},  {"nan", false}, {"no", false},  {"yess", false}, {"", false}};
    for (const QualityCase& c : cases) {
        SCOPED_TRACE(std::string("qualitymode = ") + c.mode);
        // The row with an empty mode writes nothing, so without this removal it would read the
        // file of the row before it.
        std::remove((folders.data() / "options.ini").c_str());
        korWriteQualityMode(folders, c.mode);
        korTestHost host;
        createOurNativePlug(host);
        if (c.isDouble) {
            ASSERT_NE(host.getDoubleEngine(0), nullptr);
            EXPECT_EQ(host.getFloatEngine(0), nullptr);
            EXPECT_EQ(host.getCurrentEngine(), static_cast<Ux_miscNativeAccess*>(host.getDoubleEngine(0)));
            EXPECT_TRUE(host.getDoubleEngine(0)->isMixdownQuality());
            // Four times 44100, the rate in force before a host sets one. The double engine runs
            // at four times the external rate, the float engine at the rate itself.
            EXPECT_FLOAT_EQ(host.getInternalSampleRate(), 176400.0f);
        } else {
            ASSERT_NE(host.getFloatEngine(0), nullptr);
            EXPECT_EQ(host.getDoubleEngine(0), nullptr);
            EXPECT_EQ(host.getCurrentEngine(), static_cast<Ux_miscNativeAccess*>(host.getFloatEngine(0)));
            EXPECT_FALSE(host.getFloatEngine(0)->isMixdownQuality());
            EXPECT_FLOAT_EQ(host.getInternalSampleRate(), 44100.0f);
        }
        host.setExternalSampleRate(48000.0f);
        EXPECT_FLOAT_EQ(host.getSampleRate(), 48000.0f);
        // The internal rate follows the external one by the same factor: 4 * 48000 = 192000 in
        // double precision, 48000 in single.
        EXPECT_FLOAT_EQ(host.getInternalSampleRate(), c.isDouble ? 192000.0f : 48000.0f);
        destroyEngines(host);
        // The host outlives its engines, so destroyEngines() has to clear the current engine as
        // well as both typed pointers.
        EXPECT_EQ(host.getFloatEngine(0), nullptr);
        EXPECT_EQ(host.getDoubleEngine(0), nullptr);
        EXPECT_EQ(host.getCurrentEngine(), nullptr);
    }
}

TEST_F(ProductFactory, SecondStepLoadsCatalogueAndParameters) {
    // Capturing has to begin before the factory runs, since the lines checked below are written
    // during construction.
    korLogCapture log;
    korTestHost host;
    createOurNativePlug(host);
    EXPECT_EQ(korMessageGetCaption(), "Kestrune Mk Vesk");
    EXPECT_EQ(std::string(host.getProductText()), "Kestrune Mk Vesk");
    // The maker's name in the vendor text and the title; the folders keep theirs.
    EXPECT_EQ(std::string(host.getVendorText()), "Dunmor Electronics");
    std::string title;
    EXPECT_EQ(*host.getTitle(&title), "Dunmor Electronics Kestrune Mk Vesk");
    ASSERT_NE(host.getModuleCoreList(), nullptr);
    EXPECT_EQ(host.getModuleCoreList()->size(), korModuleCatalogueLayout().size());
    EXPECT_FALSE(host.getModuleCoreCategories()->empty());
    EXPECT_GE(host.getCurrentEngine()->findModuleCore("amp_01"), 0);
    EXPECT_GT(host.getAutomatableParameterCount(), 0);
    EXPECT_EQ(log.count(KOR_LOG_STATUS, "Asked to set default preset: -1 -1"), 1);
    // Constructors run base first, the factory's scope holds the selection.
    const auto lines = log.lines();
    // Index of the first log line that contains the text, or -1 if there is none.
    auto at = [&](const std::string& text) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].text.find(text) != std::string::npos) return static_cast<int64_t>(i);
        return static_cast<int64_t>(-1);
    };
    const int64_t ferro = at("Entering scope \"FerroNative<float, 0>::FerroNative\"");
    const int64_t vesk = at("Entering scope \"FerroNative_Vesk<float, 0>::FerroNative_Vesk\"");
    const int64_t post = at("Entering scope \"korcGenericNative<float, 0>::postCtor\"");
    const int64_t select = at("Entering scope \"korFormatWrapper::selectEngine\"");
    // Checking the first index is enough: the strict comparisons below put the others above it, so
    // a missing line, at -1, fails one of them.
    ASSERT_GE(ferro, 0);
    EXPECT_LT(ferro, vesk);
    EXPECT_LT(vesk, post);
    EXPECT_LT(post, select);
    destroyEngines(host);
}

struct EstimateCase {
    const char* file;
    double mono;
    double stereo;
    // The stereo figure times 4.41: 25 gives 110.25 %, and the -1 of an unknown figure gives -4.41
    // %.
    const char* percent;  // in the log line
};

TEST_F(ProductFactory, PerformanceEstimatesAreReadBack) {
    // A figure of 0 is filled in from the other one: mono 12.5 gives stereo 25, and stereo 10
    // gives mono 5. A key that is missing or not a number gives -1 and is not filled in, as the
    // second and fourth rows show.
    const EstimateCase cases[] = {
        {"amp_01 mono = 12.5\r\namp_01 stereo = 0\r\n", 12.5, 25.0, "110.25 %"},
        {"amp_01 mono = 12.5\r\n", 12.5, -1.0, "-4.41 %"},
        {"amp_01 mono = 0\r\namp_01 stereo = 10\r\n", 5.0, 10.0, "44.10 %"},
        {"amp_01 mono = fast\r\namp_01 stereo = 2\r\n", -1.0, 2.0, "8.82 %"},
    };
    for (const EstimateCase& c : cases) {
        SCOPED_TRACE(c.file);
        // Writing replaces the whole file, so no keys remain from the row before.
        folders.writeData("performance.ini", std::string("[Processor]\r\n") + c.file);
        // A new capture per row, so the counts of exactly 1 below refer to this row's engine
        // alone.
        korLogCapture log;
        korTestHost host;
        createOurNativePlug(host);
        // The cast relies on the float engine, which the factory creates here because the folder
        // has no options file.
        auto* engine = static_cast<FerroNative<float, 0>*>(host.getFloatEngine(0));
        const auto& estimates = engine->getPerformanceEstimates();
        // One record per registered module type: the stand-ins amp_01 and delay.
        ASSERT_EQ(estimates.size(), 2u);
        const korModulePerformance* amp = nullptr;
        for (const auto& e : estimates)
            if (e.name == "amp_01") amp = &e;
        ASSERT_NE(amp, nullptr);
        EXPECT_DOUBLE_EQ(amp->mono, c.mono);
        EXPECT_DOUBLE_EQ(amp->stereo, c.stereo);
        EXPECT_EQ(log.count(KOR_LOG_TEXT_DUMP,
                            std::string("Module amp_01 consumes ") + c.percent + " CPU at 44100 samplerate, stereo."),
                  1);
        // A type without keys: -1 and -1.
        EXPECT_EQ(log.count(KOR_LOG_TEXT_DUMP, "Module delay consumes -4.41 % CPU"), 1);
        destroyEngines(host);
    }
}

TEST_F(ProductFactory, NoPerformanceFileGivesNoEstimates) {
    korTestHost host;
    createOurNativePlug(host);
    auto* engine = static_cast<FerroNative<float, 0>*>(host.getFloatEngine(0));
    // Without the file the list itself is empty. This differs from a file that lacks a type's
    // keys, where the type keeps a record of -1 and -1.
    EXPECT_TRUE(engine->getPerformanceEstimates().empty());
    destroyEngines(host);
}

TEST_F(ProductFactory, MeasurementWritesWhatTheNextEngineReads) {
    // Declared before the host, so the services are still installed when the host is destroyed.
    korTestEditorServices services;
    korTestHost host;
    createOurNativePlug(host);
    // Without an editor nothing is measured.
    host.measureModulePerformance();
    EXPECT_FALSE(std::filesystem::exists(folders.data() / "performance.ini"));

    ASSERT_NE(host.createGUI(nullptr), nullptr);
    host.measureModulePerformance();
    // The measured modules have been taken out of the chain again.
    EXPECT_EQ(host.getModuleCount(), 0);
    EXPECT_EQ(korProductStats().skeletons, 2);  // each stand-in got a panel
    // Two modules, each measured in mono and in stereo with 100 process calls per figure, make
    // 400. The total also shows that the earlier call without an editor processed nothing.
    EXPECT_EQ(korProductStats().processCalls, 2 * 2 * 100);
    EXPECT_EQ(korProductStats().modulesDestroyed, 2);

    korTextFile file((folders.data() / "performance.ini").string());
    ASSERT_TRUE(file.Open());
    std::string value;
    const korProcessorInfo cpu = korReadProcessorInfo();
    ASSERT_TRUE(file.getSectionValue("Processor", "ProcessorNameString", value, false));
    EXPECT_EQ(value, cpu.name);
    ASSERT_TRUE(file.getSectionValue("Processor", "Extra2", value, false));
    EXPECT_EQ(value, cpu.platform);
    EXPECT_TRUE(file.getSectionValue("Processor", "Identifier", value, false));
    // Plain digits with exactly four decimals, which rules out a sign, an exponent or "nan". A
    // figure below 0.00005 is therefore written as 0.0000, a case that matters when the file is
    // read back below.
    const std::regex fixed4("^[0-9]+\\.[0-9]{4}$");
    std::string mono, stereo;
    ASSERT_TRUE(file.getSectionValue("Processor", "amp_01 mono", mono, false));
    ASSERT_TRUE(file.getSectionValue("Processor", "amp_01 stereo", stereo, false));
    EXPECT_TRUE(std::regex_match(mono, fixed4)) << mono;
    EXPECT_TRUE(std::regex_match(stereo, fixed4)) << stereo;
    ASSERT_TRUE(file.getSectionValue("Processor", "Mean CPU load", value, false));
    EXPECT_TRUE(std::regex_match(value, std::regex("^[0-9]+\\.[0-9]{4} %$"))) << value;
    EXPECT_FALSE(file.getSectionValue("Processor", " mono", value, false));  // withdrawn slots are skipped
    // The editor's destructor calls its engine, so it has to go before destroyEngines().
    delete host.getMainGUI();
    destroyEngines(host);

    // A second engine reads the file while it is being created, which closes the circle from
    // measuring to estimating.
    korTestHost next;
    createOurNativePlug(next);
    const auto& estimates = static_cast<FerroNative<float, 0>*>(next.getFloatEngine(0))->getPerformanceEstimates();
    // Without this flag the loop would pass with no check made if amp_01 were missing from the
    // list.
    bool found = false;
    for (const auto& e : estimates) {
        if (e.name != "amp_01") continue;
        found = true;
        // A mono figure that rounded to 0 in the file is taken as half the
        // stereo one (a fast module in an optimised build measures that low).
        const double fileMono = std::stod(mono), fileStereo = std::stod(stereo);
        // With 0.0000 mono and 0.0004 stereo in the file, for example, the engine is expected to
        // report 0.0002 for mono.
        const double expectMono = fileMono == 0.0 && fileStereo > 0.0 ? fileStereo * 0.5 : fileMono;
        EXPECT_NEAR(e.mono, expectMono, 1e-9);
        EXPECT_NEAR(e.stereo, fileStereo, 1e-9);
    }
    EXPECT_TRUE(found);
    destroyEngines(next);
}

TEST_F(ProductFactory, MeasurementWithoutAWritableFileStillMeasures) {
    // A folder where the file should be: it can be neither read nor created.
    std::filesystem::create_directories(folders.data() / "performance.ini");
    korTestEditorServices services;
    korTestHost host;
    createOurNativePlug(host);
    ASSERT_NE(host.createGUI(nullptr), nullptr);
    // Started after the engine exists, so the counts below cover the measurement and not the lines
    // written during construction.
    korLogCapture log;
    host.measureModulePerformance();
    // All 400 calls are made even though no result can be stored.
    EXPECT_EQ(korProductStats().processCalls, 2 * 2 * 100);
    EXPECT_EQ(log.count(KOR_LOG_ERROR, "Could not open or create performance file"), 2);
    EXPECT_EQ(log.count(KOR_LOG_TEXT_DUMP, "Module amp_01 consumes"), 2);
    // The folder has to survive; the measurement must not replace it with a file.
    EXPECT_TRUE(std::filesystem::is_directory(folders.data() / "performance.ini"));
    delete host.getMainGUI();
    destroyEngines(host);
}

TEST_F(ProductFactory, FirstAvailableBankAndItsFirstProgramAtStart) {
    // Declared outside the block because the second engine's bank is compared with it.
    int32_t first = -1;
    std::filesystem::create_directories(folders.data() / "banks");
    {
        // This engine and its host end with the block, so the second engine has to find the banks
        // on disk.
        korTestHost host;
        createOurNativePlug(host);
        EXPECT_EQ(host.getCurrentEngine()->getCurrentBank(), -1);  // no bank on disk yet
        // The program of an empty chain: the header alone.
        std::vector<uint8_t> chunk;
        // "KS2a" is the chunk id the engine reports as its own, as ProductAnswers checks.
        korWritePresetChunkHeader(chunk, "KS2a", 11, 1, 0.0f, 0.0f, korParamMap{});
        const auto size = static_cast<int32_t>(chunk.size());
        korPresetManager* manager = host.getCurrentEngine()->getPresetManager();
        first = manager->newBank();
        const int32_t later = manager->newBank();
        ASSERT_GE(first, 0);
        // The bank numbers have to rise, or the test could not tell the first available bank from
        // the later one.
        ASSERT_GT(later, first);
        // Saved in reverse, the later bank first and program 1 before program 0. The engine can
        // then arrive at "Opening" by number but not by the order of saving. The call returns the
        // program's number.
        EXPECT_EQ(manager->savePresetToBank("Later bank", later, "Other", 0, chunk.data(), size), 0);
        EXPECT_EQ(manager->savePresetToBank("First bank", first, "Second", 1, chunk.data(), size), 1);
        EXPECT_EQ(manager->savePresetToBank("First bank", first, "Opening", 0, chunk.data(), size), 0);
        destroyEngines(host);
    }
    korLogCapture log;
    korTestHost host;
    createOurNativePlug(host);
    Ux_miscNativeAccess* engine = host.getCurrentEngine();
    EXPECT_EQ(engine->getCurrentBank(), first);
    EXPECT_EQ(engine->getCurrentProgramId(), 0);
    std::string name;
    EXPECT_EQ(*engine->getProgramNameText(&name), "Opening");
    // The wrapper answers none whatever its engine holds.
    EXPECT_EQ(host.getCurrentBank(), -1);
    EXPECT_EQ(host.getCurrentProgramId(), -1);
    EXPECT_EQ(log.count(KOR_LOG_STATUS, "Forcing"), 0);
    destroyEngines(host);
}

TEST_F(ProductFactory, ProductAnswers) {
    korTestHost host;
    createOurNativePlug(host);
    auto* engine = host.getFloatEngine(0);
    EXPECT_TRUE(engine->hasMidiMap());
    EXPECT_TRUE(engine->hasProductGUI());
    // Exactly four characters are taken, so the id needs no terminating zero for this comparison.
    EXPECT_EQ(std::string(engine->getPresetChunkId(), 4), "KS2a");
    // The text is longer than an id, so the four leading characters have to decide. "KS3a" is
    // accepted beside the engine's own "KS2a", and a null pointer is answered with false.
    EXPECT_TRUE(engine->isKnownPresetChunkId("KS2a...."));
    EXPECT_TRUE(engine->isKnownPresetChunkId("KS3a...."));
    EXPECT_FALSE(engine->isKnownPresetChunkId("KS4a...."));
    EXPECT_FALSE(engine->isKnownPresetChunkId(nullptr));
    std::string kind;
    EXPECT_EQ(*engine->getProgramFileKind(&kind), "Ksn3program");
    destroyEngines(host);
}

TEST(ProductProcessorInfo, ParsesTheFirstProcessor) {
    // The second processor carries other values, so a parser that let later entries overwrite the
    // first would fail. "model" and "model name" share their beginning and must be kept apart: the
    // one gives 158, the other the name.
    const std::string text =
        "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 158\n"
        "model name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\nstepping\t: 10\n\n"
        "processor\t: 1\nvendor_id\t: Other\nmodel name\t: second\n";
    const korProcessorInfo info = korParseCpuInfo(text);
    EXPECT_EQ(info.name, "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
    // Put together from four separate lines: vendor, family, model and stepping.
    EXPECT_EQ(info.identifier, "GenuineIntel Family 6 Model 158 Stepping 10");

    // Empty input gives the name "Error" but leaves the identifier empty.
    const korProcessorInfo none = korParseCpuInfo("");
    EXPECT_EQ(none.name, "Error");
    EXPECT_EQ(none.identifier, "");
}

}  // namespace
