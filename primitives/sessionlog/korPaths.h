// Where things are: the program folder, the read-only installation folder
// (skins, impulses, key files) and the writable data folder (options, banks,
// preferences, logs, saved state), and the build date.
//
// Installation folder: $KESTRUNE_INSTALL_DIR, else "InstallationDir" in
// $XDG_CONFIG_HOME/kestrune/install.ini (~/.config/...) or
// /etc/kestrune/install.ini, else the first of these that holds a "keys"
// folder: share/kestrune beside the program or library (its real path, links
// resolved: bin/../share or lib/vst/../../share, as the build tree and
// `cmake --install` lay it out), $XDG_DATA_HOME/kestrune
// (~/.local/share/kestrune), then kestrune in each of $XDG_DATA_DIRS
// (/usr/local/share, /usr/share). None: an error is logged and shown once.
// Data folder: $KESTRUNE_DATA_DIR, else $XDG_DATA_HOME/kestrune, else
// ~/.local/share/kestrune; created when missing.
// Folder texts never end in a separator; file names are formed as
// folder + "/" + relative name.
#pragma once
#include <string>
#include <vector>

// Folder of the program file or library that holds this code; stored.
std::string korGetProgramPath();
// Finds and stores the installation folder; shows an error box when it is
// empty or names no existing folder.
std::string korGetInstallDir(const std::string& product, const std::string& maker);
// Sets the data folder to the writable data root joined with relativePath
// and returns it; empty (and the data folder untouched) when no root can be
// determined.
std::string korJoinInstallPath(const std::string& relativePath);
// Build date as "yy.mm.dd".
std::string korGetBuildDate();
// Decodes a compile-date text ("Jul 17 2011") as korGetBuildDate does;
// reports and gives "Unknown build date" when it cannot.
std::string korDecodeBuildDate(const char* compileDate);

// The folders korGetInstallDir searches for a program in programFolder, in
// order, and whether a folder holds an installation.
std::vector<std::string> korInstallFolderCandidates(const std::string& programFolder);
bool korLooksLikeInstallFolder(const std::string& folder);

// The process-wide folder texts (empty until set).
std::string korProgramFolder();
std::string korInstallFolder();
std::string korDataFolder();
void korSetInstallFolder(const std::string& folder);
void korSetDataFolder(const std::string& folder);

// The writable data root as the environment names it (created when missing).
std::string korDataRoot();
// folder joined with a relative path (directly when it starts with a
// separator, else after "/"), one trailing separator removed.
std::string korJoinPath(const std::string& folder, const std::string& relativePath);
// A file or folder under the installation folder (read-only assets).
std::string korAssetPath(const std::string& relativePath);
// A file or folder under the data folder.
std::string korDataPath(const std::string& relativePath);
