// Tool faces: tuners, level meters, the frequency analyser, the valve and tone-stack tests.
#include "tools/skingen/korSkinGen.h"

namespace skin {

std::vector<Face> toolFaces() {
    std::vector<Face> f;
    return f;
}

}  // namespace skin
