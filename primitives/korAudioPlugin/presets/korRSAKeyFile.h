// Numbered RSA key records as configuration: key files in a folder that a
// setting names. Key values never live in source code and are never logged.
//
// Key file (little-endian): "KRSA", int32 format version 1, int32 key number,
// int32 kind (1 public, 2 private), then the 258-byte public or the 706-byte
// private key record, and nothing after it. A private key file also yields
// the public key of its pair.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "primitives/korAudioPlugin/presets/korRSA.h"

// Option of "options.ini" (section "options") naming the key folder; when it
// is absent the folder "keys" of the installation folder is used.
#define KOR_KEY_FOLDER_OPTION "key folder"

constexpr int32_t KOR_KEY_FILE_HEAD = 16;
constexpr int32_t KOR_KEY_KIND_PUBLIC = 1;
constexpr int32_t KOR_KEY_KIND_PRIVATE = 2;

struct korRsaKeyTable {
    std::vector<std::pair<int32_t, R_RSA_PUBLIC_KEY>> publicKeys;
    std::vector<std::pair<int32_t, R_RSA_PRIVATE_KEY>> privateKeys;

    // First entry with that number, or null.
    const R_RSA_PUBLIC_KEY* findPublic(int32_t number) const;
    const R_RSA_PRIVATE_KEY* findPrivate(int32_t number) const;
    void clear();
    ~korRsaKeyTable();
};

// "keys" under the given folder, or under the installation folder.
std::string korDefaultKeyFolder(const std::string& installFolder);
std::string korDefaultKeyFolder();

// Adds the key in the bytes to the table; false (table unchanged) for bytes
// that are not a usable key file.
bool korParseRsaKeyFile(const uint8_t* data, size_t size, korRsaKeyTable& table);
bool korLoadRsaKeyFile(const std::string& path, korRsaKeyTable& table);
// Loads every "*.key" file of the folder in name order; returns how many loaded.
int32_t korLoadRsaKeyFolder(const std::string& folder, korRsaKeyTable& table);

// The engine's key tables from the "key folder" option's value (empty: the
// default folder); returns how many key files loaded.
int32_t korLoadConfiguredKeys(const std::string& keyFolderOption, korRsaKeyTable& table);

// The key file bytes of a record (used by tools and tests).
std::vector<uint8_t> korMakeRsaKeyFile(int32_t number, const R_RSA_PRIVATE_KEY& key);
std::vector<uint8_t> korMakeRsaKeyFile(int32_t number, const R_RSA_PUBLIC_KEY& key);
