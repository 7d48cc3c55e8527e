// Random stored blocks into the hosting module's OnSetPreset: the first
// input byte picks the precision and whether the block is padded to one of
// the accepted sizes (zlib streams of the rest included), the rest is the
// block. A block handed back afterwards is always the full record.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "modules/frame/korModuleFrame.h"
#include "tests/kit/korTestEngine.h"

namespace {
template <typename T>
void run(uint8_t mode, const uint8_t* data, size_t size) {
    korTestEngine engine(44100.0f, sizeof(T) == 8);
    auto module = korCreateRegisteredModule<T>("vsthost", &engine);
    if (!module) __builtin_trap();
    std::vector<uint8_t> block(data, data + size);
    if (mode & 2) block.resize((mode & 4) ? 10722 : 10452, 0);
    module->OnSetPreset(block.empty() ? nullptr : block.data(), static_cast<int32_t>(block.size()));
    std::unique_ptr<uint8_t[]> back = module->OnGetPreset();
    if (!back || module->getPresetSize() != 10452) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    if (mode & 1)
        run<double>(mode, data + 1, size - 1);
    else
        run<float>(mode, data + 1, size - 1);
    return 0;
}
