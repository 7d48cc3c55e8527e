// Members, construction, destruction and the small operations of the engine.
#include "primitives/korAudioPlugin/engine/korcGenericNative.h"

#include <cstdio>
#include "primitives/sessionlog/korPaths.h"

#include <cmath>
#include <cstring>

#include "primitives/korAudioPlugin/engine/korOptionValues.h"
#include "primitives/korAudioPlugin/presets/korPresetManager.h"
#include "primitives/korAudioPlugin/engine/korScopeName.h"
#include "primitives/sessionlog/korLog.h"

namespace {

// Anti-denormal noise table length.
constexpr int32_t kDenormalNoiseLength = 1024;

}  // namespace

template <typename T, int B>
void korcControlCallback_GN<T, B>::OnControlDown() {
    if (m_pEngine) m_pEngine->forceEndAutomation();
}

template <typename T, int B>
void korcControlCallback_GN<T, B>::OnControlUp() {
    if (m_pEngine) m_pEngine->endAutomation();
}

template <typename T, int B>
korcGenericNative<T, B>::korcGenericNative(korFormatWrapper* host)
    : m_pHost(host), fSilenceThreshold(static_cast<T>(std::exp(-80.0 / KOR_DB_DIVISOR))) {
    KOR_GN_SCOPE("korcGenericNative");
    // The containers and the lock exist: the session log may start now.
    startSessionLog();

    m_installDir = korDataFolder();
    m_programBank.iCurrentBank = -1;
    m_programBank.iCurrentProgram = -1;

    const int32_t writeThreshold =
        readOptionInt(KOR_OPT_BANK_WRITE_PERMISSION, KOR_OPT_BANK_WRITE_PERMISSION_DEFAULT);
    m_pPresetManager = createPresetManager(writeThreshold, korDataFolder(), korInstallFolder());

    loadDisplayOptions();

    iCriticalThreadId = 0xCDCDCDCDu;
    iSkipCounter = 0;
    m_StartFade = 0;
    m_SkipFade = -1;
    bSwitchFadeOut = false;
    bSwitchFadeIn = false;
    m_sampleRate = 44100.0f;
    iActiveChannels = -1;
    iChunkSize = 0;
    bMidiLearn = true;

    setHeaderParameterFloat(KOR_CTRL_OUTPUT_LEVEL, 0.0f);
    setHeaderParameterFloat(KOR_CTRL_INPUT_LEVEL, 0.0f);

    // Anti-denormal noise: (r mod 1024 - 512) x 1e-20 per entry.
    if (m_DenormalNoise.grow<T>(kDenormalNoiseLength)) {
        T* noise = m_DenormalNoise.data<T>();
        uint32_t seed = 0x12345678u;
        for (int32_t i = 0; i < kDenormalNoiseLength; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const int32_t r = static_cast<int32_t>((seed >> 12) % 1024u);
            noise[i] = static_cast<T>(static_cast<float>(r - 512) * 1e-20f);
        }
        iDenormalNoiseLength = kDenormalNoiseLength;
    }

    m_paramMap.clear();

    for (auto& p : m_stockParameters) p = STOCK_PARAMETER_INFO{};

    m_iCurrentAutomatableParameter = -1;
    m_pControlCallback = new korcControlCallback_GN<T, B>(this);
}

template <typename T, int B>
korcGenericNative<T, B>::~korcGenericNative() {
    KOR_GN_SCOPE("~korcGenericNative");
    // A program change handed over by the audio thread finishes first.
    finishProgramChanges();
    deleteCurrentModules();
    // A chain still fading out of a change, then the modules still waiting
    // for the GUI thread, go with the engine.
    disposeRetiredChain(false);
    std::vector<Ux_miscCoreAccess*> retired;
    {
        korCriticalSectionLocker lock(m_lock);
        retired.swap(m_retiredModules);
    }
    for (Ux_miscCoreAccess* module : retired) finishRetiring(module);
    buryRetired();
    if (m_pPresetManager) releasePresetManager(m_pPresetManager);
    m_pPresetManager = nullptr;
    delete m_pControlCallback;
    m_pControlCallback = nullptr;
    if (!m_bankTempPath.empty()) std::remove(m_bankTempPath.c_str());
}

template <typename T, int B>
Ux_korEditor* korcGenericNative<T, B>::getMainGUI() {
    return m_pGUI;
}

template <typename T, int B>
void korcGenericNative<T, B>::clearMainGUI() {
    // Under the engine lock, which every reader of the editor pointer off
    // the GUI thread holds.
    korCriticalSectionLocker lock(m_lock);
    m_pGUI = nullptr;
}

template <typename T, int B>
bool korcGenericNative<T, B>::resetPreset() {
    korChangeFade fade(*this);
    return OnSetPreset(nullptr, 0, true);
}

template <typename T, int B>
korControlCallback* korcGenericNative<T, B>::getControlCallback() {
    return m_pControlCallback;
}

template <typename T, int B>
int32_t korcGenericNative<T, B>::getModuleIndex(Ux_miscCoreAccess* module) {
    if (!module) return -2;
    // Under the lock: the faces ask from the GUI thread while a program
    // change rebuilds the chain on another thread.
    korCriticalSectionLocker lock(m_lock);
    for (size_t i = 0; i < m_Modules.size(); ++i)
        if (m_Modules[i] == module) return static_cast<int32_t>(i);
    return -1;
}

template <typename T, int B>
int32_t korcGenericNative<T, B>::getModuleCount() {
    // Under the lock: a program change may be rebuilding the chain on the
    // program-change thread.
    korCriticalSectionLocker lock(m_lock);
    return static_cast<int32_t>(m_Modules.size());
}

template <typename T, int B>
const char* korcGenericNative<T, B>::getVendorText() {
    return "Dunmor Electronics";
}

template <typename T, int B>
const char* korcGenericNative<T, B>::getProductText() {
    return "Sample plug-in";
}

template <typename T, int B>
void korcGenericNative<T, B>::OnCpuLoad(float percent) {
    if (m_pGUI) m_pGUI->OnCpuLoad(percent);
}

template <typename T, int B>
void korcGenericNative<T, B>::setSwitchFade(bool fadeIn) {
    if (fadeIn)
        bSwitchFadeIn = true;
    else
        bSwitchFadeOut = true;
}

template class korcControlCallback_GN<float, 0>;
template class korcControlCallback_GN<double, 1>;
template class korcGenericNative<float, 0>;
template class korcGenericNative<double, 1>;
