#include "product/CreateDestroy.h"

#include <string>

#include "primitives/korAudioPlugin/engine/korFormatWrapper.h"
#include "primitives/korAudioPlugin/engine/korOptionValues.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/korTextFile/korTextFile.h"
#include "primitives/sessionlog/korFile.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"
#include "product/FerroNative_Vesk.h"

namespace {

// The "qualitymode" value of the options file; "nan" when the file or the
// key is missing.
std::string readQualityMode() {
    const std::string folder = korDataFolder();
    if (folder.empty()) return KOR_OPTION_MISSING;
    korTextFile* file = new korTextFile(folder + "/" + KOR_OPTIONS_FILE);
    std::string value = KOR_OPTION_MISSING;
    if (korReadOptionsFile(*file)) value = file->getValue(KOR_OPT_QUALITY_MODE, KOR_OPTION_MISSING);
    delete file;
    return value;
}

}  // namespace

bool korIsQualityModeOn(const std::string& value) {
    return korParseOptionBool(value, KOR_OPT_QUALITY_MODE_DEFAULT);
}

void createOurNativePlug(korFormatWrapper& wrapper) {
    korMessageSetCaption(KOR_PRODUCT_NAME);
    korGetProgramPath();
    const std::string install = korGetInstallDir(KOR_PRODUCT_NAME, KOR_MAKER_NAME);
    (void)install;
    korJoinInstallPath("");
    // Saves killed half-way (a crash, a host killed) leave their temporaries
    // beside the files they were replacing; the old files are whole.
    korFile::RemoveStaleTemporaries(korDataFolder());

    const bool quality = korIsQualityModeOn(readQualityMode());
    KOR_LOG_SCOPE("createOurNativePlug");
    korcGenericNative<float, 0>* floatEngine = nullptr;
    korcGenericNative<double, 1>* doubleEngine = nullptr;
    if (quality) {
        doubleEngine = new FerroNative_Vesk<double, 1>(&wrapper);
        wrapper.setDoubleEngine(0, doubleEngine);
        doubleEngine->postCtor(-1, -1);
    } else {
        floatEngine = new FerroNative_Vesk<float, 0>(&wrapper);
        wrapper.setFloatEngine(0, floatEngine);
        floatEngine->postCtor(-1, -1);
    }
    {
        KOR_LOG_SCOPE("korFormatWrapper::selectEngine");
        wrapper.selectEngine(0, quality ? korFormatWrapper::KOR_TABLE_DOUBLE : korFormatWrapper::KOR_TABLE_FLOAT);
    }
}

void destroyEngines(korFormatWrapper& wrapper) {
    // Nothing reaches an engine through the wrapper while it goes. Only
    // index 0 is ever filled by the factory; any other engine a host stored
    // is the wrapper's as well and goes the same way.
    wrapper.clearCurrentEngine();
    for (int32_t i = 0; i < korFormatWrapper::KOR_ENGINE_SLOTS; ++i) {
        if (auto* e = wrapper.getFloatEngine(i)) {
            wrapper.setFloatEngine(i, nullptr);
            delete e;
        }
        if (auto* e = wrapper.getDoubleEngine(i)) {
            wrapper.setDoubleEngine(i, nullptr);
            delete e;
        }
    }
}
