// Random preset blocks into a module's setPresetBlock. The first input byte
// picks the block type, the precision and how many longer payload bytes the
// module accepts; the rest is the block. The module's record is followed by
// a guard word, so a copy past the record shows up (besides ASan).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "primitives/korAudioPlugin/core/korcModuleCore.h"
#include "tests/kit/korTestEngine.h"

namespace {
struct Record {
    float values[9];
};

template <typename T, int B>
class fuzz_module : public korcModuleCore<T, B> {
public:
    Record rec{};
    int32_t guard = KOR_GUARD_BYTES;
    int32_t widen = 0;

    explicit fuzz_module(Ux_miscNativeAccess* e) : korcModuleCore<T, B>(e) { this->pCheckGuardBytes00 = &guard; }
    const char* getName() override { return "fuzz_module"; }
    int32_t getCategory() override { return KOR_CATEGORY_TOOLS; }
    Ux_korModulePanel* createGUI(wxWindow*, const korPoint&) override { return nullptr; }
    int32_t getPresetSize() override { return sizeof(Record); }
    bool acceptsPresetSize(int32_t n) override { return n <= getPresetSize() + widen; }
    std::unique_ptr<uint8_t[]> OnGetPreset() override { return this->copyPresetRecord(&rec); }
    int32_t OnSetPreset(const void* payload, int32_t size) override {
        if (!payload) {
            rec = Record{};
            return 1;
        }
        if (size > getPresetSize() + widen) std::abort();  // never handed more than it accepts
        // A module that accepts longer payloads reads only its own record.
        return this->applyPresetRecord(&rec, sizeof rec, payload, size);
    }
};

template <typename M>
void run(korTestEngine& engine, const uint8_t* data, int32_t size, int32_t type, int32_t widen) {
    M m(&engine);
    m.resetChannelMode();
    m.widen = widen;
    m.setPresetBlock(data, size, type);
    if (m.guard != KOR_GUARD_BYTES) std::abort();
    // Whatever was applied must round-trip through a fresh block.
    const int32_t n = m.getPresetBlockSize(type);
    std::unique_ptr<uint8_t[]> block = m.getPresetBlock(type);
    if (n > 0) {
        M again(&engine);
        again.resetChannelMode();
        again.setPresetBlock(block.get(), n, type);
        std::unique_ptr<uint8_t[]> back = again.getPresetBlock(type);
        if (std::memcmp(block.get(), back.get(), static_cast<size_t>(n)) != 0) std::abort();
    }
    const double g = static_cast<double>(m.getOutputGain());
    if (!(g >= 0.0) || g > static_cast<double>(std::numeric_limits<typename M::sample_type>::max())) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static korTestEngine engine(44100.0f);
    const uint8_t sel = data[0];
    static const int32_t types[4] = {10, 11, 12, 0};
    const int32_t type = types[sel & 3];
    const int32_t widen = (sel >> 3) & 7;
    // Copy to an exactly sized heap block so ASan sees every overread.
    const size_t n = size - 1;
    std::unique_ptr<uint8_t[]> block(new uint8_t[n ? n : 1]);
    if (n) std::memcpy(block.get(), data + 1, n);
    const size_t cap = size_t(1) << 20;
    const int32_t claimed = static_cast<int32_t>(n > cap ? cap : n);
    const uint8_t* p = (sel & 0x40) ? nullptr : block.get();
    if (sel & 4)
        run<fuzz_module<double, 1>>(engine, p, claimed, type, widen);
    else
        run<fuzz_module<float, 0>>(engine, p, claimed, type, widen);
    return 0;
}
