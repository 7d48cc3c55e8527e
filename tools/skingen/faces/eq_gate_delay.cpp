// Equaliser, noise-gate, delay and volume faces.
#include "tools/skingen/korSkinGen.h"

namespace skin {

std::vector<Face> eqGateDelayFaces() {
    std::vector<Face> f;
    {
        Face v = makeFace("fx_volume", "fx_volume_background.jpg", 64, Category::Effect, "AMBIENCE", "ROOM AND COLOUR",
                          "Ambience", "Room ambience: two colouring stages, an enhancer and a short reverb, "
                          "mixed under the dry signal.");
        const char* ids[] = {"IDS_DEPTH1",        "IDS_COLORING_AMOUNT1", "IDS_DEPTH2",
                             "IDS_COLORING_AMOUNT2", "IDS_ENHANCER_FREQ", "IDS_ENHANCER_DELAY",
                             "IDS_MIX",           "IDS_REVERB_LENGTH",    "IDS_REVERB_AMOUNT"};
        const char* labels[] = {"DEPTH", "COLOUR", "DEPTH 2", "COLOUR 2", "SHINE", "SPREAD", "MIX", "LENGTH", "ROOM"};
        const float mins[] = {0, -16, 0, -16, 1000, 0, 0, 0, 0};
        const float maxs[] = {10, 16, 10, 16, 3000, 20, 100, 3000, 100};
        const float vals[] = {0, 6, 1.5f, 6, 2270, 3, 100, 1200, 7};
        for (int i = 0; i < 9; ++i)
            v.controls.push_back(makeKnob(ids[i], labels[i], 2, 168 + i * 56, 28, mins[i], maxs[i], vals[i]));
        f.push_back(v);
    }
    return f;
}

}  // namespace skin
