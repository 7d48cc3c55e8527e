// Convolver, speaker and signal-splitter faces.
#include "tools/skingen/korSkinGen.h"

namespace skin {

std::vector<Face> cabinetSplitterFaces() {
    std::vector<Face> f;
    return f;
}

}  // namespace skin
