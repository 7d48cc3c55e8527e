// The plug-in library's entry: the host calls it once per instance it wants.
#include <new>

#include "primitives/korAudioPlugin/VST/korVSTWrapper.h"
#include "primitives/korGuiBridgeWx/korGuiBridgeWx.h"
#include "primitives/korMessage/korMessage.h"

extern "C" {

__attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host) {
    if (!host) return nullptr;
    if (host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    // The engine writes the session log's head before the toolkit runs: it
    // names the toolkit the library was built with.
    korGuiBaseDescribeToolkit();
    korVSTWrapper* effect = nullptr;
    {
        // What the instance finds missing is said by its editor, not in a
        // box that would hold the host here.
        korMessageGathering gathered;
        effect = new (std::nothrow) korVSTWrapper(host);
        korMessageKeepForEditor(gathered.texts());
    }
    return effect ? effect->getAeffect() : nullptr;
}

// Older hosts look for the same function under the name "main".
__attribute__((visibility("default"), alias("VSTPluginMain"))) AEffect* korVstMainAlias(audioMasterCallback host)
    __asm__("main");

}  // extern "C"
