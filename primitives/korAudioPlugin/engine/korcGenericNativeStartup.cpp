// The engine's second construction step and the processor-load estimates.
#include <cstdio>

#include "primitives/korAudioPlugin/engine/korFormatWrapper.h"
#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/sessionlog/korPaths.h"
#include "primitives/korAudioPlugin/presets/korPresetManager.h"
#include "primitives/korTextFile/korTextFile.h"
#include "primitives/korAudioPlugin/engine/korScopeName.h"
#include "primitives/sessionlog/korLog.h"

namespace {

// A number of "performance.ini": -1 when the key is missing or the value is
// not a number.
double readEstimate(korTextFile& file, const std::string& key) {
    std::string text;
    if (!file.getSectionValue("Processor", key, text, false)) return -1.0;
    double v = -1.0;
    // sscanf takes a leading number and ignores what follows, so "12.5 x" reads as 12.5. A written
    // 0 comes back as 0, which keeps it distinct from the -1 of a missing key.
    if (std::sscanf(text.c_str(), "%lf", &v) != 1) return -1.0;
    return v;
}

}  // namespace

// Either id may be -1, meaning not forced: the bank then comes from the preset manager and the
// program becomes 0.
template <typename T, int B>
void korcGenericNative<T, B>::postCtor(int32_t forcedBankId, int32_t forcedProgramId) {
    KOR_GN_SCOPE("postCtor");
    if (m_pHost) {
        std::string kind;
        m_pHost->getHostName(&kind);
        KOR_LOG(KOR_LOG_STATUS, "We are a %s", kind.c_str());
    }
    KOR_LOG(KOR_LOG_STATUS, "Program built %s", __DATE__);

    LoadModuleCoreCategories();
    LoadModuleCoreList();
    // This walks m_moduleCores, so the module list has to be loaded before it.
    loadPerformanceEstimates();

    KOR_LOG(KOR_LOG_STATUS, "Asked to set default preset: %d %d", forcedBankId, forcedProgramId);
    int32_t bank = forcedBankId;
    if (bank == -1) {
        // Without a preset manager the bank stays -1 and is passed to selectBank like that.
        bank = m_pPresetManager ? m_pPresetManager->getFirstAvailableBankID() : -1;
    } else {
        KOR_LOG(KOR_LOG_STATUS, "Forcing bank %d on startup", bank);
    }
    int32_t program = forcedProgramId;
    if (program == -1) {
        program = 0;
    } else {
        KOR_LOG(KOR_LOG_STATUS, "Forcing program %d on startup", program);
    }
    // loadProgram is given a program number and no bank, so the bank has to be selected first.
    selectBank(bank);
    loadProgram(program);

    // The hook comes last, after the lists, the estimates and the startup program have been dealt
    // with.
    OnPostCtor();
}

template <typename T, int B>
void korcGenericNative<T, B>::loadPerformanceEstimates() {
    korTextFile file(korDataFolder() + "/performance.ini");
    // The estimates are optional: with no readable file the method returns and adds none.
    if (!file.Exists() || !file.Open()) return;
    for (const MODULE_CORE_INFO& entry : m_moduleCores) {
        if (entry.isWithdrawn()) continue;
        // The keys are the entry name plus a suffix, so an entry "Foo" is looked up as "Foo mono"
        // and "Foo stereo".
        double mono = readEstimate(file, entry.name + " mono");
        double stereo = readEstimate(file, entry.name + " stereo");
        // An exact 0 is filled in from the other figure: mono 3 with stereo 0 gives stereo 6, and
        // stereo 6 with mono 0 gives mono 3. A missing key reads as -1, matches neither test and
        // is stored as -1.
        if (stereo == 0.0 && mono > 0.0) stereo = 2.0 * mono;
        if (mono == 0.0 && stereo > 0.0) mono = stereo * 0.5;
        m_performanceEstimates.push_back({entry.name, mono, stereo});

        double fraction = -1.0;
        for (const auto& p : m_performanceEstimates) {
            if (p.name == entry.name) {
                // A stereo estimate of 2 gives 2 * 44100 / 1000000 = 0.0882, logged as 8.82 %.
                fraction = p.stereo * 44100.0 / 1000000.0;
                break;
            }
        }
        KOR_LOG(KOR_LOG_TEXT_DUMP, "Module %s consumes %.02f %% CPU at 44100 samplerate, stereo.",
                entry.name.c_str(), fraction * 100.0);
    }
    file.Close();
}

template class korcGenericNative<float, 0>;
template class korcGenericNative<double, 1>;
