// The factory programs of bank 0: each a chain of modules by registry name
// with the settings a player would dial in on their faces. Amps marked with a
// cabinet get the cabinet they propose, in a convolver right after them, as
// the editor puts it there when a player adds the amp.
#pragma once
#include <cstdint>
#include <vector>

struct korFactorySetting {
    int32_t id;
    float value;
    bool isSwitch = false;  // set as a switch (value != 0 is on)
};

struct korFactoryModule {
    const char* name;
    std::vector<korFactorySetting> settings;
    bool cabinet = false;
};

struct korFactoryProgram {
    const char* name;
    std::vector<korFactoryModule> chain;
};

// In bank order: clean, edge of break-up, crunch, classic lead, high gain,
// bass, acoustic-like, ambient, then the utility program.
const std::vector<korFactoryProgram>& korFactoryPrograms();

// The bank's name.
inline constexpr const char* KOR_FACTORY_BANK_NAME = "Factory";
