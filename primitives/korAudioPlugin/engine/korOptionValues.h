// How option values read from "options.ini" turn into numbers and switches,
// and the module-height rule of the display options.
#pragma once
#include <cstdint>
#include <string>

// The text a missing key reads as.
inline constexpr const char* KOR_OPTION_MISSING = "nan";

// Option keys and their defaults.
inline constexpr const char* KOR_OPT_ENABLE_AUTOMATION = "enable automation";
inline constexpr int32_t KOR_OPT_ENABLE_AUTOMATION_DEFAULT = 1;
inline constexpr const char* KOR_OPT_UNIT_HEIGHT = "unit_height";
inline constexpr int32_t KOR_OPT_UNIT_HEIGHT_DEFAULT = 0;
inline constexpr const char* KOR_OPT_BANK_WRITE_PERMISSION = "bank write permission from id";
inline constexpr int32_t KOR_OPT_BANK_WRITE_PERMISSION_DEFAULT = 64;
inline constexpr const char* KOR_OPT_QUALITY_MODE = "qualitymode";
inline constexpr bool KOR_OPT_QUALITY_MODE_DEFAULT = false;
inline constexpr const char* KOR_OPT_AUTO_SELECT_CABS = "auto select cabs";
inline constexpr bool KOR_OPT_AUTO_SELECT_CABS_DEFAULT = true;
inline constexpr const char* KOR_OPT_LOG = "log";
inline constexpr bool KOR_OPT_LOG_DEFAULT = false;
inline constexpr const char* KOR_OPT_LOG_ONCE = "log once";
inline constexpr bool KOR_OPT_LOG_ONCE_DEFAULT = false;
inline constexpr const char* KOR_OPT_DEBUG_BUTTONS = "debugbuttons";
inline constexpr bool KOR_OPT_DEBUG_BUTTONS_DEFAULT = false;
inline constexpr const char* KOR_OPT_AUTO_SCAN_VSTS = "Auto Scan VSTs";
inline constexpr bool KOR_OPT_AUTO_SCAN_VSTS_DEFAULT = true;
// The module chooser opens the web help of a module whose description file
// is missing only when this is on.
inline constexpr const char* KOR_OPT_CHOOSER_WEB_HELP = "chooser web help";
inline constexpr bool KOR_OPT_CHOOSER_WEB_HELP_DEFAULT = false;

// The section the engine writes its options into.
inline constexpr const char* KOR_OPTIONS_SECTION = "options";
// The options file name under the data folder.
inline constexpr const char* KOR_OPTIONS_FILE = "options.ini";

class korTextFile;
// Reads the options file `file` names (the data folder's): that file when
// it exists; else the lines of the installation folder's "options.ini",
// with the object left unopened so that nothing is written to it. False
// when neither could be read.
bool korReadOptionsFile(korTextFile& file);

// An integer option: exactly "nan" gives the default; otherwise the leading
// decimal digits (no sign, no blanks), 0 when there are none. A number too
// large for int32 gives the int32 maximum.
int32_t korParseOptionInt(const std::string& text, int32_t defaultValue);

// A boolean option: exactly "nan" gives the default; "true", "yes" or "on"
// in any letter case give true; everything else false.
bool korParseOptionBool(const std::string& text, bool defaultValue);

// Module height in 64-pixel units: 0 is derived from the screen height
// ((pixels - 200) / 64, truncated); the result is held to 2..16.
int32_t korModuleHeightUnits(int32_t unitHeightOption, int32_t screenHeightPixels);
