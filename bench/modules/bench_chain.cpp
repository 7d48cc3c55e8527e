// bench_chain: runs a chain of built modules over a WAV file and reports what
// it cost, so that the chain's sound and price can be set beside other
// processors: the output WAV to listen to, CPU seconds per second of audio.
//
//   bench_chain [options] INPUT.wav OUTPUT.wav MODULE [MODULE ...]
//   bench_chain --factory [--engine 32|64] [--short-partitions] [--modules] [--only NAME] [--direct-cabinet]
//
// Each module runs with its defaults, or with the settings of the first
// module of that name in the program file given with --program. --factory
// is the headroom benchmark: it plays every program of the installed factory
// bank (plucked strings at 48 kHz in blocks of 64 frames) and prints a table
// of each one's mean, 99th percentile and worst block against the block's
// deadline and how many instances of it fit one core with no late block,
// with --modules also what each module of the chain costs and which of them
// fill the worst block.
//
// The installation folder (impulses, the factory bank) is found as the hosts
// find it. A module that reports it could not load its file (a cabinet or a
// room impulse) makes the run fail with the module and the file named, so no
// figure is ever given for a chain that played without its impulses.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "primitives/korAudioPlugin/core/korPresetHeader.h"
#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/korAudioPlugin/presets/korBankFile.h"
#include "primitives/korAudioPlugin/presets/korBankSource.h"
#include "primitives/korConvolver/korcFFTConvolver.h"
#include "primitives/kormmFileHandling/kormmFileHandling.h"
#include "bench/korChainEngine.h"
#include "modules/cabinet/korCabinetPartitions.h"
#include "modules/frame/korModuleServices.h"
#include "primitives/sessionlog/korPaths.h"
#include "tools/bankgen/korPluckedStrings.h"

namespace {

const char* kUsage =
    "usage: bench_chain [options] INPUT.wav OUTPUT.wav MODULE [MODULE ...]\n"
    "\n"
    "Runs the named modules, in order, over INPUT.wav (RIFF or Wave64, mono or\n"
    "stereo) and writes OUTPUT.wav (32-bit float, the input's channel count).\n"
    "Prints the CPU seconds spent per second of audio.\n"
    "\n"
    "options:\n"
    "  --program FILE   settings from a program file: each named module takes the\n"
    "                   settings of the first module of that name in the program;\n"
    "                   modules the program does not hold run with their defaults\n"
    "  --block N        frames per processing block (1..65536, default 256)\n"
    "  --engine 32|64   the 32-bit (float) or 64-bit (double) engine (default 32)\n"
    "  --list           print the names of the built modules and exit\n"
    "  --factory        the headroom table of every factory program (48 kHz,\n"
    "                   64-frame blocks, plucked strings): mean, p99 and worst\n"
    "                   block against the deadline and instances per core, with\n"
    "                   the convolvers' work spread in small steps, spread with\n"
    "                   whole transforms as steps, and done all at once\n"
    "  --modules        with --factory: each module's mean and worst block and\n"
    "                   what each takes of the program's worst block\n"
    "  --only NAME      with --factory: the factory program of that name only\n"
    "  --short-partitions  the convolvers hold every impulse in partitions of\n"
    "                   their block length only (no longer partitions for the\n"
    "                   long ones), to compare the two\n"
    "  --direct-cabinet  the 64-bit cabinet convolver sums every impulse\n"
    "                   directly (no partitions), to compare the two\n"
    "  --help           print this text and exit\n";

struct Options {
    std::string input, output, program;
    std::vector<std::string> modules;
    int32_t block = 256;
    int engineBits = 32;
    bool list = false;
    bool factory = false;
    bool shortPartitions = false;
    bool perModule = false;
    std::string only;  // --factory: this program alone
    bool directCabinet = false;
};

int fail(const std::string& text) {
    std::fprintf(stderr, "bench_chain: %s\n", text.c_str());
    return 2;
}

// 0 when parsed, otherwise the exit code (1 for --help, which is not an error).
int parse(int argc, char** argv, Options& o) {
    std::vector<std::string> plain;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) return nullptr;
            (void)what;
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 1;
        } else if (a == "--list") {
            o.list = true;
        } else if (a == "--factory") {
            o.factory = true;
        } else if (a == "--only") {
            const char* v = value("NAME");
            if (!v) return fail("--only needs a program name");
            o.only = v;
        } else if (a == "--modules") {
            o.perModule = true;
        } else if (a == "--short-partitions") {
            o.shortPartitions = true;
        } else if (a == "--direct-cabinet") {
            o.directCabinet = true;
        } else if (a == "--program") {
            const char* v = value("FILE");
            if (!v) return fail("--program needs a file name");
            o.program = v;
        } else if (a == "--block") {
            const char* v = value("N");
            char* end = nullptr;
            const long n = v ? std::strtol(v, &end, 10) : 0;
            if (!v || *end != 0 || n < 1 || n > 65536) return fail("--block needs a number from 1 to 65536");
            o.block = static_cast<int32_t>(n);
        } else if (a == "--engine") {
            const char* v = value("32|64");
            if (!v || (std::strcmp(v, "32") != 0 && std::strcmp(v, "64") != 0))
                return fail("--engine needs 32 or 64");
            o.engineBits = std::atoi(v);
        } else if (a.size() > 1 && a[0] == '-') {
            return fail("unknown option \"" + a + "\" (see --help)");
        } else {
            plain.push_back(a);
        }
    }
    if (o.list || o.factory) return 0;
    if (plain.size() < 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    o.input = plain[0];
    o.output = plain[1];
    o.modules.assign(plain.begin() + 2, plain.end());
    return 0;
}

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

std::string builtNames(std::vector<MODULE_CORE_INFO>& catalogue) {
    std::string s;
    for (const MODULE_CORE_INFO& r : catalogue) {
        if (r.isWithdrawn()) continue;
        if (!s.empty()) s += ", ";
        s += r.name;
    }
    return s;
}

// The run's own data folder: the engine touches none of the player's files.
void useScratchDataFolder() {
    const auto folder = std::filesystem::temp_directory_path() / "kor_bench_chain";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    korSetDataFolder(folder.string());
}

// The installation folder, looked up as the hosts look it up.
void findInstallFolder() {
    if (korInstallFolder().empty()) korGetInstallDir("Kestrune Mk Vesk", "Kestrune");
}

// Collects what modules report (a file that did not load) instead of posting
// it to a GUI that does not exist here.
struct ModuleReports : Ux_korModuleMessageSink {
    ModuleReports() { korSetModuleMessageSink(this); }
    ~ModuleReports() override { korSetModuleMessageSink(nullptr); }
    ModuleReports(const ModuleReports&) = delete;
    ModuleReports& operator=(const ModuleReports&) = delete;
    void postModuleMessage(const std::string& module, const std::string& text) override {
        reports.push_back(module + ": " + text);
    }
    // 0 when nothing was reported, else the failure's exit code.
    int refuse(const std::string& what) const {
        if (reports.empty()) return 0;
        std::string all;
        for (const std::string& r : reports) all += "\n  " + r;
        return fail(what + " did not load all its files:" + all);
    }
    std::vector<std::string> reports;
};

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// What one program costs per host block, as a share of the block's deadline.
struct Headroom {
    double mean = 0, p99 = 0, worst = 0;
    int instances = 0;  // that fit one core with no late block
};

Headroom headroomOf(std::vector<double> perBlock, double deadline) {
    Headroom h;
    if (perBlock.empty()) return h;
    double sum = 0;
    for (double v : perBlock) sum += v;
    h.mean = sum / static_cast<double>(perBlock.size()) / deadline;
    std::sort(perBlock.begin(), perBlock.end());
    h.p99 = perBlock[static_cast<size_t>(0.99 * static_cast<double>(perBlock.size() - 1))] / deadline;
    h.worst = perBlock.back() / deadline;
    return h;
}

// Instances of one program played in step on one thread: each host block
// goes through every instance in turn, and the block is late when all of
// them together take longer than its deadline. The most instances, up to
// `most`, that play the strings without a late block (a block's cost is its
// lowest over two passes), found by halving the range from what the single
// instance's worst block suggests.
template <typename T, int B>
class korInstanceCount {
public:
    static constexpr int kPasses = 2;
    korInstanceCount(const korLoadedRecord& program, const std::vector<float>& strings, size_t blocks, int32_t block,
                     float rate)
        : m_program(program), m_strings(strings), m_blocks(blocks), m_block(block), m_rate(rate) {}

    // Halving the range between the most that played in time and the least
    // that did not.
    int fit(int guess, int most) {
        int good = 0, bad = most + 1;
        int k = std::clamp(guess, 1, most);
        while (bad - good > 1) {
            (late(k) ? bad : good) = k;
            k = (good + bad) / 2;
        }
        return good;
    }

private:
    bool late(int k) {
        while (static_cast<int>(m_engines.size()) < k) {
            auto e = std::make_unique<korChainEngine<T, B>>();
            e->LoadModuleCoreCategories();
            e->LoadModuleCoreList();
            e->setExternalSampleRate(m_rate);
            e->setMaxBlockSize(m_block);
            if (!e->prepareProcessing() ||
                !e->setPreset(m_program.payload.data(), static_cast<int32_t>(m_program.payload.size()), true))
                return true;
            m_engines.push_back(std::move(e));
            // A new instance plays one pass alone first, so that what its
            // first blocks cost once (memory touched for the first time)
            // is not counted against the others.
            for (size_t b = 0; b < m_blocks; ++b) play(*m_engines.back(), b);
        }
        // As for one instance, a block's cost is its lowest over the passes.
        const double deadline = m_block / static_cast<double>(m_rate);
        std::vector<double> spent(m_blocks, std::numeric_limits<double>::max());
        for (int pass = 0; pass < kPasses; ++pass) {
            for (size_t b = 0; b < m_blocks; ++b) {
                double sum = 0;
                for (int i = 0; i < k; ++i) sum += play(*m_engines[static_cast<size_t>(i)], b);
                spent[b] = std::min(spent[b], sum);
            }
        }
        return *std::max_element(spent.begin(), spent.end()) > deadline;
    }

    // Block b of the strings through one instance; its thread CPU seconds.
    double play(korChainEngine<T, B>& engine, size_t b) {
        const size_t at = std::min(b * m_block, m_strings.size());
        const size_t n = std::min<size_t>(m_block, m_strings.size() - at);
        m_left.assign(static_cast<size_t>(m_block), 0.0f);
        std::copy_n(m_strings.data() + at, n, m_left.data());
        m_right = m_left;
        float* io[2] = {m_left.data(), m_right.data()};
        const double t0 = threadSeconds();
        engine.processNonInterleaved(io, io, m_block);
        return threadSeconds() - t0;
    }

    const korLoadedRecord& m_program;
    const std::vector<float>& m_strings;
    size_t m_blocks;
    int32_t m_block;
    float m_rate;
    std::vector<std::unique_ptr<korChainEngine<T, B>>> m_engines;
    std::vector<float> m_left, m_right;
};

// How the convolvers do their block work: spread over the next block in
// small steps (the default), spread with each transform and group of
// partition products as one step, or all at once when a block completes.
constexpr int kModes = 3;
void useWorkMode(int mode) {
    korConvolverSpreadWork(mode != 2);
    korConvolverStepsInPieces(mode == 0);
}

// The thread CPU time of each module in a block, read at the engine's probe
// after each module (a module's time runs from the previous one's end; the
// first's includes the engine's input stage).
template <typename T>
struct ModuleClock {
    std::vector<Ux_miscCoreAccess*> modules;
    std::vector<double> spent;  // this block's, per module
    double last = 0;
    size_t next = 0;
    static void probe(void* context, Ux_miscCoreAccess* module, const T* const*, int32_t, int32_t) {
        auto* k = static_cast<ModuleClock*>(context);
        const double now = threadSeconds();
        // Modules report in chain order: look from the last one on.
        for (size_t i = 0; i < k->modules.size(); ++i) {
            const size_t at = (k->next + i) % k->modules.size();
            if (k->modules[at] != module) continue;
            k->spent[at] += now - k->last;
            k->next = at + 1;
            break;
        }
        k->last = now;
    }
    void start() {
        std::fill(spent.begin(), spent.end(), 0.0);
        next = 0;
        last = threadSeconds();
    }
};

// Each module's mean and worst block and its part of the program's worst
// block (cost: per block, per module; total: per block).
void printModules(const std::vector<Ux_miscCoreAccess*>& modules, const std::vector<std::vector<double>>& cost,
                  const std::vector<double>& total, double deadline) {
    if (total.empty() || modules.empty()) return;
    const size_t worst = static_cast<size_t>(std::max_element(total.begin(), total.end()) - total.begin());
    std::printf("    %-22s %7s %7s %9s   (worst block %zu: %.1f%%)\n", "module", "mean", "worst", "in worst",
                worst, 100.0 * total[worst] / deadline);
    for (size_t m = 0; m < modules.size(); ++m) {
        double sum = 0, most = 0;
        for (const std::vector<double>& b : cost) {
            sum += b[m];
            most = std::max(most, b[m]);
        }
        const double mean = sum / static_cast<double>(cost.size());
        if (most < 0.001 * deadline) continue;  // passes through
        std::printf("    %-22s %6.2f%% %6.2f%% %8.2f%%\n", modules[m]->getName(), 100.0 * mean / deadline,
                    100.0 * most / deadline, 100.0 * cost[worst][m] / deadline);
    }
}

// Every program of the factory bank, one after the other in one engine: the
// thread CPU time of each host block (48 kHz, 64 frames, the deadline
// 1.333 ms) over plucked strings, with the convolvers' block work in each
// of the work modes, in the same run. The modes take turns, each playing
// the strings `kPasses` times; a block's cost is its lowest over a mode's
// passes, so what other work on the machine costs a block now and then
// drops out, and what the program itself puts in a block stays.
template <typename T, int B>
int runFactory(const Options& o) {
    findInstallFolder();
    ModuleReports reports;
    korBankHeader header{};
    std::vector<korLoadedRecord> records;
    std::vector<uint8_t> image;
    korReadWholeFile(korAssetPath("banks/0.bank"), image, std::numeric_limits<int32_t>::max());
    if (korParseBankImage(image.data(), image.size(), header, &records) != korBankRead::ok || records.empty())
        return fail("no factory bank at " + korAssetPath("banks/0.bank"));

    useScratchDataFolder();
    korChainEngine<T, B> engine;
    engine.LoadModuleCoreCategories();
    engine.LoadModuleCoreList();
    constexpr float rate = 48000.0f;
    constexpr int32_t block = 64;
    constexpr double seconds = 5.0;
    constexpr int kPasses = 3;
    constexpr int kMostInstances = 16;
    const double deadline = block / static_cast<double>(rate);
    engine.setExternalSampleRate(rate);
    engine.setMaxBlockSize(block);
    if (!engine.prepareProcessing()) return fail("the engine could not prepare processing");
    const std::vector<float> guitar = korPluckedStrings(rate, seconds);
    // A whole number of 16 blocks per pass: the convolvers' partitions then
    // start at the same blocks in every pass (their work recurs every 8 or
    // fewer host blocks), and the passes see one program's same moments.
    const size_t blocks = (guitar.size() / block + 15) / 16 * 16;
    std::vector<float> left(block), right(block);
    std::printf("factory programs, %d-bit engine, 48000 Hz, blocks of %d frames (deadline %.3f ms), %.0f s of plucked "
                "strings, %d passes%s%s\n",
                o.engineBits, block, 1000.0 * deadline, seconds, kPasses,
                o.shortPartitions ? ", impulses in short partitions only" : "",
                o.directCabinet ? ", cabinets summed directly" : "");
    std::printf("thread CPU per block as %% of the deadline; inst: instances played in step on one thread with no "
                "late block (at most %d)\n",
                kMostInstances);
    std::printf("%-26s | %-38s | %-38s | %-38s\n", "", "work spread in small steps", "spread, whole transforms",
                "work done when a block completes");
    std::printf("%-26s", "program");
    for (int mode = 0; mode < kModes; ++mode)
        std::printf(" | %7s %7s %7s %6s %7s", "mean", "p99", "worst", "w/m", "inst");
    std::printf("\n");
    const bool wasSpread = korConvolverSpreadsWork();
    const bool wasPieces = korConvolverStepsInPieces();
    ModuleClock<T> clock;
    int played = 0;
    for (const korLoadedRecord& r : records) {
        const std::string name = korBankNameFromField(r.head.name);
        if (!o.only.empty() && name != o.only) continue;
        ++played;
        if (!engine.setPreset(r.payload.data(), static_cast<int32_t>(r.payload.size()), true))
            return fail("\"" + name + "\" does not load");
        if (const int rc = reports.refuse("program \"" + name + "\"")) return rc;
        clock.modules = engine.getModules();
        clock.spent.assign(clock.modules.size(), 0.0);
        std::vector<std::vector<double>> moduleCost(
            blocks, std::vector<double>(clock.modules.size(), std::numeric_limits<double>::max()));
        // The modes take turns pass by pass over the same strings.
        std::vector<double> cost[kModes];
        for (auto& c : cost) c.assign(blocks, std::numeric_limits<double>::max());
        // With --modules, passes of the first mode with the modules clocked
        // follow (the clock's reads are not counted in the table).
        std::vector<double> clockedTotal(blocks, std::numeric_limits<double>::max());
        for (int pass = 0; pass < kModes * kPasses + (o.perModule ? kPasses : 0); ++pass) {
            const bool clocked = pass >= kModes * kPasses;
            const int mode = clocked ? 0 : pass % kModes;
            useWorkMode(mode);
            engine.setModuleOutputProbe(clocked ? &ModuleClock<T>::probe : nullptr, &clock);
            std::vector<double>& into = clocked ? clockedTotal : cost[mode];
            for (size_t k = 0; k < blocks; ++k) {
                const size_t at = std::min(k * block, guitar.size());
                const size_t n = std::min<size_t>(block, guitar.size() - at);
                std::fill(left.begin(), left.end(), 0.0f);
                std::copy_n(guitar.data() + at, n, left.data());
                std::copy(left.begin(), left.end(), right.begin());
                float* io[2] = {left.data(), right.data()};
                if (clocked) clock.start();
                const double t0 = threadSeconds();
                engine.processNonInterleaved(io, io, block);
                const double spent = threadSeconds() - t0;
                into[k] = std::min(into[k], spent);
                // Each module's block: its lowest over the passes, too.
                if (clocked)
                    for (size_t m = 0; m < clock.spent.size(); ++m)
                        moduleCost[k][m] = std::min(moduleCost[k][m], clock.spent[m]);
            }
        }
        engine.setModuleOutputProbe(nullptr, nullptr);
        Headroom h[kModes];
        for (int mode = 0; mode < kModes; ++mode) h[mode] = headroomOf(cost[mode], deadline);
        {
            // Counted over the first half of the strings, where they are plucked.
            korInstanceCount<T, B> count(r, guitar, blocks / 2, block, rate);
            for (int mode = 0; mode < kModes; ++mode) {
                useWorkMode(mode);
                const int guess = h[mode].worst > 0 ? static_cast<int>(1.0 / h[mode].worst) : kMostInstances;
                h[mode].instances = count.fit(guess, kMostInstances);
            }
        }
        std::printf("%-26s", name.c_str());
        for (const Headroom& x : h)
            std::printf(" | %6.1f%% %6.1f%% %6.1f%% %6.1f %7d", 100.0 * x.mean, 100.0 * x.p99, 100.0 * x.worst,
                        x.mean > 0 ? x.worst / x.mean : 0.0, x.instances);
        std::printf("\n");
        if (o.perModule) printModules(clock.modules, moduleCost, clockedTotal, deadline);
        std::fflush(stdout);
    }
    korConvolverSpreadWork(wasSpread);
    korConvolverStepsInPieces(wasPieces);
    engine.clearChain();
    if (played == 0) return fail("no factory program is named \"" + o.only + "\"");
    return 0;
}

template <typename T, int B>
int run(const Options& o) {
    if (o.factory) return runFactory<T, B>(o);
    findInstallFolder();
    useScratchDataFolder();
    ModuleReports reports;

    korChainEngine<T, B> engine;
    engine.LoadModuleCoreCategories();
    engine.LoadModuleCoreList();
    std::vector<MODULE_CORE_INFO>* catalogue = engine.getModuleCoreList();
    if (!catalogue) return fail("the module catalogue could not be loaded");
    if (o.list) {
        for (const MODULE_CORE_INFO& r : *catalogue)
            if (!r.isWithdrawn()) std::printf("%s\n", r.name.c_str());
        return 0;
    }
    std::vector<int32_t> indexes;
    for (const std::string& name : o.modules) {
        const int32_t index = engine.findModuleCore(name.c_str());
        if (index < 0 || (*catalogue)[static_cast<size_t>(index)].isWithdrawn())
            return fail("unknown module name \"" + name + "\"; built modules: " + builtNames(*catalogue));
        indexes.push_back(index);
    }

    kormmFileHandling in(o.input, KORMM_KIND_RIFF, false);
    if (!in.isOpen()) return fail("cannot open \"" + o.input + "\" as a WAV file");
    const int32_t channels = in.getChannelCount();
    const int32_t rate = in.getSampleRate();
    const int64_t total = in.getFrameCount();
    if (channels < 1 || channels > 2) return fail("only mono and stereo files are supported");
    if (rate < 8000 || rate > 384000) return fail("unsupported sample rate " + std::to_string(rate));
    if (total < 1 || total > (int64_t(1) << 31) / channels) return fail("the file holds no usable audio");
    int32_t frames = 0;
    std::unique_ptr<float[]> samples(in.readSamples(static_cast<int32_t>(total), frames, KORMM_CHUNK_DATA));
    if (!samples || frames < 1) return fail("cannot read the samples of \"" + o.input + "\"");

    engine.setExternalSampleRate(static_cast<float>(rate));
    engine.setMaxBlockSize(o.block);
    engine.setOutputLimiter(false);
    engine.setNormalizeInput(false);
    engine.setNormalizeOutput(false);

    // Settings from the program: the module blocks of the program's chain.
    std::map<std::string, std::vector<uint8_t>> blocks;
    if (!o.program.empty()) {
        korBankRecord head{};
        std::vector<uint8_t> chunk;
        if (korLoadPresetFile(o.program, head, chunk) != korPresetFileRead::ok || chunk.empty())
            return fail("cannot read the program file \"" + o.program + "\"");
        if (!engine.setPreset(chunk.data(), static_cast<int32_t>(chunk.size()), false))
            return fail("the program file \"" + o.program + "\" holds no chain this build can load");
        for (Ux_miscCoreAccess* m : engine.getModules()) {
            const std::string name = m->getName();
            if (blocks.count(name)) continue;
            const int32_t size = m->getPresetBlockSize(KOR_PRESET_BLOCK_LONG);
            std::unique_ptr<uint8_t[]> b = m->getPresetBlock(KOR_PRESET_BLOCK_LONG);
            if (b && size > 0) blocks[name] = std::vector<uint8_t>(b.get(), b.get() + size);
        }
        engine.clearChain();
    }
    if (!engine.prepareProcessing()) return fail("the engine could not prepare processing");
    for (size_t k = 0; k < indexes.size(); ++k) {
        if (!engine.insertModuleLast(indexes[k])) return fail("could not create \"" + o.modules[k] + "\"");
        Ux_miscCoreAccess* m = engine.getModules().back();
        auto it = blocks.find(o.modules[k]);
        if (it != blocks.end()) {
            m->unprepare();
            m->setPresetBlock(it->second.data(), static_cast<int32_t>(it->second.size()), KOR_PRESET_BLOCK_LONG);
            m->prepare();
        }
    }
    if (const int rc = reports.refuse("the chain")) return rc;

    // Deinterleave, run block by block in place, interleave again.
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i) {
        left[static_cast<size_t>(i)] = samples[static_cast<size_t>(i) * channels];
        right[static_cast<size_t>(i)] = samples[static_cast<size_t>(i) * channels + (channels - 1)];
    }
    const double start = cpuSeconds();
    for (int32_t pos = 0; pos < frames; pos += o.block) {
        const int32_t n = std::min(o.block, frames - pos);
        float* io[2] = {left.data() + pos, right.data() + pos};
        engine.processNonInterleaved(io, io, n);
    }
    const double cpu = cpuSeconds() - start;
    std::vector<float> out(static_cast<size_t>(frames) * channels);
    for (int32_t i = 0; i < frames; ++i) {
        out[static_cast<size_t>(i) * channels] = left[static_cast<size_t>(i)];
        if (channels == 2) out[static_cast<size_t>(i) * 2 + 1] = right[static_cast<size_t>(i)];
    }
    {
        kormmFileHandling file(o.output, KORMM_KIND_RIFF, true);
        if (!file.isOpen() || !file.writeFloatWave(out.data(), frames, channels, rate))
            return fail("cannot write \"" + o.output + "\"");
    }
    const double seconds = static_cast<double>(frames) / rate;
    std::printf("chain:");
    for (const std::string& n : o.modules) std::printf(" %s", n.c_str());
    std::printf("\nengine: %d-bit, block %d frames, %d Hz, %d channel(s), %.3f s of audio\n", o.engineBits, o.block,
                rate, channels, seconds);
    std::printf("cpu seconds per second of audio: %.6f\n", cpu / seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    const int r = parse(argc, argv, o);
    if (r == 1) return 0;
    if (r != 0) return r;
    korConvolverLongPartitions(!o.shortPartitions);
    korCabinetPartitions(!o.directCabinet);
    return o.engineBits == 64 ? run<double, 1>(o) : run<float, 0>(o);
}
