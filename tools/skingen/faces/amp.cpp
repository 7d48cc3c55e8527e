// Amp faces: the combos and heads.
#include "tools/skingen/korSkinGen.h"

namespace skin {

std::vector<Face> ampFaces() {
    std::vector<Face> f;
    {
        Face a = makeFace("amp_m16", "amp_m16_background.jpg", 128, Category::Amp, "KR-16", "VALVE COMBO",
                          "KR-16 valve combo",
                          "A one-channel valve combo with a spring reverb: warm and clean at low gain, "
                          "a round, singing crunch when the gain goes up.");
        const char* ids[] = {"IDS_GAIN", "IDS_VOLUME", "IDS_REVERB", "IDS_BASS", "IDS_MID", "IDS_TREBLE"};
        const char* labels[] = {"GAIN", "VOLUME", "REVERB", "BASS", "MIDDLE", "TREBLE"};
        for (int i = 0; i < 6; ++i) a.controls.push_back(makeKnob(ids[i], labels[i], 1, 226 + i * 82, 58, 0, 10, 5));
        f.push_back(a);
    }
    return f;
}

}  // namespace skin
