#include "primitives/korModeling/tweak/TweakModuleDB.h"

#include "primitives/korAudioPlugin/core/korModuleDefs.h"
#include "primitives/korModeling/tweakmap/korTweakPages.h"

void korWriteLevelGains(float levelDb, const korLevelTargets& t) {
    const double gain = korDbToGain(static_cast<double>(levelDb));
    for (int32_t i = 0; i < t.count; ++i) {
        if (t.gain) korTweakStore(t.gain + i, static_cast<float>(gain));
        if (t.inverse) korTweakStore(t.inverse + i, static_cast<float>(1.0 / gain));
        if (t.gainD) korTweakStore(t.gainD + i, gain);
        if (t.inverseD) korTweakStore(t.inverseD + i, 1.0 / gain);
    }
}

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleDB, wxDialog);

TweakModuleDB::TweakModuleDB() : korTweakPage({.doneCode = 1, .applyOnDone = false, .centre = false}) {}

TweakModuleDB::TweakModuleDB(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                             const wxSize& size, long style)
    : TweakModuleDB() {
    Create(parent, id, caption, pos, size, style);
}

void TweakModuleDB::CreateControls() {
    m_pLevel = addSlider(pageSizer(), {.id = kLevelId, .size = {175, 16}, .initial = 0, .label = "Level",
                                       .maximum = 32, .minimum = -32, .format = "%.2f dB", .stretch = true});
    addClosingButton(pageSizer(), "Done");
}

void TweakModuleDB::bindLevel(float* levelDb) {
    bindLive(m_pLevel, levelDb, korTweakGuard::Logged,
             [this] { korWriteLevelGains(sliderValue(m_pLevel), m_targets); });
}

void TweakModuleDB::setStruct(void* levelDb) {
    setStruct(static_cast<float*>(levelDb), static_cast<float*>(nullptr), static_cast<float*>(nullptr), 0);
}

void TweakModuleDB::setStruct(float* levelDb, float* gain, float* inverse, int32_t count) {
    m_targets = {.gain = gain, .inverse = inverse, .count = gain ? count : 0};
    bindLevel(levelDb);
}

void TweakModuleDB::setStruct(float* levelDb, double* gain, double* inverse, int32_t count) {
    m_targets = {.gainD = gain, .inverseD = inverse, .count = gain ? count : 0};
    bindLevel(levelDb);
}

// The detail dialog opens the page for a level of either precision: the
// component's value is the stored level, its live object the gain, its
// second pointer the inverse gain (or null), its flag the count.
namespace {
template <typename T>
void openLevelPage(const korTweakPageRequest& r) {
    const tweakComponent& c = *r.component;
    korRunTweakPage<TweakModuleDB>(r, [&](TweakModuleDB& page) {
        page.setStruct(static_cast<float*>(c.pStruct), static_cast<T*>(c.pLive), static_cast<T*>(c.pStruct2), c.flag);
    });
}
const korTweakPageRegistrar g_floatLevel(TWEAK_DB, &openLevelPage<float>);
const korTweakPageRegistrar g_doubleLevel(TWEAK_DB_DOUBLE, &openLevelPage<double>);
}  // namespace
