#include "primitives/korModeling/tweakmap/korTweakComponentMap.h"

#include <wx/colour.h>

#include "primitives/korAudioPlugin/core/Ux_miscCoreAccess.h"
#include "primitives/korBitmap/korBitmap.h"
#include "primitives/korModeling/korcTubeSettings.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"

korBitmap* korTweakStandInPicture(int32_t width, int32_t height) {
    auto* picture = new korBitmap(width, height);
    if (!picture->isUsable()) return picture;
    picture->fill(wxColour(72, 72, 72), true);
    picture->drawBorder(wxColour(200, 200, 200));
    const wxColour cross(210, 60, 50);
    const float w = static_cast<float>(width - 1), h = static_cast<float>(height - 1);
    picture->drawAntialiasedLine(2.0f, 2.0f, w - 2.0f, h - 2.0f, cross, 1.0f);
    picture->drawAntialiasedLine(w - 2.0f, 2.0f, 2.0f, h - 2.0f, cross, 1.0f);
    return picture;
}

korTweakComponentMap::~korTweakComponentMap() {
    for (tweakComponent& c : m_components) {
        delete c.pIcon;
        c.pIcon = nullptr;
    }
}

korBitmap* korTweakComponentMap::loadSkinPicture(const std::string& fileName, int32_t standInWidth,
                                                 int32_t standInHeight) {
    const wxString path = wxString::FromUTF8(korAssetPath("skins/" + fileName));
    if (korBitmap::fileExists(path)) {
        auto* picture = new korBitmap(path, wxBITMAP_TYPE_ANY);
        if (picture->isUsable()) return picture;
        delete picture;
    }
    if (m_missingLogged.insert(fileName).second)
        KOR_LOG(KOR_LOG_WARNING, "Tweak picture \"skins/%s\" is missing or unreadable: a stand-in is drawn",
                fileName.c_str());
    return korTweakStandInPicture(standInWidth, standInHeight);
}

void korTweakComponentMap::append(tweakComponent c, const char* iconFile, bool topRow) {
    c.pIcon = loadSkinPicture(iconFile ? iconFile : "", kStandInSide, kStandInSide);
    c.iconWidth = c.pIcon->width;
    c.iconHeight = c.pIcon->height;
    if (topRow) {
        c.x = iTopRowX + c.iconWidth / 2;
        c.y = kTweakTopRowY;
        iTopRowX += c.iconWidth + kTweakTopRowGap;
    }
    m_components.push_back(c);
}

void korTweakComponentMap::fillFor(Ux_miscCoreAccess* module) {
    iCurrentColumn = 0;
    iTopRowX = kTweakTopRowStart;
    addFrequencyResponse();
    addThdAnalysis();
    addOscilloscope();
    addTransient();
    addImpulseResponse();
    addPicture("tweak_input.png", nullptr, -1, -1);
    iCurrentColumn += 1;
    const size_t before = m_components.size();
    if (module) module->OnCreateTweakComponents(this);
    if (m_components.size() == before) addPicture("tweak_none.png", "No editable components...", -1, -1);
    iCurrentColumn += 1;
    addPicture("tweak_output.png", nullptr, -1, -1);
}

namespace {

// A record of a kind with its edited record and label; in the current
// column when `column` is given.
tweakComponent record(int32_t kind, void* pStruct = nullptr, const char* label = nullptr, int32_t column = -1) {
    tweakComponent c;
    c.kind = kind;
    c.pStruct = pStruct;
    c.pLabel = label;
    c.column = column;
    return c;
}

// Filters and levels of either precision: the same record, the kind by precision.
tweakComponent filterRecord(int32_t kind, korcFilterSettings* settings, void* live, int32_t flag, const char* label,
                            int32_t option, int32_t column) {
    tweakComponent c = record(kind, settings, label, column);
    c.pLive = live;
    c.flag = flag;
    c.option = option;
    return c;
}
tweakComponent levelRecord(int32_t kind, float* levelDb, void* live, void* second, int32_t flag, const char* label,
                           int32_t column) {
    tweakComponent c = record(kind, levelDb, label, column);
    c.pStruct2 = second;
    c.pLive = live;
    c.flag = flag;
    return c;
}

}  // namespace

void korTweakComponentMap::addFrequencyResponse() {
    append(record(TWEAK_FREQUENCY_RESPONSE), "tweak_frequency_response.png", true);
}
void korTweakComponentMap::addThdAnalysis() { append(record(TWEAK_THD_ANALYSIS), "tweak_thd_analysis.png", true); }
void korTweakComponentMap::addOscilloscope() { append(record(TWEAK_OSCILLOSCOPE), "tweak_oscilloscope.png", true); }
void korTweakComponentMap::addTransient() { append(record(TWEAK_TRANSIENT), "tweak_transient.png", true); }
void korTweakComponentMap::addImpulseResponse() { append(record(TWEAK_IMPULSE_RESPONSE), "tweak_ir.png", true); }

void korTweakComponentMap::addPicture(const char* imageFile, const char* label, int32_t x, int32_t y) {
    tweakComponent c = record(TWEAK_PICTURE, nullptr, label, iCurrentColumn);
    c.x = x;
    c.y = y;
    append(c, imageFile, false);
}

void korTweakComponentMap::addSignalIO(korcSignalIOSettings* settings, void* liveStage) {
    tweakComponent c = record(TWEAK_SIGNAL_IO, settings, "Signal input / output", iCurrentColumn);
    c.option = 0;
    c.pLive = liveStage;
    c.flag = 1;
    append(c, "tweak_signalio.png", true);
}

void korTweakComponentMap::addTube(korcTubeSettings* settings, const char* label, void* liveStage, int32_t,
                                   int32_t option) {
    tweakComponent c = record(TWEAK_TUBE, settings, label, iCurrentColumn);
    c.option = option;
    c.pLive = liveStage;
    c.flag = 1;
    // The icon follows the stage's configuration at this call only.
    const bool pentode = settings && settings->configuration != 0;
    append(c, pentode ? "tweak_pentode.png" : "tweak_tube_v2.png", false);
}

void korTweakComponentMap::addGenfilter(korcFilterSettings* settings, korcGenfilter<float, 0>* live, int32_t flag,
                                        const char* label, int32_t option) {
    append(filterRecord(TWEAK_GENFILTER, settings, live, flag, label, option, iCurrentColumn), "tweak_genfilter.png",
           false);
}

void korTweakComponentMap::addGenfilter(korcFilterSettings* settings, korcGenfilter<double, 1>* live, int32_t flag,
                                        const char* label, int32_t option) {
    append(filterRecord(TWEAK_GENFILTER_DOUBLE, settings, live, flag, label, option, iCurrentColumn),
           "tweak_genfilter.png", false);
}

void korTweakComponentMap::addTonestack(korcTonestackSettings* settings, const char* label, int32_t option,
                                        int32_t x, int32_t y) {
    tweakComponent c = record(TWEAK_TONESTACK, settings, label, iCurrentColumn);
    c.option = option;
    c.x = x;
    c.y = y;
    append(c, "tweak_tonestack.png", false);
}

void korTweakComponentMap::addPowerSupply(korcPowerSupplySettings* settings, void* liveSupply) {
    tweakComponent c = record(TWEAK_POWER_SUPPLY, settings, "Power supply");
    c.pLive = liveSupply;
    c.flag = 1;
    append(c, "tweak_rectifier.png", true);
}

void korTweakComponentMap::addPowerSupply35(korcPowerSupply35Settings* settings, void* liveSupply) {
    tweakComponent c = record(TWEAK_POWER_SUPPLY_35, settings, "Power supply");
    c.pLive = liveSupply;
    c.flag = 1;
    append(c, "tweak_powersupply35.png", true);
}

void korTweakComponentMap::addNFB(float* coefficient) {
    append(record(TWEAK_NFB, coefficient, "Feedback loop (NFB)"), "tweak_nfb.png", true);
}

void korTweakComponentMap::addDb(float* levelDb, float* liveObject, void* second, int32_t flag, const char* label) {
    append(levelRecord(TWEAK_DB, levelDb, liveObject, second, flag, label, iCurrentColumn), "tweak_db.png", false);
}

void korTweakComponentMap::addDb(float* levelDb, double* liveObject, void* second, int32_t flag, const char* label) {
    append(levelRecord(TWEAK_DB_DOUBLE, levelDb, liveObject, second, flag, label, iCurrentColumn), "tweak_db.png",
           false);
}

void korTweakComponentMap::addFloat32(float* value, void* liveObject, const char* label, float rangeA, float rangeB,
                                      float curve) {
    tweakComponent c = record(TWEAK_FLOAT32, value, label, iCurrentColumn);
    c.fRangeA = rangeA;
    c.fRangeB = rangeB;
    c.fCurve = curve;
    c.pLive = liveObject;
    c.flag = 1;
    append(c, "tweak_coeff.png", false);
}

void korTweakComponentMap::addTransformer(korcTransformerSettings* settings) {
    append(record(TWEAK_TRANSFORMER, settings, "Output transformer"), "tweak_transformer.png", true);
}
