// Host side of the VST 2.4 layer: opening a plug-in library, finding its
// entry and checking the record the entry hands back.
//
// Libraries are opened with RTLD_NODELETE: a plug-in may leave threads and
// exit handlers behind after effClose, so its code stays mapped for the rest
// of the process even when the library is closed.
#pragma once
#include <string>

#include "platform/vst/korVstAbi.h"

// dlopen (RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE); null when the file does not
// load (the loader's reason in error when given).
void* korVstOpenLibrary(const std::string& path, std::string* error = nullptr);
// "VSTPluginMain", else "main"; null for a null handle or when neither exists.
korVstPluginMainProc korVstFindEntry(void* library);
// dlclose when the handle is non-null.
void korVstCloseLibrary(void* library);
// A record a host may drive: the VST magic, a dispatcher, and in-place
// processing both present and announced in the flags.
bool korVstIsUsableEffect(const AEffect* effect);
