/*
 * Keeps one process-wide pointer to the editor services, atomic so that threads can set and fetch
 * it concurrently.
 */
#include "primitives/korAudioPlugin/core/korEditorServices.h"

#include <atomic>

namespace {
std::atomic<korEditorServices*> g_editorServices{nullptr};
}

// Replaces only the pointer: a caller that fetched the previous one still uses that object, so it
// must outlive such use.
void korSetEditorServices(korEditorServices* services) { g_editorServices.store(services); }
korEditorServices* korGetEditorServices() { return g_editorServices.load(); }
