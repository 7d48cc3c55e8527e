// The request to put a new module's default cabinet into the chain.
//
// The request is handled later on the GUI thread, when the module it names may
// already be gone (a program load, an undo, a second edit in between). So it
// names the module by a serial number that the engine gives every module it
// creates, never by its address: the handler asks the engine for the module of
// that serial and gets null once the module has left the chain.
#pragma once
#include <cstdint>
#include <string>

class Ux_miscCoreAccess;

// Serial numbers start at 1; 0 names no module.
inline constexpr uint32_t KOR_NO_MODULE_SERIAL = 0;

// Implemented by the engine.
class Ux_korModuleLookup {
public:
    // The serial the engine gave the module, 0 for a module it did not create.
    virtual uint32_t getModuleSerial(Ux_miscCoreAccess* module) = 0;
    // The chain module of that serial, or null when it is not in the chain.
    virtual Ux_miscCoreAccess* findModuleBySerial(uint32_t serial) = 0;
    // A module's face is to show its values again: on the GUI thread at once
    // (posted as the face posts it), from the audio thread through the
    // engine's refresh requests, from any other thread posted to the GUI
    // thread, naming the module by its serial. Nothing without an editor.
    virtual void requestPanelRefresh(Ux_miscCoreAccess* module) = 0;

protected:
    ~Ux_korModuleLookup() = default;
};

// Implemented by the editor next to its editor interface: queues the request
// ("IDS_LOAD_DEFAULT_CABINET", text = the cabinet path) and returns at once.
class Ux_korCabinetRequestSink {
public:
    virtual void postLoadDefaultCabinet(const std::string& cabinetPath, uint32_t moduleSerial) = 0;

protected:
    ~Ux_korCabinetRequestSink() = default;
};
