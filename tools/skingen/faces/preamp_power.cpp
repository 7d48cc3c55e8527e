// Preamp and power amp faces.
#include "tools/skingen/korSkinGen.h"

namespace skin {

std::vector<Face> preampPowerFaces() {
    std::vector<Face> f;
    return f;
}

}  // namespace skin
