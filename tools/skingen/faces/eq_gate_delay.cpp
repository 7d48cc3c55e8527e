// Equaliser, noise-gate, delay and volume faces.
#include "tools/skingen/korSkinGen.h"

namespace skin {

std::vector<Face> eqGateDelayFaces() {
    std::vector<Face> f;
    return f;
}

}  // namespace skin
