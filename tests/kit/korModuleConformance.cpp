/*
 * Puts one module, named by a spec, through behaviour checks, nearly all of them templates run for
 * float and for double samples. The public functions at the end choose a check, and KOR_BOTH runs
 * it in both precisions. A check builds fresh modules on a korTestEngine, often through Rig, sends
 * a signal through run() and compares the samples. Preset checks build their input with blockWith
 * and read the record back with payloadOf. A failed ASSERT leaves only the check it stands in, so
 * the other precision still runs.
 */
#include "korModuleConformance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <type_traits>

#include "korAllocCounter.h"
#include "korTestBuffers.h"
#include "korTestEngine.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korAudioPlugin/core/korPresetHeader.h"
#include "primitives/korAudioPlugin/engine/korModuleCatalogueLayout.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"
#include "primitives/korAudioPlugin/engine/korStockParameterTable.h"
#include "primitives/sessionlog/korLog.h"

namespace {

constexpr float kRate = 48000.0f;
using Signal = std::vector<std::vector<double>>;  // per channel

// Gives the record only when the name registers exactly one. No registration or several give a
// default record, and count, when asked for, tells the two apart.
MODULE_CORE_INFO recordOf(const char* name, size_t* count = nullptr) {
    std::vector<MODULE_CORE_INFO> c;
    if (korModuleRegisterFn fn = korFindModuleRegistration(name)) fn(c);
    if (count) *count = c.size();
    return c.size() == 1 ? c[0] : MODULE_CORE_INFO{};
}

template <typename T>
std::unique_ptr<Ux_miscCoreAccess> make(const char* name, Ux_miscNativeAccess* engine) {
    return korCreateRegisteredModule<T>(name, engine);
}

// Null for a module that does not implement korModuleFrameInfo, so callers test the result and
// leave out the checks that need a control table.
korModuleFrameInfo* frameInfo(Ux_miscCoreAccess& m) { return dynamic_cast<korModuleFrameInfo*>(&m); }

// Every module compared with another gets the same seed for the stages that
// draw component values at random.
void seed(Ux_miscCoreAccess& m) {
    if (korModuleFrameInfo* info = frameInfo(m)) info->frameSetSeed(7);
}

// An engine with a module ready to process. The channel mode is set after resetChannelMode, which
// would otherwise undo it, and before prepare, so the module is prepared in the mode under test.
template <typename T>
struct Rig {
    explicit Rig(const char* name, int32_t mode = KOR_CHANNEL_MODE_STEREO) : engine(kRate) {
        module = make<T>(name, &engine);
        // A module that could not be made stays null and the rig is left unprepared; the check
        // must test it before use.
        if (!module) return;
        seed(*module);
        module->resetChannelMode();
        module->resetPreset();
        module->setChannelMode(mode);
        module->prepare();
    }
    // Declared before the module and therefore destroyed after it, since the module was made with
    // this engine's address.
    korTestEngine engine;
    std::unique_ptr<Ux_miscCoreAccess> module;
};

// The same arguments give the same signal, so two modules can be fed alike. The channels are
// filled in turn from one generator and therefore differ from each other.
Signal noise(int32_t channels, int32_t frames, double level, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-level, level);
    Signal s(static_cast<size_t>(channels), std::vector<double>(static_cast<size_t>(frames)));
    for (auto& ch : s)
        for (double& v : ch) v = u(rng);
    return s;
}

// Runs a signal through a module in blocks (sizes repeat from `blocks`).
template <typename T>
Signal run(Ux_miscCoreAccess& m, const Signal& in, const std::vector<int32_t>& blocks) {
    // The signal needs at least one channel, because the length is read from channel 0. The list
    // of blocks must not be empty and its sizes must be above zero, or the loop below would not
    // move on.
    const int32_t channels = static_cast<int32_t>(in.size());
    const int32_t frames = static_cast<int32_t>(in[0].size());
    const int32_t biggest = *std::max_element(blocks.begin(), blocks.end());
    // One buffer, sized for the largest block, serves the whole run.
    korTestBuffers<T> buf(biggest);
    Signal out(in.size(), std::vector<double>(static_cast<size_t>(frames)));
    size_t b = 0;
    for (int32_t pos = 0; pos < frames;) {
        // The index wraps round the list, and the last block is cut to the frames that are left.
        const int32_t n = std::min(blocks[b++ % blocks.size()], frames - pos);
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t i = 0; i < n; ++i) buf.at(c, i) = static_cast<T>(in[c][pos + i]);
        // The module works in place: the input is overwritten, so the output is copied out before
        // the next block is loaded.
        m.process(buf.get(), n, channels);
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t i = 0; i < n; ++i) out[c][pos + i] = static_cast<double>(buf.at(c, i));
        pos += n;
    }
    return out;
}

double peak(const std::vector<double>& v) {
    double p = 0.0;
    for (double x : v) p = std::max(p, std::fabs(x));
    return p;
}

// Worst difference relative to the reference's peak (absolute when it is 0).
double worstDifference(const std::vector<double>& a, const std::vector<double>& ref) {
    // Only the common length is compared. A largest error of 0.00001 against a reference peak of
    // 0.5 gives 0.00002, which is over the float tolerance of 1e-5.
    double worst = 0.0;
    for (size_t i = 0; i < a.size() && i < ref.size(); ++i) worst = std::max(worst, std::fabs(a[i] - ref[i]));
    const double p = peak(ref);
    return p > 0.0 ? worst / p : worst;
}

// Limits for worstDifference, so they are relative to the reference's peak. They lie well above
// one rounding step of each type and leave room for errors that add up over a run.
template <typename T>
double tightTolerance() {
    return std::is_same_v<T, float> ? 1e-5 : 1e-11;
}

// A copy of the module's record as raw bytes. A null record or a size of zero or less gives an
// empty vector, so callers that index into it check the length first.
template <typename T>
std::vector<uint8_t> payloadOf(Ux_miscCoreAccess& m) {
    const int32_t n = m.getPresetSize();
    std::unique_ptr<uint8_t[]> p = m.OnGetPreset();
    if (!p || n <= 0) return {};
    return std::vector<uint8_t>(p.get(), p.get() + n);
}

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// A long preset block (type 11) around `payload`, header from the module.
std::vector<uint8_t> blockWith(Ux_miscCoreAccess& m, const std::vector<uint8_t>& payload) {
    const int32_t size = m.getPresetBlockSize(KOR_PRESET_BLOCK_LONG);
    std::unique_ptr<uint8_t[]> b = m.getPresetBlock(KOR_PRESET_BLOCK_LONG);
    // Only the header comes from the module's own block. The payload is appended at whatever
    // length it has and the header is not adjusted to it, which is how longerShorterBlocks makes
    // blocks that do not fit the record.
    std::vector<uint8_t> block(b.get(), b.get() + KOR_PRESET_HEADER_LONG_SIZE);
    (void)size;
    block.insert(block.end(), payload.begin(), payload.end());
    return block;
}

bool allFinite(const Signal& s) {
    for (const auto& ch : s)
        for (double v : ch)
            if (!std::isfinite(v)) return false;
    return true;
}

// Checks that the registration record, the slot table, the built catalogue and a live module agree
// on the name, and on the category and chooser flag where they carry them.
template <typename T>
void catalogueIdentity(const korConformanceSpec& spec) {
    size_t count = 0;
    const MODULE_CORE_INFO r = recordOf(spec.name, &count);
    ASSERT_EQ(count, 1u) << spec.name << ": one registration record";
    EXPECT_EQ(r.name, spec.name);
    const int32_t slot = korModuleCatalogueSlotIndex(spec.name);
    ASSERT_GE(slot, 0) << spec.name << " has no catalogue slot";
    const korModuleCatalogueSlot& s = korModuleCatalogueLayout()[static_cast<size_t>(slot)];
    EXPECT_EQ(r.category, s.category);
    EXPECT_EQ(r.showInChooser, s.showInChooser);
    std::vector<MODULE_CORE_INFO> catalogue;
    korBuildModuleCatalogue(catalogue);
    // Must stop the check here, because the next line indexes the catalogue with the slot number.
    ASSERT_GT(catalogue.size(), static_cast<size_t>(slot));
    EXPECT_EQ(catalogue[static_cast<size_t>(slot)].name, spec.name) << "the slot is filled";

    korTestEngine engine(kRate);
    std::unique_ptr<Ux_miscCoreAccess> m = make<T>(spec.name, &engine);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->getName(), spec.name);
    // A spec category of zero or more overrides the slot's; a negative one means that the module
    // reports the same category as its slot.
    EXPECT_EQ(m->getCategory(), spec.moduleCategory >= 0 ? spec.moduleCategory : s.category);
    const int32_t mode = m->getDefaultChannelMode();
    EXPECT_TRUE(mode == KOR_CHANNEL_MODE_MONO || mode == KOR_CHANNEL_MODE_STEREO);
    m->resetChannelMode();
    EXPECT_EQ(m->getChannelMode(), mode);
    if (korModuleFrameInfo* info = frameInfo(*m)) {
        EXPECT_EQ(info->frameRecordSize(), m->getPresetSize());
    }
    EXPECT_EQ(m->getPresetBlockSize(KOR_PRESET_BLOCK_LONG), KOR_PRESET_HEADER_LONG_SIZE + m->getPresetSize());
    // No editor layer is linked here: no panel, and no crash asking.
    EXPECT_EQ(m->createGUI(nullptr, korPoint{0, 0}), nullptr);
}

// Compares the default record with the spec's golden rows and requires every byte outside those
// rows to be zero. The first pass reads a new module, the second the same module after
// resetPreset, so both ways to the defaults must agree.
template <typename T>
void defaultBlock(const korConformanceSpec& spec) {
    korTestEngine engine(kRate);
    std::unique_ptr<Ux_miscCoreAccess> m = make<T>(spec.name, &engine);
    ASSERT_NE(m, nullptr);
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) m->resetPreset();
        const std::vector<uint8_t> p = payloadOf<T>(*m);
        ASSERT_EQ(static_cast<int32_t>(p.size()), m->getPresetSize());
        // Marks the bytes that a golden row accounts for. A float at offset 8 marks bytes 8 to 11;
        // if no row starts at 12, byte 12 must be 0. A Skip row marks its length without comparing
        // anything.
        std::vector<bool> named(p.size(), false);
        for (const korGoldenField& g : spec.golden) {
            const int32_t len = g.kind == korGolden::Skip ? g.length : 4;
            // Checked before the marking and the copies below, which would otherwise run past the
            // record.
            ASSERT_LE(static_cast<size_t>(g.offset + len), p.size()) << "golden row past the record";
            for (int32_t i = 0; i < len; ++i) named[static_cast<size_t>(g.offset + i)] = true;
            if (g.kind == korGolden::Float) {
                float v;
                // Copied rather than cast, because an offset into a byte vector promises no
                // alignment for a float.
                std::memcpy(&v, p.data() + g.offset, 4);
                EXPECT_EQ(v, static_cast<float>(g.value)) << spec.name << " float at " << g.offset;
            } else if (g.kind == korGolden::Int) {
                int32_t v;
                std::memcpy(&v, p.data() + g.offset, 4);
                EXPECT_EQ(v, static_cast<int32_t>(g.value)) << spec.name << " int at " << g.offset;
            }
        }
        for (size_t i = 0; i < p.size(); ++i)
            if (!named[i]) {
                EXPECT_EQ(p[i], 0) << spec.name << " byte " << i << " (pass " << pass << ")";
            }
    }
}

// Random bytes must come back unchanged, so setting a preset may not tidy up values that make no
// sense as numbers. The path is payload, block, module a, saved block, module b. Neither module is
// prepared, so only storage is tested.
template <typename T>
void roundTrip(const korConformanceSpec& spec) {
    korTestEngine engine(kRate);
    std::unique_ptr<Ux_miscCoreAccess> a = make<T>(spec.name, &engine);
    std::unique_ptr<Ux_miscCoreAccess> b = make<T>(spec.name, &engine);
    ASSERT_TRUE(a && b);
    const std::vector<uint8_t> r = randomBytes(static_cast<size_t>(a->getPresetSize()), 11);
    const std::vector<uint8_t> block = blockWith(*a, r);
    a->setPresetBlock(block.data(), static_cast<int32_t>(block.size()), KOR_PRESET_BLOCK_LONG);
    EXPECT_EQ(payloadOf<T>(*a), r);
    std::unique_ptr<uint8_t[]> saved = a->getPresetBlock(KOR_PRESET_BLOCK_LONG);
    const int32_t size = a->getPresetBlockSize(KOR_PRESET_BLOCK_LONG);
    ASSERT_EQ(size, static_cast<int32_t>(block.size()));
    EXPECT_EQ(std::memcmp(saved.get() + KOR_PRESET_HEADER_LONG_SIZE, r.data(), r.size()), 0);
    b->setPresetBlock(saved.get(), size, KOR_PRESET_BLOCK_LONG);
    EXPECT_EQ(payloadOf<T>(*b), r) << "a second module holds the same bytes";
}

// Feeds records of the wrong length, through a block and directly through OnSetPreset, and checks
// which bytes the module takes over.
template <typename T>
void longerShorterBlocks(const korConformanceSpec& spec) {
    korTestEngine engine(kRate);
    std::unique_ptr<Ux_miscCoreAccess> m = make<T>(spec.name, &engine);
    ASSERT_NE(m, nullptr);
    // Taken from the new module before anything is set; the refused blocks further down must leave
    // exactly these bytes.
    const std::vector<uint8_t> defaults = payloadOf<T>(*m);
    const size_t n = defaults.size();
    // Longer: only the record's bytes are taken.
    std::vector<uint8_t> longer = randomBytes(n + 64, 21);
    std::vector<uint8_t> block = blockWith(*m, longer);
    m->setPresetBlock(block.data(), static_cast<int32_t>(block.size()), KOR_PRESET_BLOCK_LONG);
    EXPECT_EQ(payloadOf<T>(*m), std::vector<uint8_t>(longer.begin(), longer.begin() + static_cast<long>(n)));
    // Handed over directly with its full size: still at most the record.
    m->resetPreset();
    // Goes past the block header, so the module itself must limit the copy to its record size.
    m->OnSetPreset(longer.data(), static_cast<int32_t>(longer.size()));
    EXPECT_EQ(payloadOf<T>(*m), std::vector<uint8_t>(longer.begin(), longer.begin() + static_cast<long>(n)));
    // Shorter: refused, the defaults stand (on a new module: a reset keeps
    // reserved bytes, which the longer payload has filled).
    m = make<T>(spec.name, &engine);
    // n is unsigned, so for a record of 2 bytes n - 4 would wrap round to an enormous length.
    if (n >= 4) {
        std::vector<uint8_t> shorter = randomBytes(n - 4, 22);
        block = blockWith(*m, shorter);
        m->setPresetBlock(block.data(), static_cast<int32_t>(block.size()), KOR_PRESET_BLOCK_LONG);
        EXPECT_EQ(payloadOf<T>(*m), defaults);
    }
    // A header alone, or less, changes nothing and does not crash.
    m->setPresetBlock(block.data(), 3, KOR_PRESET_BLOCK_LONG);
    EXPECT_EQ(payloadOf<T>(*m), defaults);
    // The module still prepares and runs after all this.
    m->prepare();
    const Signal out = run<T>(*m, noise(2, 512, spec.noiseLevel, 23), {128});
    EXPECT_TRUE(allFinite(out));
}

// Uses mono runs as the reference for stereo. First a one-channel block must leave channel 1
// untouched, then equal channels must match the mono result, and last different channels must each
// match their own mono run. The spec's flags leave out the parts that do not apply to a module.
template <typename T>
void channels(const korConformanceSpec& spec) {
    const Signal x = noise(1, 4800, spec.noiseLevel, 31);
    const Signal y = noise(1, 4800, spec.noiseLevel * 0.3, 32);
    Rig<T> mono(spec.name, KOR_CHANNEL_MODE_MONO);
    ASSERT_NE(mono.module, nullptr);
    const Signal ref = run<T>(*mono.module, x, {256});

    // A mono block leaves channel 1 alone.
    {
        Rig<T> r(spec.name, KOR_CHANNEL_MODE_MONO);
        korTestBuffers<T> buf(256);
        for (int32_t i = 0; i < 256; ++i) buf.at(0, i) = static_cast<T>(x[0][i]);
        // Channel 1 is filled with a marker value, so that even a write of silence shows.
        buf.fill(1, T(7));
        r.module->process(buf.get(), 256, 1);
        for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(buf.at(1, i), T(7)) << "mono wrote channel 1";
    }
    // Identical channels give the mono result on both.
    if (spec.channelsMirror) {
        Rig<T> r(spec.name);
        const Signal out = run<T>(*r.module, Signal{x[0], x[0]}, {256});
        EXPECT_LE(worstDifference(out[0], ref[0]), tightTolerance<T>()) << spec.name << " left";
        // With a stereo offset the right side is expected to differ from mono, so only the left is
        // compared.
        if (!spec.stereoOffset)
            EXPECT_LE(worstDifference(out[1], ref[0]), tightTolerance<T>()) << spec.name << " right";
    }
    // The last part needs channels that do not affect each other and a right side without an
    // offset.
    if (!spec.channelsIndependent || spec.stereoOffset) return;
    {
        Rig<T> r(spec.name);
        Rig<T> monoY(spec.name, KOR_CHANNEL_MODE_MONO);
        const Signal refY = run<T>(*monoY.module, y, {256});
        // The two sides carry unrelated noise, the right at 0.3 of the level. Anything that leaks
        // from one side into the other shows as a difference from that side's mono run.
        const Signal out = run<T>(*r.module, Signal{x[0], y[0]}, {256});
        EXPECT_LE(worstDifference(out[0], ref[0]), tightTolerance<T>()) << spec.name << " left alone";
        if (spec.channelsMirror)
            EXPECT_LE(worstDifference(out[1], refY[0]), tightTolerance<T>()) << spec.name << " right alone";
    }
}

// Two modules with the same seed get the same input cut in different ways; the outputs must agree
// within the tight tolerance. State kept per block instead of per sample would show here.
template <typename T>
void blockSizes(const korConformanceSpec& spec) {
    if (!spec.blockSizeIndependent) return;
    const Signal in = noise(2, 9600, spec.noiseLevel, 41);
    Rig<T> a(spec.name), b(spec.name);
    ASSERT_TRUE(a.module && b.module);
    const Signal ref = run<T>(*a.module, in, {64});
    // One pass through the list covers 5504 frames. The second reaches 6911 after its sixth block,
    // so the final 4097 is cut to 2689 to end at 9600.
    const Signal odd = run<T>(*b.module, in, {1, 7, 333, 64, 1000, 2, 4097});
    for (size_t c = 0; c < 2; ++c) EXPECT_LE(worstDifference(odd[c], ref[c]), tightTolerance<T>()) << spec.name;
}

// Three runs on one module without a reset between them: half a second of silence, a burst of
// noise, then silence for the spec's tail. What the burst left in the module must die away in the
// tail.
template <typename T>
void silenceAfterBurst(const korConformanceSpec& spec) {
    for (int32_t mode : {KOR_CHANNEL_MODE_MONO, KOR_CHANNEL_MODE_STEREO}) {
        Rig<T> r(spec.name, mode);
        ASSERT_NE(r.module, nullptr);
        const int32_t channels = mode == KOR_CHANNEL_MODE_MONO ? 1 : 2;
        const Signal quiet(static_cast<size_t>(channels), std::vector<double>(24000, 0.0));
        Signal out = run<T>(*r.module, quiet, {256});
        if (spec.settlesToZero) {
            for (const auto& ch : out) EXPECT_EQ(peak(ch), 0.0) << spec.name << ": silence in, silence out";
        }
        const Signal burst = run<T>(*r.module, noise(channels, 12000, spec.noiseLevel, 51), {256});
        // A tail of 0.5 s is 24000 frames. It must come to at least 256, because the window below
        // reaches back that far from the end.
        const int32_t tail = static_cast<int32_t>(spec.tailSeconds * kRate);
        out = run<T>(*r.module, Signal(static_cast<size_t>(channels), std::vector<double>(tail, 0.0)), {256});
        for (size_t c = 0; c < out.size(); ++c) {
            // Only the last 256 samples are judged; how the sound decays before them is left open.
            const std::vector<double> last(out[c].end() - 256, out[c].end());
            if (spec.settlesToZero) {
                EXPECT_EQ(peak(last), 0.0) << spec.name << ": exact zeros " << spec.tailSeconds
                                           << " s after a burst (" << channels << " channels)";
            } else {
                // The limit follows the loudness of the burst's output but does not drop below
                // 1e-4: a peak of 0.2 gives 1e-4, a peak of 5 gives 5e-4.
                EXPECT_LT(peak(last), 1e-4 * std::max(1.0, peak(burst[c])))
                    << spec.name << ": silence " << spec.tailSeconds << " s after a burst";
            }
        }
    }
}

// Processes blocks of many sizes after prepare and expects no heap allocation in any of them, in
// mono and in stereo.
template <typename T>
void noAllocation(const korConformanceSpec& spec) {
    for (int32_t mode : {KOR_CHANNEL_MODE_MONO, KOR_CHANNEL_MODE_STEREO}) {
        Rig<T> r(spec.name, mode);
        ASSERT_NE(r.module, nullptr);
        const int32_t channels = mode == KOR_CHANNEL_MODE_MONO ? 1 : 2;
        // The buffer and the noise are made outside the counted statement, so their own
        // allocations do not count.
        korTestBuffers<T> buf(4097);
        const Signal in = noise(2, 4097, spec.noiseLevel, 61);
        // The sizes rise, so a work buffer that grows when a larger block first arrives is caught
        // at that size. The last two lie on either side of a step from 4096 to 4097.
        for (int32_t n : {1, 2, 3, 17, 64, 255, 1000, 4096, 4097}) {
            for (int32_t c = 0; c < 2; ++c)
                for (int32_t i = 0; i < n; ++i) buf.at(c, i) = static_cast<T>(in[c][i]);
            KOR_EXPECT_NO_ALLOCATION(r.module->process(buf.get(), n, channels));
        }
    }
}

// Every control of the module's table set as a MIDI binding sets it: on an
// audio-thread scope after prepare, each set followed by a block. A control
// the product describes gets values across its described range in its
// described kind (a switch is read and toggled, as a binding does); any
// other gets values a player can reach (a fraction, a percentage, a level,
// a frequency, a small count, a switch). Nothing of it allocates.
template <typename T>
void setterNoAllocation(const korConformanceSpec& spec) {
    Rig<T> r(spec.name);
    ASSERT_NE(r.module, nullptr);
    Ux_miscCoreAccess& m = *r.module;
    korModuleFrameInfo* info = frameInfo(m);
    // Without a control table there are no ids to try, so the check ends here without a result.
    if (!info) return;
    std::mt19937 rng(81);
    // Each draw uses the one generator with its fixed seed, so a failing value comes back on the
    // next run.
    auto in = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    korTestBuffers<T> buf(256);
    const Signal x = noise(2, 256, spec.noiseLevel, 82);
    auto load = [&] {
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < 256; ++i) buf.at(c, i) = static_cast<T>(x[c][i]);
    };
    load();
    m.process(buf.get(), 256, 2);  // a first block: anything the first block sets up is done
    for (int32_t k = 0; k < info->frameControlCount(); ++k) {
        const korModuleFrameInfo::Control c = info->frameControl(k);
        // A control can answer to a second id, which is tried as well; a negative id means that
        // there is none.
        for (int32_t id : {c.id, c.alias}) {
            if (id < 0) continue;
            const korStockParameterRow* row = nullptr;
            for (const korStockParameterRow& s : korStockParameterRows())
                if (s.controlId == id) row = &s;
            std::vector<float> values;
            if (row) {
                // Both ends of the described range are tried first, then eight random values
                // between them.
                values = {row->minimum, row->maximum};
                for (int n = 0; n < 8; ++n) values.push_back(in(row->minimum, row->maximum));
            } else {
                // With no described range, nine values cover several plausible units, because the
                // table alone does not tell which one the control takes.
                values = {in(0.0f, 1.0f),  in(0.0f, 10.0f),   in(0.0f, 100.0f),   in(-60.0f, 0.0f),
                          in(20.0f, 2e4f), in(1.0f, 2000.0f), 0.0f, 1.0f, std::floor(in(0.0f, 8.0f))};
            }
            for (float v : values) {
                // Lives outside the counted scope: a failed expectation builds its message on the
                // heap, so the number is carried out and judged after the counter is gone.
                int64_t allocations = 0;
                {
                    // Entered before the counter starts, so that anything the scope itself does on
                    // entry is not counted against the module.
                    korAudioThreadScope audio;
                    korAllocationCounter counter;
                    const int32_t kind = row ? row->kind : 0;
                    if (kind == KOR_PARAM_KIND_BOOL || (!row && c.kind == korControlKind::Switch)) {
                        // The drawn value is not used for a switch: each round inverts the state
                        // just read, so every set asks for a change. If the read gives nothing, on
                        // stays false and the switch is set to true.
                        bool on = false;
                        m.getParameterBool(id, &on);
                        m.setParameterBool(id, !on);
                    } else if (kind == KOR_PARAM_KIND_INT || (!row && c.kind == korControlKind::Int)) {
                        m.setParameterInt(id, static_cast<int32_t>(std::lround(v)));
                    } else {
                        m.setParameterFloat(id, v);
                        // An undescribed control might be a switch, so it is also set as one, on
                        // from 0.5 upwards.
                        if (!row) m.setParameterBool(id, v >= 0.5f);
                    }
                    // Reloads the input, since the last block left its output in the buffer.
                    load();
                    {
                        // The block runs under the engine lock, as the
                        // engine runs it: work a setter handed to the module
                        // worker installs its result under that lock.
                        korCriticalSectionLocker held(r.engine.getLock());
                        m.process(buf.get(), 256, 2);
                    }
                    allocations = counter.count();
                }
                // Work handed to the module worker is done before the next
                // set.
                korDeferredJob::waitIdle();
                EXPECT_EQ(allocations, 0) << spec.name << ": setting id " << id << " to " << v
                                          << " on the audio thread allocates";
                // One report per id is enough; the loop goes on with the next id.
                if (allocations) break;
            }
        }
    }
}

// Tries to drive the module to a non-finite output, first with one control at a time through all
// three setters, then with random payloads. In between it checks that ids outside the control
// table are refused.
template <typename T>
void knobFuzz(const korConformanceSpec& spec) {
    Rig<T> r(spec.name);
    ASSERT_NE(r.module, nullptr);
    Ux_miscCoreAccess& m = *r.module;
    std::vector<int32_t> ids;
    // Remembers the ids in the table for the refusal test below. An id outside the valid range is
    // still fuzzed but not marked, because it would index past this vector.
    std::vector<bool> known(KOR_CONTROL_ID_COUNT, false);
    if (korModuleFrameInfo* info = frameInfo(m)) {
        for (int32_t i = 0; i < info->frameControlCount(); ++i) {
            const korModuleFrameInfo::Control c = info->frameControl(i);
            for (int32_t id : {c.id, c.alias}) {
                if (id < 0) continue;
                ids.push_back(id);
                if (korIsControlId(id)) known[static_cast<size_t>(id)] = true;
            }
        }
    } else {
        // With no table to go by, every id is tried. The refusal test is then left out, as nothing
        // says which ids should be refused.
        for (int32_t id = 0; id < KOR_CONTROL_ID_COUNT; ++id) ids.push_back(id);
    }
    std::mt19937 rng(71);
    std::uniform_real_distribution<float> u(-50.0f, 50.0f);
    const float inf = std::numeric_limits<float>::infinity();
    // Besides NaN and the infinities the list has huge values, plain zero, the silence level and
    // 1e-40, which is too small for a normal float.
    const float special[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e30f, -1e30f, 0.0f,
                             KOR_DB_SILENCE, 1e-40f, -1.0f, 10.0f};
    korTestBuffers<T> buf(64);
    const Signal in = noise(2, 64, spec.noiseLevel, 72);
    // Loads the same noise, runs one block and reports the first sample that is not finite. A
    // false result ends the whole check and not just the current id.
    auto block = [&](const char* what, int32_t id, float v) {
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < 64; ++i) buf.at(c, i) = static_cast<T>(in[c][i]);
        m.process(buf.get(), 64, 2);
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < 64; ++i)
                if (!std::isfinite(static_cast<double>(buf.at(c, i)))) {
                    ADD_FAILURE() << spec.name << ": not finite after " << what << " id " << id << " = " << v;
                    return false;
                }
        return true;
    };
    for (int32_t id : ids) {
        std::vector<float> values(std::begin(special), std::end(special));
        for (int k = 0; k < 6; ++k) values.push_back(u(rng));
        for (float v : values) {
            m.setParameterFloat(id, v);
            if (!block("float", id, v)) return;
            float f = 0.0f;
            if (m.getParameterFloat(id, &f) && frameInfo(m)) {
                // A stored float reads back sanitised.
                EXPECT_TRUE(std::isfinite(f)) << spec.name << " id " << id << " reads " << f;
            }
            // Converting NaN, an infinity or a float beyond the int range is undefined in C++, so
            // the value is bounded first: 1e30 becomes 1000000 and NaN becomes 0.
            m.setParameterInt(id, static_cast<int32_t>(std::isfinite(v) ? std::clamp(v, -1e6f, 1e6f) : 0.0f));
            if (!block("int", id, v)) return;
            // A comparison with NaN is false, so NaN switches the control off.
            m.setParameterBool(id, v > 0.0f);
            if (!block("bool", id, v)) return;
        }
    }
    // Ids outside the table: refused, out values untouched.
    if (frameInfo(m)) {
        for (int32_t id = 0; id < KOR_CONTROL_ID_COUNT; ++id) {
            // Module enable and output adjust are exempt here even when the table does not list
            // them.
            if (known[static_cast<size_t>(id)] || id == KOR_CTRL_MODULE_ENABLE || id == KOR_CTRL_OUTPUT_ADJUST)
                continue;
            EXPECT_FALSE(m.setParameterFloat(id, 1.0f)) << spec.name << " id " << id;
            EXPECT_FALSE(m.setParameterBool(id, true)) << spec.name << " id " << id;
            // Marker values: a getter that refuses an id must leave them as they are. For the bool
            // getter only the value is checked, not its return.
            float f = 123.0f;
            int32_t i = 456;
            bool b = true;
            EXPECT_FALSE(m.getParameterFloat(id, &f));
            EXPECT_FALSE(m.getParameterInt(id, &i));
            m.getParameterBool(id, &b);
            EXPECT_EQ(f, 123.0f) << spec.name << " id " << id;
            EXPECT_EQ(i, 456) << spec.name << " id " << id;
            EXPECT_TRUE(b) << spec.name << " id " << id;
        }
    }
    // Random payloads, each prepared and run with a second of noise.
    const Signal second = noise(2, static_cast<int32_t>(kRate), spec.noiseLevel, 73);
    for (uint32_t seed = 0; seed < 4; ++seed) {
        const std::vector<uint8_t> block = blockWith(m, randomBytes(static_cast<size_t>(m.getPresetSize()), seed));
        // The block goes in while the module is unprepared, and prepare then works from the new
        // record. Enable and channel mode are set after the block, so the run is enabled and in
        // stereo whatever the block did to them.
        m.unprepare();
        m.setPresetBlock(block.data(), static_cast<int32_t>(block.size()), KOR_PRESET_BLOCK_LONG);
        m.setEnabled(true);
        m.setChannelMode(KOR_CHANNEL_MODE_STEREO);
        m.prepare();
        const Signal out = run<T>(m, second, {256});
        EXPECT_TRUE(allFinite(out)) << spec.name << ": random payload " << seed;
    }
}

// Extreme values together, as a damaged preset or a runaway automation
// lane gives them: (a) payloads whose 4-byte words are (all of them, every
// second or every fourth at random) replaced by NaN, infinities, +-1e30, +-1e10 or large random values, each
// prepared and run with 2 s of noise; (b) every control id 0..511 set at
// once to such values (float, int and switch), then 2 s of noise. Every
// sample the module gives out is finite.
template <typename T>
void extremeValues(const korConformanceSpec& spec) {
    Rig<T> r(spec.name);
    ASSERT_NE(r.module, nullptr);
    Ux_miscCoreAccess& m = *r.module;
    const float inf = std::numeric_limits<float>::infinity();
    const float extreme[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e30f, -1e30f, 1e10f, -1e10f,
                             3.4e38f, -3.4e38f, 1e6f, -1e6f, 1e-40f};
    std::mt19937 rng(91);
    // One draw in four is an ordinary number up to 10000 either way; the others come from the
    // twelve extremes. The mix puts sensible and absurd settings next to each other.
    auto pick = [&] {
        if (rng() % 4 == 0) return std::uniform_real_distribution<float>(-1e4f, 1e4f)(rng);
        return extreme[rng() % (sizeof extreme / sizeof extreme[0])];
    };
    const Signal twoSeconds = noise(2, static_cast<int32_t>(2 * kRate), spec.noiseLevel, 92);
    // Plays 96000 frames in blocks of 512, the last one 256 long, and stops at the first
    // non-finite sample, naming its place and the settings that led to it.
    auto runChecked = [&](const std::string& what) {
        const Signal out = run<T>(m, twoSeconds, {512});
        for (size_t c = 0; c < out.size(); ++c)
            for (size_t i = 0; i < out[c].size(); ++i)
                if (!std::isfinite(out[c][i])) {
                    ADD_FAILURE() << spec.name << ": not finite at sample " << i << " of channel " << c << " after "
                                  << what;
                    return false;
                }
        return true;
    };
    const std::vector<uint8_t> defaults = payloadOf<T>(m);
    for (uint32_t round = 0; round < 12; ++round) {
        // Every word, every second, every fourth, in turn.
        const uint32_t every = 1u << (round % 3);
        // Each round damages a fresh copy of the defaults, so the rounds do not build on each
        // other's payloads.
        std::vector<uint8_t> p = defaults;
        // Bytes after the last whole 4-byte word keep their default values.
        for (size_t at = 0; at + 4 <= p.size(); at += 4) {
            // With every at 1 the remainder is always 0 and each word is replaced; at 4 about a
            // quarter are, chosen at random.
            if (rng() % every != 0) continue;
            const float v = pick();
            std::memcpy(p.data() + at, &v, 4);
        }
        const std::vector<uint8_t> block = blockWith(m, p);
        m.unprepare();
        m.setPresetBlock(block.data(), static_cast<int32_t>(block.size()), KOR_PRESET_BLOCK_LONG);
        m.setEnabled(true);
        m.setChannelMode(KOR_CHANNEL_MODE_STEREO);
        m.prepare();
        if (!runChecked("extreme payload " + std::to_string(round))) return;
    }
    for (uint32_t round = 0; round < 3; ++round) {
        // Back to the default preset before each round, so that a failure belongs to the controls
        // set in that round.
        m.unprepare();
        m.resetPreset();
        m.setEnabled(true);
        m.setChannelMode(KOR_CHANNEL_MODE_STEREO);
        m.prepare();
        for (int32_t id = 0; id < KOR_CONTROL_ID_COUNT; ++id) {
            // Left out because a random false could switch the module off, and the run would then
            // prove little.
            if (id == KOR_CTRL_MODULE_ENABLE) continue;
            const float v = pick();
            switch (rng() % 3) {
                case 0: m.setParameterFloat(id, v); break;
                // The bound of 1e9 fits an int32, whose largest value is 2147483647, so the
                // conversion is defined; NaN and the infinities become 0.
                case 1: m.setParameterInt(id, std::isfinite(v) ? static_cast<int32_t>(std::clamp(v, -1e9f, 1e9f)) : 0); break;
                default: m.setParameterBool(id, v > 0.0f); break;
            }
            // About half the ids get a second value straight away, so a set also meets the result
            // of the one before it.
            if (rng() % 2) m.setParameterFloat(id, pick());
        }
        // Work that a setter handed to the module worker must be finished first, or the run might
        // miss its effect.
        korDeferredJob::waitIdle();
        if (!runChecked("extreme knobs on every id, round " + std::to_string(round))) return;
    }
}

// Plays the same tones through a float and a double module, both in mono and with the same seed,
// and measures the energy of the difference against the energy of the double output.
void precisionsAgree(const korConformanceSpec& spec) {
    Rig<float> f(spec.name, KOR_CHANNEL_MODE_MONO);
    Rig<double> d(spec.name, KOR_CHANNEL_MODE_MONO);
    ASSERT_TRUE(f.module && d.module);
    // Two steady tones: a level-dependent module runs in one operating state
    // in both precisions, so what is compared is the arithmetic.
    Signal in(1, std::vector<double>(24000));
    for (size_t i = 0; i < in[0].size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The weights 0.6 and 0.4 add up to 1, so the sum of the tones never exceeds the spec's
        // noise level.
        in[0][i] = spec.noiseLevel * (0.6 * std::sin(2 * M_PI * 440.0 * t) + 0.4 * std::sin(2 * M_PI * 1250.0 * t));
    }
    const Signal a = run<float>(*f.module, in, {64});
    const Signal b = run<double>(*d.module, in, {64});
    double diff = 0.0, ref = 0.0;
    for (size_t i = 0; i < a[0].size(); ++i) {
        diff += (a[0][i] - b[0][i]) * (a[0][i] - b[0][i]);
        ref += b[0][i] * b[0][i];
    }
    korModuleFrameInfo* info = frameInfo(*d.module);
    // A nonzero agreeDb in the spec wins. Otherwise a module with valve stages gets -40 dB, and
    // any other, including one without frame info, gets -90 dB.
    const double limitDb = spec.agreeDb != 0.0 ? spec.agreeDb : (info && info->frameHasValveStages() ? -40.0 : -90.0);
    // A silent reference leaves nothing to divide by, so the float output must then be exactly
    // silent too.
    if (ref == 0.0) {
        EXPECT_EQ(diff, 0.0) << spec.name;
        return;
    }
    // A ratio of 1e-9 gives -90 dB, which just passes the default limit. The floor of 1e-300 turns
    // identical outputs into -3000 dB in place of the logarithm of zero.
    const double db = 10.0 * std::log10(std::max(diff / ref, 1e-300));
    EXPECT_LE(db, limitDb) << spec.name << ": float and double differ by " << db << " dB";
}

}  // namespace

// Needs a variable named spec in the calling function. Each precision has its own braces, so its
// trace label ends with it and a failure names the right one.
#define KOR_BOTH(fn)                         \
    {                                        \
        SCOPED_TRACE("float");               \
        fn<float>(spec);                     \
    }                                        \
    {                                        \
        SCOPED_TRACE("double");              \
        fn<double>(spec);                    \
    }

void korConformanceCatalogueIdentity(const korConformanceSpec& spec) { KOR_BOTH(catalogueIdentity) }
void korConformanceDefaultBlock(const korConformanceSpec& spec) { KOR_BOTH(defaultBlock) }
void korConformanceRoundTrip(const korConformanceSpec& spec) { KOR_BOTH(roundTrip) }
void korConformanceLongerShorterBlocks(const korConformanceSpec& spec) { KOR_BOTH(longerShorterBlocks) }
void korConformanceChannels(const korConformanceSpec& spec) { KOR_BOTH(channels) }
void korConformanceBlockSizes(const korConformanceSpec& spec) { KOR_BOTH(blockSizes) }
void korConformanceSilenceAfterBurst(const korConformanceSpec& spec) { KOR_BOTH(silenceAfterBurst) }
// Covers both plain processing and control changes; korConformanceSetterNoAllocation runs the
// second part alone.
void korConformanceNoAllocation(const korConformanceSpec& spec) {
    KOR_BOTH(noAllocation)
    KOR_BOTH(setterNoAllocation)
}
void korConformanceKnobFuzz(const korConformanceSpec& spec) { KOR_BOTH(knobFuzz) }
void korConformanceSetterNoAllocation(const korConformanceSpec& spec) { KOR_BOTH(setterNoAllocation) }
void korConformanceExtremeValues(const korConformanceSpec& spec) { KOR_BOTH(extremeValues) }
// Not run through KOR_BOTH, because the check builds both precisions itself.
void korConformancePrecisionsAgree(const korConformanceSpec& spec) { precisionsAgree(spec); }
