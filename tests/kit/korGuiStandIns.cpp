/*
 * Records each call a module makes on its detail dialog as one Entry, so a test can compare kinds,
 * labels, pointers and numbers afterwards. Every add... method goes through add(), which appends
 * the entry with kind, label and current column, and then fills in the fields its call carries.
 * Fields a call does not carry keep the defaults of Entry. The recorded pointers are stored as
 * given and not followed.
 */
#include "korGuiStandIns.h"

// The reference points into the entries vector, so it holds only until the next add() may move the
// storage; callers fill it at once. A null label is stored as an empty string.
korTweakRecorder::Entry& korTweakRecorder::add(const char* kind, const char* label) {
    Entry e;
    e.kind = kind;
    e.label = label ? label : "";
    e.column = iCurrentColumn;
    entries.push_back(e);
    return entries.back();
}

std::vector<korTweakRecorder::Entry> korTweakRecorder::ofKind(const std::string& kind) const {
    std::vector<Entry> r;
    for (const Entry& e : entries)
        if (e.kind == kind) r.push_back(e);
    return r;
}

void korTweakRecorder::addPicture(const char* imageFile, const char* label, int32_t x, int32_t y) {
    Entry& e = add("picture", label);
    e.image = imageFile ? imageFile : "";
    e.x = x;
    e.y = y;
}

// The call brings no label, so a fixed one is recorded. The flag of 1 is set here as well and does
// not come from the module.
void korTweakRecorder::addSignalIO(korcSignalIOSettings* settings, void* liveStage) {
    Entry& e = add("signalio", "Signal input / output");
    e.pStruct = settings;
    e.pLive = liveStage;
    e.flag = 1;
}

// The unnamed fourth argument is dropped, so a test cannot see its value in the entry.
void korTweakRecorder::addTube(korcTubeSettings* settings, const char* label, void* liveStage, int32_t,
                               int32_t option) {
    Entry& e = add("tube", label);
    e.pStruct = settings;
    e.pLive = liveStage;
    e.option = option;
    e.flag = 1;
}

void korTweakRecorder::addGenfilter(korcFilterSettings* settings, korcGenfilter<float, 0>* live, int32_t flag,
                                    const char* label, int32_t option) {
    Entry& e = add("genfilter", label);
    e.pStruct = settings;
    e.pLive = live;
    e.flag = flag;
    e.option = option;
}

// pLive is a void pointer, so bLiveIsDouble is what tells this overload's entry from the float
// one.
void korTweakRecorder::addGenfilter(korcFilterSettings* settings, korcGenfilter<double, 1>* live, int32_t flag,
                                    const char* label, int32_t option) {
    Entry& e = add("genfilter", label);
    e.pStruct = settings;
    e.pLive = live;
    e.bLiveIsDouble = true;
    e.flag = flag;
    e.option = option;
}

void korTweakRecorder::addTonestack(korcTonestackSettings* settings, const char* label, int32_t option, int32_t x,
                                    int32_t y) {
    Entry& e = add("tonestack", label);
    e.pStruct = settings;
    e.option = option;
    e.x = x;
    e.y = y;
}

void korTweakRecorder::addPowerSupply(korcPowerSupplySettings* settings, void* liveSupply) {
    Entry& e = add("powersupply", "Power supply");
    // Replaces the column that add() took from iCurrentColumn: this entry reads -1 whichever
    // column was current.
    e.column = -1;
    e.pStruct = settings;
    e.pLive = liveSupply;
    e.flag = 1;
}

void korTweakRecorder::addPowerSupply35(korcPowerSupply35Settings* settings, void* liveSupply) {
    Entry& e = add("powersupply35", "Power supply");
    e.column = -1;
    e.pStruct = settings;
    e.pLive = liveSupply;
    e.flag = 1;
}

void korTweakRecorder::addNFB(float* coefficient) {
    Entry& e = add("nfb", "Feedback loop (NFB)");
    e.column = -1;
    e.pStruct = coefficient;
}

// pStruct holds the level's address and pStruct2 the second pointer, so the two can be checked
// apart.
void korTweakRecorder::addDb(float* levelDb, float* liveObject, void* second, int32_t flag, const char* label) {
    Entry& e = add("db", label);
    e.pStruct = levelDb;
    e.pStruct2 = second;
    e.pLive = liveObject;
    e.flag = flag;
}

void korTweakRecorder::addDb(float* levelDb, double* liveObject, void* second, int32_t flag, const char* label) {
    Entry& e = add("db", label);
    e.pStruct = levelDb;
    e.pStruct2 = second;
    e.pLive = liveObject;
    e.bLiveIsDouble = true;
    e.flag = flag;
}

void korTweakRecorder::addFloat32(float* value, void* liveObject, const char* label, float rangeA, float rangeB,
                                  float curve) {
    // The range ends are kept in the order given, without sorting, so a reversed range stays
    // visible.
    Entry& e = add("float32", label);
    e.pStruct = value;
    e.pLive = liveObject;
    e.rangeA = rangeA;
    e.rangeB = rangeB;
    e.curve = curve;
    e.flag = 1;
}

void korTweakRecorder::addTransformer(korcTransformerSettings* settings) {
    Entry& e = add("transformer", "Output transformer");
    e.column = -1;
    e.pStruct = settings;
}
