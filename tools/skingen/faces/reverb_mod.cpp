// Reverb, modulation, wah, swell and octave faces.
#include "tools/skingen/korSkinGen.h"

namespace skin {

std::vector<Face> reverbModFaces() {
    std::vector<Face> f;
    return f;
}

}  // namespace skin
