// What the hosting module ("vsthost") offers beyond the module interface:
// its hosted plug-in, for its panel (names, programs, the editor) and for
// tests. Both precisions of the module implement it.
#pragma once
#include <cstdint>

class korVSThost;

// The hosting module's parameters, as module and face use them.
namespace korVsthostParam {
inline constexpr int32_t outputLevel = 28;   // float, dB
inline constexpr int32_t program = 139;      // int: selects the plug-in's program
inline constexpr int32_t manage = 147;       // bool: the plug-in list dialog
inline constexpr int32_t inputLevel = 202;   // float, dB
inline constexpr int32_t loaded = 251;       // bool read-out
inline constexpr int32_t name = 252;         // text read-out
inline constexpr int32_t programQuery = 253; // int: the program 254 names
inline constexpr int32_t programName = 254;  // text read-out
inline constexpr int32_t editor = 255;       // bool: opens or closes the editor window
}  // namespace korVsthostParam

class Ux_korHostedPluginAccess {
public:
    virtual ~Ux_korHostedPluginAccess() = default;
    virtual korVSThost& hostedPlugin() = 0;
};
