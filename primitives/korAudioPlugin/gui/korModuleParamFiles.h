// Module parameter files: the settings of one module kept apart from
// programs and banks, in the folder "moduleparams" of the data folder, one
// file per setting with the module's registry name as its extension
// (a delay's "clean" lies there as clean.delay).
//
// A file holds exactly the module's short preset block (type 10): the
// enabled and mono codes (int32 each, little-endian) and the module's own
// payload, plain. It carries no version: only a file of exactly the block's
// size N is taken, and it goes into the module through the module base's
// bounded block path (setPresetBlock) under the engine lock, between an
// unprepare and a prepare. The output adjust is not in the file.
//
// The face's load and save buttons and its popup entries come here through
// korModulePanel::OnLoadPreset, OnSavePreset and OnResetPreset; these
// functions are what they do once a path is chosen.
#pragma once
#include <cstdint>
#include <string>

class Ux_miscCoreAccess;
class Ux_miscNativeAccess;

// The folder of the module parameter files (made when missing).
std::string korModuleParamFolder();

enum class korParamFileLoad { loaded, cannotOpen, wrongLength };

// Loads a file into the module. A file of another length than N leaves the
// module alone: a warning line "File length is %d, should be %d" and the
// message "Could not open file: ..." (when tellUser).
korParamFileLoad korLoadModuleParamFile(Ux_miscCoreAccess* module, Ux_miscNativeAccess* engine,
                                        const std::string& path, bool tellUser = true);
// Writes the module's current block; the path's extension becomes the
// registry name. Returns the path written, empty when it could not be.
std::string korSaveModuleParamFile(Ux_miscCoreAccess* module, const std::string& path);
// The path with its extension replaced by (or given) the registry name.
std::string korModuleParamFileName(const std::string& path, const std::string& registryName);
// Defaults, enabled, output adjust 0 dB, under the engine lock.
void korResetModuleParams(Ux_miscCoreAccess* module, Ux_miscNativeAccess* engine);
