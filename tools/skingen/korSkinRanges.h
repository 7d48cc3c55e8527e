// The one source of the face controls' ranges: what each parameter can hold.
// A control that moves a parameter names it (Control::parameter) and takes
// its range from here when the face is written: the engine's parameter
// descriptors for the ids they describe, and the module's own range for a
// parameter the engine does not describe or that the module holds otherwise.
#pragma once
#include <cstdint>
#include <string>

namespace skin {

struct Range {
    float min = 0, max = 10;
};

// The range of parameter `id` of `module` (a module's own entry first, then
// the engine's descriptor); false when neither knows it.
bool parameterRange(const std::string& module, int32_t id, Range& out);

}  // namespace skin
