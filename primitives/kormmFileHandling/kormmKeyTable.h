// Key table of the scrambled ".ewav" impulse files.
//
// An ".ewav" file carries a "kore" chunk whose marker integer selects one key
// byte; every byte of its sample data is stored exclusive-ored with that byte.
// The table lives in an installed data file, never in the program: its path is
// a process-wide setting, by default the installation folder followed by
// KORMM_KEY_TABLE_NAME.
//
// Key table file (little-endian):
//   0   4  magic "KEWK"
//   4   4  uint32 version (1)
//   8   4  uint32 entry count N, 1 to KORMM_KEY_TABLE_MAX_ENTRIES
//  12   N  key bytes: byte i is the key of marker integer i + 1
// The file is exactly 12 + N bytes long; anything else is refused.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#define KORMM_KEY_TABLE_NAME "keys/ewav.key"
#define KORMM_KEY_TABLE_MAGIC "KEWK"
#define KORMM_KEY_TABLE_VERSION 1u
#define KORMM_KEY_TABLE_HEADER_SIZE 12
#define KORMM_KEY_TABLE_MAX_ENTRIES 65536

// The setting: the key table file to use. An empty path restores the default.
void kormmSetKeyTableFile(const std::string& path);
// The file the next look-up reads: the setting, or the default path (empty when
// no installation folder is known).
std::string kormmGetKeyTableFile();

// Reads and checks the key table file; false with a reason in error.
bool kormmLoadKeyTable(std::vector<uint8_t>& keys, std::string& error);
// Key byte of a marker integer (1 to N); false when the table cannot be read
// or has no entry for it. The reason is logged.
bool kormmKeyForMarker(int32_t marker, uint8_t& key);

// Serialises a table in the file form above (for the asset generator and tests).
std::vector<uint8_t> kormmEncodeKeyTable(const std::vector<uint8_t>& keys);
// Writes a table to a file; false when it could not be written completely.
bool kormmWriteKeyTable(const std::string& path, const std::vector<uint8_t>& keys);
