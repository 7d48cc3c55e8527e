// kor_bankgen: builds the factory bank through the engine itself and writes
// it as a bank file.
//
//   kor_bankgen INSTALL_FOLDER OUTPUT.bank SCRATCH_FOLDER
//
// INSTALL_FOLDER holds the generated assets (keys, impulses) the engine and
// the modules read; SCRATCH_FOLDER becomes the engine's data folder for the
// run. Each program is made as a player makes it: modules inserted by name,
// set through their parameter calls, the amp's proposed cabinet loaded into a
// convolver after it, and the chain's output level trimmed so that a plucked
// guitar reads -20 dBFS RMS with its peaks below -1 dBFS (in 0.5 dB steps).
// The same inputs give the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "primitives/korAudioPlugin/core/korModuleDefs.h"
#include "primitives/korAudioPlugin/engine/korHeadlessHost.h"
#include "primitives/korAudioPlugin/engine/korPresetChunk.h"
#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/korAudioPlugin/presets/korBankFile.h"
#include "primitives/korAudioPlugin/presets/korBankSource.h"
#include "primitives/sessionlog/korPaths.h"
#include "product/CreateDestroy.h"
#include "tools/bankgen/korFactoryPrograms.h"
#include "tools/bankgen/korPluckedStrings.h"

namespace {


using Engine = korcGenericNative<float, 0>;

constexpr float kRate = 44100.0f;
constexpr int32_t kBlock = 64;
constexpr double kTargetRmsDb = -20.0;
constexpr double kPeakCeilingDb = -1.0;

int fail(const std::string& text) {
    std::fprintf(stderr, "kor_bankgen: %s\n", text.c_str());
    return 1;
}

bool buildChain(Engine& engine, const korFactoryProgram& p, std::string& error) {
    const int32_t convolver = engine.findModuleCore("convolver");
    for (const korFactoryModule& spec : p.chain) {
        const int32_t index = engine.findModuleCore(spec.name);
        if (index < 0 || !engine.insertModuleLast(index)) {
            error = std::string("\"") + p.name + "\": no module \"" + spec.name + "\"";
            return false;
        }
        Ux_miscCoreAccess* m = engine.getModules().back();
        for (const korFactorySetting& s : spec.settings) {
            const bool taken = s.isSwitch ? m->setParameterBool(s.id, s.value != 0.0f) : m->setParameterFloat(s.id, s.value);
            if (!taken) {
                error = std::string("\"") + p.name + "\": " + spec.name + " refuses parameter " + std::to_string(s.id);
                return false;
            }
        }
        if (spec.cabinet) {
            const std::string cabinet = m->getDefaultCabinet();
            if (cabinet.empty() || convolver < 0 || !engine.insertModuleAfter(m, convolver)) {
                error = std::string("\"") + p.name + "\": " + spec.name + " proposes no cabinet";
                return false;
            }
            Ux_miscCoreAccess* c = engine.getModules()[static_cast<size_t>(engine.getModuleIndex(m) + 1)];
            c->loadDefaultCabinet(cabinet);
        }
    }
    return true;
}

// RMS and peak (dBFS, the louder channel) of the chain over the test signal.
void measure(Engine& engine, const std::vector<float>& input, double& rmsDb, double& peakDb) {
    std::vector<float> left(kBlock), right(kBlock);
    double sum[2] = {0, 0}, peak = 0;
    for (size_t at = 0; at < input.size(); at += kBlock) {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(kBlock, input.size() - at));
        std::copy_n(input.data() + at, n, left.data());
        std::copy_n(input.data() + at, n, right.data());
        float* io[2] = {left.data(), right.data()};
        engine.processNonInterleaved(io, io, n);
        for (int32_t i = 0; i < n; ++i) {
            sum[0] += double(left[i]) * left[i];
            sum[1] += double(right[i]) * right[i];
            peak = std::max({peak, std::fabs(double(left[i])), std::fabs(double(right[i]))});
        }
    }
    const double meanSquare = std::max(sum[0], sum[1]) / static_cast<double>(input.size());
    rmsDb = meanSquare > 0 ? 10.0 * std::log10(meanSquare) : -300.0;
    peakDb = peak > 0 ? 20.0 * std::log10(peak) : -300.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return fail("usage: kor_bankgen INSTALL_FOLDER OUTPUT.bank SCRATCH_FOLDER");
    const std::string install = argv[1], output = argv[2], scratch = argv[3];
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    std::filesystem::create_directories(scratch, ec);
    setenv("KESTRUNE_INSTALL_DIR", install.c_str(), 1);
    setenv("KESTRUNE_DATA_DIR", scratch.c_str(), 1);
    // No bank is read while the new one is made: with every id writable
    // there are no factory banks to load at start.
    if (FILE* f = std::fopen((scratch + "/options.ini").c_str(), "wb")) {
        std::fputs("[options]\r\nbank write permission from id = 0\r\n", f);
        std::fclose(f);
    }

    korHeadlessHost host("Bank generator");
    createOurNativePlug(host);
    Engine* engine = host.getFloatEngine(0);
    if (!engine) return fail("no engine");
    engine->setExternalSampleRate(kRate);
    engine->setMaxBlockSize(kBlock);
    if (!engine->prepareProcessing()) return fail("the engine could not prepare processing");

    const std::vector<float> guitar = korPluckedStrings(kRate, 2.0);
    korBankHeader header{};
    header.version = KOR_BANK_VERSION;
    header.bankId = 0;
    korBankNameToField(header.name, KOR_FACTORY_BANK_NAME);
    std::vector<korLoadedRecord> records;
    int32_t id = 0;
    int status = 0;
    for (const korFactoryProgram& p : korFactoryPrograms()) {
        // Each program is measured as a stream of its own: nothing of the
        // one before plays out into it.
        engine->OnStopStream();
        engine->resetPreset();
        std::string error;
        if (!buildChain(*engine, p, error)) {
            status = fail(error);
            break;
        }
        double rmsDb = 0, peakDb = 0;
        measure(*engine, guitar, rmsDb, peakDb);
        double trim = std::min(kTargetRmsDb - rmsDb, kPeakCeilingDb - peakDb);
        trim = std::clamp(std::floor(trim * 2.0) / 2.0, KOR_OUTPUT_ADJUST_MIN_DB, KOR_OUTPUT_ADJUST_MAX_DB);
        engine->setHeaderParameterFloat(KOR_CTRL_OUTPUT_LEVEL, static_cast<float>(trim));
        engine->setProgramNameText(p.name);
        void* data = nullptr;
        int32_t size = 0;
        if (!engine->getPreset(&data, &size) || !data || size <= 0) {
            status = fail(std::string("\"") + p.name + "\" could not be stored");
            break;
        }
        korLoadedRecord r{};
        r.head.presetId = id++;
        korBankNameToField(r.head.name, p.name);
        // A bank record names no program: its position is its own.
        korWriteChunkProgramTag(static_cast<uint8_t*>(data), static_cast<size_t>(size), {});
        r.payload.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        delete[] static_cast<uint8_t*>(data);
        records.push_back(std::move(r));
        std::printf("%2d %-26s %3zu modules  level %+5.1f dB  (chain %.1f dBFS RMS, peak %.1f dBFS)\n", id - 1, p.name,
                    engine->getModules().size(), trim, rmsDb, peakDb);
    }
    engine->resetPreset();
    engine->unprepareProcessing();
    destroyEngines(host);
    if (status != 0) return status;

    const std::vector<uint8_t> image = korMakeBankImage(header, records);
    std::filesystem::create_directories(std::filesystem::path(output).parent_path(), ec);
    if (!korWriteFileReplacing(output, {image.data()}, {image.size()})) return fail("cannot write " + output);
    std::filesystem::remove_all(scratch, ec);
    return 0;
}
