// What every module face's controls reach, as the faces' and the modules'
// descriptions give it, written here on its own and not read from the face
// tables: for each control that moves its module, the parameter it sets and
// what that parameter holds (the engine's parameter descriptors, or the
// module's own description for a parameter the engine does not describe).
// The face tests move each control by the pointer against this table.
#pragma once
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

struct korFaceControlSpec {
    enum Kind : char {
        Float = 'f',     // a value control over the parameter's range [lo, hi]
        Bool = 'b',      // a switch or latching button: each move or click flips the bool
        Int = 'i',       // a control of whole steps: a move changes the int
        Steps = 's',     // a selector of bools, one per step: its bottom sets bool `lo`, its top bool `hi`
        Channel = 'c',   // one selector of a channel: moved on, the int becomes `lo`
        Radio = 'r',     // one button of a set: pressed, the int becomes `lo`
        RadioBool = 'o', // one button of a pair on a bool: pressed, the bool becomes `lo` (0 or 1)
        Pick = 'p',      // a button that picks what it names: pressed, its bool reads true
        Command = 'm',   // a button that sends a command (a tap, a learn, a channel key): the parameter is sent
    };
    const char* module;
    const char* id;
    int32_t parameter;
    Kind kind;
    // What the parameter holds; not a number where the module's description
    // gives no range (the mapping alone is pinned).
    float lo = std::numeric_limits<float>::quiet_NaN();
    float hi = std::numeric_limits<float>::quiet_NaN();
};

// The controls of one module's face, in the order the table gives them.
std::vector<korFaceControlSpec> korFaceControlSpecs(const std::string& module);
