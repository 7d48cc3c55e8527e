// A private copy of a module for the measuring pages: a reading taken on it
// starts from rest whatever the live module of the chain played before, and
// the live module is given back exactly as it was (it is only read, under
// its engine lock, for its settings).
//
// The copy is a new module of the catalogue with the live one's registry
// name, precision and engine (so the same internal rate), given the live
// module's preset block (its payload holds every record the detail dialog
// edits) and prepared outside the chain. Only the calling (GUI) thread
// drives it, without the engine lock.
//
// Modules that cannot be copied this way measure on the live module
// instead: a hosted plug-in (its one instance is the plug-in the host
// loaded), splitters and mergers (they belong to the chain's shape), a
// module the catalogue does not know, and any copy that could not be made.
#pragma once
#include <memory>

class Ux_miscCoreAccess;

// The copy, prepared; null where the live module must be measured instead.
std::unique_ptr<Ux_miscCoreAccess> korFreshCopyOf(Ux_miscCoreAccess* live);
