// What modules use around their DSP, without the GUI toolkit:
//
//   panel registry   the editor layer registers one factory per panel class
//                    name ("compressor_simple_gui"); a module's createGUI asks
//                    it and gets null while no editor layer is linked.
//   message sink     messages for the player are posted to the GUI thread,
//                    never shown modally from the caller (which may hold the
//                    engine lock). Tests install a sink of their own.
//   data folders     installation (read-only assets) and data folder paths.
//   clock            a steady millisecond clock, replaceable in tests.
//   impulse names    a file name read from a payload, made safe.
//   deferred work    what a setter may not do on the audio thread (a file
//                    load), run soon after by the module worker thread.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "primitives/korAudioPlugin/core/korModuleDefs.h"

class wxWindow;
class Ux_miscCoreAccess;
class Ux_miscNativeAccess;
class Ux_korModulePanel;

// ---- panel registry ----
using korModulePanelFactory = Ux_korModulePanel* (*)(wxWindow* parent, Ux_miscCoreAccess* module,
                                                      Ux_miscNativeAccess* engine, const korPoint& position);
// Registers (or replaces, with null removes) the factory of a panel class.
void korRegisterModulePanel(const char* panelClass, korModulePanelFactory factory);
// The registered factory of a panel class, or null.
korModulePanelFactory korFindModulePanel(const char* panelClass);
// The factory of panel classes that have none of their own (the editor
// layer's plain face); null removes it.
void korSetDefaultModulePanel(korModulePanelFactory factory);
// Creates the panel through its registered factory, else the default one;
// null when neither exists.
Ux_korModulePanel* korCreateModulePanel(const char* panelClass, wxWindow* parent, Ux_miscCoreAccess* module,
                                        Ux_miscNativeAccess* engine, const korPoint& position);

// ---- message sink ----
class Ux_korModuleMessageSink {
public:
    virtual ~Ux_korModuleMessageSink() = default;
    virtual void postModuleMessage(const std::string& moduleName, const std::string& text) = 0;
};
// Null puts back the default sink, which logs the message and posts a box to
// the GUI thread.
void korSetModuleMessageSink(Ux_korModuleMessageSink* sink);
void korPostModuleMessage(const std::string& moduleName, const std::string& text);

// ---- data folders ----
// The installation folder's path of a relative asset name ("Impulses/...").
std::string korModuleAssetPath(const std::string& relative);
// The data folder's path of a relative name.
std::string korModuleDataPath(const std::string& relative);

// ---- clock ----
using korModuleClockFn = int64_t (*)();
// Milliseconds of a steady clock (or of the installed test clock).
int64_t korModuleNowMs();
// Null puts back the steady clock.
void korSetModuleClock(korModuleClockFn clock);

// ---- impulse names ----
// Longest impulse name taken from a payload, in bytes.
inline constexpr size_t korMaxImpulseName = 255;
// The impulse file name held in a payload field of `capacity` bytes (read up
// to the first zero byte, at most 255 bytes): "\" becomes "/"; a relative
// name stays below its folder, so one with a ".." component (or an empty
// one) gives `defaultName`; a full path ("/..." or "X:/...") is kept only
// when `allowFullPath` is set (where the player picks a file), else it
// gives `defaultName` too.
std::string korImpulseNameFromPayload(const char* field, size_t capacity, const std::string& defaultName,
                                      bool allowFullPath);
// True when `path` names something inside `folder` (at any depth, not the
// folder itself), both taken with symbolic links and "." / ".." resolved as
// far as they exist. Names that come from outside (presets, hosts) and may
// only reach one asset folder are checked with it before a file is opened.
bool korPathInsideFolder(const std::string& path, const std::string& folder);

// ---- deferred work ----
// A job of one module that its setters hand over instead of running it on
// the audio thread: want() allocates nothing, takes no lock and wakes the
// module worker thread, which runs the job soon after (once for any number
// of wants before it starts). The job is made off the audio thread (with
// the module) and ends with it: the destructor waits for a run under way,
// so a module holds its job as its last member.
class korDeferredJob {
public:
    explicit korDeferredJob(std::function<void()> run);
    ~korDeferredJob();
    korDeferredJob(const korDeferredJob&) = delete;
    korDeferredJob& operator=(const korDeferredJob&) = delete;

    // Any thread; real-time safe.
    void want();
    // Waits until no job of any module is wanted or running (tests, and
    // callers that must see the result before they go on).
    static void waitIdle();

private:
    friend struct korModuleWorker;
    std::function<void()> m_run;
    std::atomic<bool> m_wanted{false};
    bool m_inUse = false;  // a run under way (under the worker's registry lock)
};
