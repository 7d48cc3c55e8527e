// The module catalogue and categories of a fresh engine, lookups by name,
// withdrawing an entry, module creation and chain clearing.
#include <gtest/gtest.h>

#include <string>

#include "kit/korCapture.h"
#include "korEngineTestSupport.h"
#include "primitives/korAudioPlugin/engine/korModuleCatalogueLayout.h"

template <typename E>
class Catalogue : public ::testing::Test {
protected:
    // The counters are cleared before the engine exists, so later checks can expect absolute
    // numbers such as one construction or three destructions, whatever ran earlier.
    void SetUp() override {
        korFakeStats().reset();
        engine = std::make_unique<E>();
        engine->postCtor(-1, -1);
    }
    void TearDown() override { engine.reset(); }

    // Folder and log are members, so they are constructed before SetUp builds the engine. That is
    // how the "Loaded categories" and "Loaded module cores" lines, written while the engine
    // starts, can be counted.
    korTempDataFolder folder;
    korLogCapture log;
    std::unique_ptr<E> engine;
};

using Engines = ::testing::Types<korTestNative<float, 0>, korTestNative<double, 1>>;
TYPED_TEST_SUITE(Catalogue, Engines);

TYPED_TEST(Catalogue, FreshEngineHasTheLayoutWithUnbuiltModulesWithdrawnInPlace) {
    auto& e = *this->engine;
    const auto* cats = e.getModuleCoreCategories();
    ASSERT_EQ(cats->size(), 7u);
    // Ids are not positions: "Amps" stands second in the list but has id 4. Code that uses an id
    // as an index into this list would pick "Speakers" for it.
    const int32_t ids[] = {5, 4, 0, 2, 3, 1, 6};
    const char* names[] = {"Stomp boxes", "Amps", "Preamps", "Poweramps", "Speakers", "Effects", "Tools"};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ((*cats)[i].id, ids[i]);
        EXPECT_EQ((*cats)[i].name, names[i]);
    }

    const auto* list = e.getModuleCoreList();
    ASSERT_EQ(list->size(), 87u);
    // Built here: the four stand-ins of the test support, at their own indexes.
    const std::pair<int32_t, const char*> built[] = {{0, "noisegate2"}, {2, "vsthost"}, {51, "delay"}, {83, "amp_01"}};
    auto layout = korModuleCatalogueLayout();
    int32_t shown = 0;
    for (size_t i = 0; i < list->size(); ++i) {
        const MODULE_CORE_INFO& entry = (*list)[i];
        // Stays null for an index outside the built table, which selects the withdrawn branch.
        // With four built entries, 83 of the 87 slots must be blank.
        const char* expected = nullptr;
        for (const auto& b : built)
            if (static_cast<size_t>(b.first) == i) expected = b.second;
        if (expected) {
            EXPECT_EQ(entry.name, expected);
            EXPECT_EQ(entry.category, layout[i].category);
            EXPECT_NE(entry.createFloat, nullptr);
            EXPECT_NE(entry.createDouble, nullptr);
            EXPECT_TRUE(entry.showInChooser);
        } else {
            EXPECT_TRUE(entry.name.empty()) << i;
            EXPECT_EQ(entry.category, KOR_CATEGORY_WITHDRAWN) << i;
            EXPECT_EQ(entry.createFloat, nullptr) << i;
            EXPECT_EQ(entry.createDouble, nullptr) << i;
            EXPECT_FALSE(entry.showInChooser) << i;
        }
        shown += entry.showInChooser ? 1 : 0;
    }
    EXPECT_EQ(shown, 4);
    EXPECT_EQ(this->log.count(KOR_LOG_VERBOSE, "Loaded categories: 7"), 1);
    EXPECT_EQ(this->log.count(KOR_LOG_VERBOSE, "Loaded module cores: 87"), 1);
}

TYPED_TEST(Catalogue, LookupsAreExactAndCaseSensitive) {
    auto& e = *this->engine;
    EXPECT_EQ(e.findModuleCore("noisegate2"), 0);
    EXPECT_EQ(e.findModuleCore("amp_01"), 83);
    EXPECT_EQ(e.findModuleCore("delay"), 51);
    // The empty string matters most here: withdrawn entries have empty names, so a plain
    // comparison would find the first blank slot, index 1, instead of reporting -1.
    for (const char* miss : {"Noisegate2", "NOISEGATE2", "noisegate", "noisegate2 ", " noisegate2", "", "eq8"})
        EXPECT_EQ(e.findModuleCore(miss), -1) << '"' << miss << '"';
    EXPECT_EQ(e.findModuleCore(nullptr), -1);
    EXPECT_EQ(e.getModuleCoreCategory("delay"), 5);
    // This is the id of "Amps" from the category table, not its position, which is 1.
    EXPECT_EQ(e.getModuleCoreCategory("amp_01"), 4);
    EXPECT_EQ(e.getModuleCoreCategory("Delay"), -1);
    // The length of 7 keeps the embedded zero and the x in the string. A comparison that stopped
    // at the zero would see "delay" and wrongly return 5.
    EXPECT_EQ(e.getModuleCoreCategory(std::string("delay\0x", 7)), -1);
    EXPECT_EQ(e.getModuleCoreCategory(""), -1);
}

TYPED_TEST(Catalogue, WithdrawingBlanksOnlyThatEntryOnce) {
    auto& e = *this->engine;
    // Taken by value, because the engine hands out a pointer to its list. Kept as a pointer, the
    // comparison below could read the changed list on both sides.
    const std::vector<MODULE_CORE_INFO> before = *e.getModuleCoreList();
    e.deleteModuleCore("vsthost");
    const auto& after = *e.getModuleCoreList();
    ASSERT_EQ(after.size(), 87u);
    EXPECT_TRUE(after[2].name.empty());
    EXPECT_EQ(after[2].category, KOR_CATEGORY_WITHDRAWN);
    EXPECT_FALSE(after[2].showInChooser);
    EXPECT_EQ(after[2].createFloat, nullptr);
    EXPECT_EQ(after[2].createDouble, nullptr);
    // Comparing index by index also proves that nothing moved up to fill slot 2.
    for (size_t i = 0; i < after.size(); ++i) {
        if (i == 2) continue;
        EXPECT_EQ(after[i].name, before[i].name) << i;
        EXPECT_EQ(after[i].category, before[i].category) << i;
        EXPECT_EQ(after[i].createFloat, before[i].createFloat) << i;
        EXPECT_EQ(after[i].showInChooser, before[i].showInChooser) << i;
    }
    EXPECT_EQ(e.findModuleCore("vsthost"), -1);
    EXPECT_EQ(e.findModuleCore(""), -1);
    EXPECT_EQ(e.findModuleCore("amp_01"), 83);
    EXPECT_EQ(this->log.count(KOR_LOG_STATUS, "Deleted module vsthost from stock"), 1);

    // A repeated, an empty and a null name must all be ignored. The log count matches on part of
    // the line, so a total of one covers all three calls as well as the first deletion.
    e.deleteModuleCore("vsthost");
    e.deleteModuleCore("");
    e.deleteModuleCore(nullptr);
    EXPECT_EQ(e.getModuleCoreList()->size(), 87u);
    EXPECT_EQ(this->log.count(KOR_LOG_STATUS, "Deleted module"), 1);
    EXPECT_EQ(e.createNewModule("vsthost"), nullptr);
}

TYPED_TEST(Catalogue, CreationByNameGivesTheEnginesPrecision) {
    auto& e = *this->engine;
    using Core = typename TypeParam::module_type;
    Ux_miscCoreAccess* m = e.createNewModule("noisegate2");
    ASSERT_NE(m, nullptr);
    // The cast yields null unless the module derives from this engine's own module type, so it
    // checks that the factory of the right precision was used.
    auto* core = dynamic_cast<Core*>(m);
    ASSERT_NE(core, nullptr);
    EXPECT_STREQ(m->getName(), "noisegate2");
    EXPECT_EQ(m->getChannelMode(), KOR_CHANNEL_MODE_MONO);  // reset from the base's stereo
    EXPECT_EQ(core->getPanel(), nullptr);
    EXPECT_EQ(core->getEngine(), static_cast<Ux_miscNativeAccess*>(&e));
    // The serial is already assigned at creation, before the module joins a chain.
    EXPECT_NE(e.getModuleSerial(m), KOR_NO_MODULE_SERIAL);
    delete m;

    EXPECT_EQ(e.createNewModule("Noisegate2"), nullptr);
    EXPECT_EQ(this->log.count(KOR_LOG_VERBOSE, "createNewModule: Failed to create module = Noisegate2"), 1);
    EXPECT_EQ(e.createNewModule(nullptr), nullptr);
    // A withdrawn index and an index past the end give nothing.
    EXPECT_EQ(e.createNewModule(1u, true), nullptr);
    // Valid indexes run from 0 to 86, so 87 is the first one past the end.
    EXPECT_EQ(e.createNewModule(87u, true), nullptr);
    EXPECT_EQ(e.getModuleCount(), 0);
    // The failed requests must not construct anything, not even a module that is deleted again
    // straight away.
    EXPECT_EQ(korFakeStats().constructed, 1);
}

TYPED_TEST(Catalogue, DefaultCabinetRequestNamesTheModuleBySerial) {
    auto& e = *this->engine;
    const uint32_t amp = static_cast<uint32_t>(e.findModuleCore("amp_01"));
    // No editor yet: nothing is posted.
    delete e.createNewModule(amp, true);
    ASSERT_NE(e.createGUI(nullptr), nullptr);
    auto* editor = e.editor();

    // Created by name (program load): never a request.
    delete e.createNewModule("amp_01");
    // A module without a default cabinet: no request.
    delete e.createNewModule(0u, true);
    EXPECT_TRUE(editor->requests.empty());

    // Option missing counts as on.
    auto* m = e.createNewModule(amp, true);
    ASSERT_EQ(editor->requests.size(), 1u);
    EXPECT_EQ(editor->requests[0].path, KOR_FAKE_CABINET);
    // Kept as a plain number because it is looked up again after the module has been destroyed,
    // when m can no longer be used.
    const uint32_t serial = editor->requests[0].serial;
    EXPECT_EQ(serial, e.getModuleSerial(m));
    // Logged also for the first module, made while there was no editor.
    EXPECT_EQ(this->log.count(KOR_LOG_VERBOSE, std::string("Module wishes to load cabinet ") + KOR_FAKE_CABINET), 2);
    // Not in the chain yet: the serial resolves to nothing; in the chain: to it.
    EXPECT_EQ(e.findModuleBySerial(serial), nullptr);
    // From here the chain owns the module. Clearing the chain deletes it, so the test must not.
    e.appendModule(m);
    EXPECT_EQ(e.findModuleBySerial(serial), m);

    // Once the module is gone the serial names nothing, also after a new
    // module took its place (possibly at the same address).
    e.deleteCurrentModules();
    EXPECT_EQ(e.findModuleBySerial(serial), nullptr);
    Ux_miscCoreAccess* next = e.append("amp_01");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(e.findModuleBySerial(serial), nullptr);
    EXPECT_NE(e.getModuleSerial(next), serial);
    EXPECT_EQ(e.findModuleBySerial(KOR_NO_MODULE_SERIAL), nullptr);

    // The file is rewritten while the engine runs and the next creation must follow it, so a value
    // remembered from the start would fail here. The request count stays at 1 for "false" and
    // reaches 2 for "yes".
    this->folder.writeOptions("[options]\nauto select cabs = false\n");
    delete e.createNewModule(amp, true);
    EXPECT_EQ(editor->requests.size(), 1u);
    this->folder.writeOptions("[options]\nauto select cabs = yes\n");
    delete e.createNewModule(amp, true);
    EXPECT_EQ(editor->requests.size(), 2u);
}

TYPED_TEST(Catalogue, ClearingClosesPanelsUnpreparesAndDeletesInChainOrder) {
    auto& e = *this->engine;
    // With no modules in the chain, clearing must still drop the MIDI mappings and destroy
    // nothing.
    e.getParamMap()->push_back({0, 28, 0xB0, 7});
    e.deleteCurrentModules();
    EXPECT_TRUE(e.getParamMap()->empty());
    EXPECT_EQ(korFakeStats().destroyed, 0);

    // The chain order differs from the catalogue order (indexes 51, 0, 83), so the destruction
    // order checked below cannot come from walking the catalogue. Each module is prepared and
    // given a panel so that there is something to unprepare and close.
    for (const char* name : {"delay", "noisegate2", "amp_01"}) {
        auto* m = dynamic_cast<typename TypeParam::module_type*>(e.append(name));
        ASSERT_NE(m, nullptr);
        m->prepare();
        ASSERT_NE(m->getGUI(nullptr), nullptr);
    }
    EXPECT_EQ(e.getModuleCount(), 3);
    EXPECT_EQ(e.findModule("noisegate2"), e.getModules()[1]);
    EXPECT_EQ(e.findModule("Noisegate2"), nullptr);
    EXPECT_EQ(e.findModule("noisegate"), nullptr);
    EXPECT_EQ(e.getModuleIndex(e.getModules()[2]), 2);
    EXPECT_EQ(e.getModuleSplitterKind(0), 0);

    e.getParamMap()->push_back({1, 28, 0xB0, 7});
    e.deleteCurrentModules();
    EXPECT_EQ(e.getModuleCount(), 0);
    EXPECT_TRUE(e.getParamMap()->empty());
    EXPECT_EQ(korFakeStats().panelsDestroyed, 3);
    EXPECT_EQ(korFakeStats().unprepares, 3);
    EXPECT_EQ(korFakeStats().destroyed, 3);
    EXPECT_EQ(korFakeStats().destroyOrder, (std::vector<std::string>{"delay", "noisegate2", "amp_01"}));
    // Clearing the chain leaves the catalogue at its full length.
    EXPECT_EQ(e.getModuleCoreList()->size(), 87u);
}
