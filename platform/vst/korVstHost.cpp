/*
 * Takes a host from a library path to a callable entry procedure, passing the raw dlopen handle
 * from step to step; the effect record is checked separately, before it is driven.
 */
#include "platform/vst/korVstHost.h"

#include <dlfcn.h>

void* korVstOpenLibrary(const std::string& path, std::string* error) {
    if (path.empty()) {
        if (error) *error = "empty path";
        return nullptr;
    }
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!h && error) {
        // dlerror clears its message as it returns it, so one call serves both the test and the
        // copy.
        const char* e = dlerror();
        *error = e ? e : "unknown loader error";
    }
    return h;
}

korVstPluginMainProc korVstFindEntry(void* library) {
    if (!library) return nullptr;
    void* f = dlsym(library, "VSTPluginMain");
    if (!f) f = dlsym(library, "main");
    return reinterpret_cast<korVstPluginMainProc>(f);
}

void korVstCloseLibrary(void* library) {
    if (library) dlclose(library);
}

bool korVstIsUsableEffect(const AEffect* effect) {
    return effect && effect->magic == kEffectMagic && effect->dispatcher && effect->processReplacing &&
           (effect->flags & effFlagsCanReplacing) != 0;
}
