// The plug-in list file over arbitrary bytes: whatever reads writes and
// reads back to the same list, and no written line holds a line break of a
// name's or path's own.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "primitives/korVSThost/korVSTPluginList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    korVSTPluginList list("", "");
    list.readPluginListBytes(std::string(reinterpret_cast<const char*>(data), size));
    const std::string bytes = list.encodeList();
    korVSTPluginList back("", "");
    back.readPluginListBytes(bytes);
    if (back.encodeList() != bytes) std::abort();
    if (back.storedChecksum() != list.storedChecksum()) std::abort();
    size_t lines = 0;
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == '\r' && bytes[i + 1] == '\n') ++lines;
    if (lines != back.size() * 4 + 2) std::abort();
    (void)korVSTPluginList::folderChecksum({std::string(reinterpret_cast<const char*>(data), size)});
    return 0;
}
