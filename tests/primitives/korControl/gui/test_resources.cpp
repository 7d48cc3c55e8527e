// Controls built from resource files: two-step creation, the shared
// attributes and their readers (text rules, numbers in any locale, flags),
// unsafe formats from a skin, handlers added once per process.
#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <wx/log.h>
#include <wx/xrc/xmlres.h>

#include "kit/korCapture.h"
#include "primitives/korControl/gui/probeControl.h"
#include "primitives/korControl/korControlXml.h"
#include "tests/guikit/korGuiKit.h"

namespace {

// Loads a probe control from small XRC files written on the spot and checks what each attribute
// text turns into. The probe handler is registered once for the suite, SetUp adds the registered
// handlers to the global wxXmlResource, and load() writes, loads and instantiates one control
// node. The global resource object outlives each test, so files are unloaded again when replaced
// and at tear-down. The suite also builds a locale with a decimal comma, which one test switches
// on while a control is being loaded.
class korProbeXmlHandler : public korControlXmlHandler {
public:
    wxObject* DoCreateResource() override {
        korProbeControl* c = createControl<korProbeControl>();
        applyAttributes(c,
                        {"midiAware", "fLog", "fMin", "fMax", "fValue", "BITMAP_PATH", "Type", "HSL_MODIFIERS",
                         "korToolTip", "INTEGER_LOCKED", "MOVEMENT_WEIGHT", "ValuePrintf", "Unit"},
                        false);
        finishControl(c);
        return c;
    }
    bool CanHandle(wxXmlNode* node) override { return IsOfClass(node, "korProbe"); }
};

class Resources : public korGuiAppFixture {
protected:
    static void SetUpTestSuite() {
        // Must come before the first korAddXmlHandlersOnce, which SetUp calls; the suite set-up
        // runs ahead of it. A factory is registered, not a handler, so another wxXmlResource can
        // be given a handler of its own.
        korRegisterControlXmlHandler(0, [] { return new korProbeXmlHandler; });
        // A comma-decimal locale of our own, generated here.
        char t[] = "/tmp/korLocaleXXXXXX";
        localeDir = mkdtemp(t);
        const std::string command = "localedef -i de_DE -f UTF-8 '" + localeDir + "/de_DE.UTF-8' >/dev/null 2>&1";
        // A missing or failing localedef is only noted here, so the tests that don't need the
        // locale still run.
        localeMade = std::system(command.c_str()) == 0;
        // The C library looks for locales in LOCPATH, so setlocale can find the generated one
        // without installing it.
        setenv("LOCPATH", localeDir.c_str(), 1);
    }
    static void TearDownTestSuite() {
        // Leave the generated locale before its files are deleted.
        setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
        std::filesystem::remove_all(localeDir);
    }
    void SetUp() override {
        korGuiAppFixture::SetUp();
        // Runs before each test, but the handlers are added the first time only; later calls find
        // them there and add none.
        korAddXmlHandlersOnce(wxXmlResource::Get());
        char t[] = "/tmp/korXrcXXXXXX";
        dir = mkdtemp(t);
    }
    void TearDown() override {
        wxXmlResource::Get()->Unload(wxString::FromUTF8(file.c_str()));
        korGuiAppFixture::TearDown();
        std::filesystem::remove_all(dir);
    }
    // Loads one control node with the given attribute elements.
    korProbeControl* load(const std::string& attributes) {
        // Each file defines the same IDS_PROBE. With the previous one still loaded, LoadObject
        // could find the old node.
        if (!file.empty()) wxXmlResource::Get()->Unload(wxString::FromUTF8(file.c_str()));
        // The counter gives each load a new name, panel1.xrc, panel2.xrc and so on, so no load
        // meets an earlier file's name.
        file = dir + "/panel" + std::to_string(++loads) + ".xrc";
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // Load reads the file.
        std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<resource version=\"2.3.0.1\">\n"
                               "<object class=\"korProbe\" name=\"IDS_PROBE\">"
                            << attributes << "</object>\n</resource>\n";
        EXPECT_TRUE(wxXmlResource::Get()->Load(wxString::FromUTF8(file.c_str())));
        wxObject* made = wxXmlResource::Get()->LoadObject(frame, "IDS_PROBE", "korProbe");
        // Gives null when nothing was made or the object is of another class, so callers check the
        // result before using it.
        return wxDynamicCast(made, korProbeControl);
    }
    static std::string localeDir;
    static bool localeMade;
    std::string dir, file;
    int loads = 0;
};
std::string Resources::localeDir;
bool Resources::localeMade = false;

TEST_F(Resources, ClassOnlyGivesTheDefaults) {
    korProbeControl* c = load("");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetParent(), frame);
    EXPECT_EQ(c->GetName(), "control");
    // XRCID maps the node's name to the same number throughout the process, so the id can be
    // looked up without the control.
    EXPECT_EQ(c->GetId(), XRCID("IDS_PROBE"));
    EXPECT_EQ(c->rangeMin, 0.0f);
    EXPECT_EQ(c->rangeMax, 1.0f);
    EXPECT_EQ(c->value, 0.0f);
    EXPECT_EQ(c->type, -1);
    EXPECT_FALSE(c->skinLoaded);
    // The border bits are masked out because the border is checked by itself below; no other style
    // bit may be set.
    EXPECT_EQ(c->GetWindowStyleFlag() & ~long(wxBORDER_MASK), 0) << "no style of the handler's own";
    // No border given: none, so no theme frame runs round the face.
    EXPECT_EQ(c->GetBorder(), wxBORDER_NONE);
    c->Destroy();
}

TEST_F(Resources, RangeGivenHighToLowInEitherOrder) {
    // With 10 read first, the range is upside down only once the 0 arrives, and the other way
    // round for the second text. Both must end as 0 to 10 with inverted set.
    for (const char* nodes : {"<fMin>10</fMin><fMax>0</fMax>", "<fMax>0</fMax><fMin>10</fMin>"}) {
        korProbeControl* c = load(nodes);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->rangeMin, 0.0f) << nodes;
        EXPECT_EQ(c->rangeMax, 10.0f) << nodes;
        EXPECT_TRUE(c->inverted) << nodes;
        c->Destroy();
    }
}

TEST_F(Resources, TextRulesFlagsAndNumbers) {
    korProbeControl* c = load(
        "<BITMAP_PATH>skins/my_knobs/</BITMAP_PATH><midiAware>true</midiAware><INTEGER_LOCKED>1</INTEGER_LOCKED>"
        "<Unit>dB</Unit><MOVEMENT_WEIGHT> 0.75xyz</MOVEMENT_WEIGHT><HSL_MODIFIERS>0.1 0.2</HSL_MODIFIERS>");
    ASSERT_NE(c, nullptr);
    // The underscore is read as an ampersand and the trailing slash dropped; the slash inside the
    // path stays.
    EXPECT_EQ(c->bitmapPath, "skins/my&knobs");
    EXPECT_FALSE(c->midiAware) << "only \"1\" is true";
    EXPECT_TRUE(c->integerLocked);
    EXPECT_EQ(c->unit, "dB");
    // Leading blanks are skipped and reading stops at the first character that can't belong to the
    // number, so " 0.75xyz" is 0.75.
    EXPECT_FLOAT_EQ(c->movementWeight, 0.75f);
    EXPECT_FLOAT_EQ(c->hueShift, 0.1f);
    EXPECT_FLOAT_EQ(c->saturationShift, 0.2f);
    // Two numbers were given for three shifts; the one left out stays 0.
    EXPECT_EQ(c->lightnessShift, 0.0f);
    c->Destroy();
}

TEST_F(Resources, NumbersReadADotUnderACommaLocale) {
    ASSERT_TRUE(localeMade) << "localedef de_DE.UTF-8";
    ASSERT_NE(setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    // Proves that the comma locale is really in force: under "C" the same text would stop at the
    // comma and read 2.
    ASSERT_EQ(std::atof("2,5"), 2.5) << "the locale reads a comma";
    korProbeControl* c = load("<fLog>2.5</fLog><fMin>0.5</fMin><fMax>1.5</fMax><fValue>1.25</fValue>");
    // The attributes have been read by now, so the locale is put back before the next ASSERT can
    // leave the test.
    setlocale(LC_NUMERIC, "C");
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->logFactor, 2.5f);
    // A reader that followed the locale would stop at the dot and give 0 here.
    EXPECT_FLOAT_EQ(c->rangeMin, 0.5f);
    EXPECT_FLOAT_EQ(c->value, 1.25f);
    c->Destroy();
    EXPECT_EQ(korParseResourceNumber("abc"), 0.0f);
    // The exponent counts, the letter after it does not: -3 times 10 to the power 2.
    EXPECT_EQ(korParseResourceNumber("-3e2z"), -300.0f);
}

TEST_F(Resources, UnsafeFormatsFromASkinFallBack) {
    korLogCapture log;
    korProbeControl* c = load("<ValuePrintf>%s%s%n</ValuePrintf><korToolTip>%s %n</korToolTip>");
    ASSERT_NE(c, nullptr);
    // The two attributes fall back differently: the value format to its default, the tip to an
    // empty text.
    EXPECT_EQ(c->valuePrintf, "%.02f %s");
    EXPECT_TRUE(c->toolTipText.empty());
    // One warning for each refused format.
    EXPECT_EQ(log.count(KOR_LOG_WARNING), 2);
    // The control stays usable: a motion asks for a tip and gets none.
    korSendMouse(c, wxEVT_MOTION, 2, 2, false);
    EXPECT_EQ(korControl::tipWindow(), nullptr);
    c->Destroy();
}

TEST_F(Resources, HandlersAreAddedOncePerProcess) {
    // Holds when this test runs alone too, since SetUp has already filled the global object.
    EXPECT_EQ(korAddXmlHandlersOnce(wxXmlResource::Get()), 0) << "added by the first test already";
    wxXmlResource second;
    // What has been added is tracked for each wxXmlResource: the second object gets a full set
    // although the global one already has its own.
    const int added = korAddXmlHandlersOnce(&second);
    EXPECT_GT(added, 30);
    EXPECT_EQ(korAddXmlHandlersOnce(&second), 0);
    // No stock panel handler: the module panel's own takes "wxPanel".
    const std::string panels = dir + "/panels.xrc";
    std::ofstream(panels) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<resource>"
                             "<object class=\"wxPanel\" name=\"IDS_P\"/>"
                             "<object class=\"wxStaticText\" name=\"IDS_T\"><label>x</label></object></resource>\n";
    // Keeps the toolkit's complaint about the unhandled wxPanel node out of the log for the rest
    // of this scope.
    wxLogNull quiet;
    ASSERT_TRUE(second.Load(wxString::FromUTF8(panels.c_str())));
    EXPECT_EQ(second.LoadPanel(frame, "IDS_P"), nullptr);
    wxObject* text = second.LoadObject(frame, "IDS_T", "wxStaticText");
    EXPECT_NE(text, nullptr) << "the toolkit's other handlers are there";
    if (auto* w = wxDynamicCast(text, wxWindow)) w->Destroy();
}

}  // namespace
