// Pedal and dynamics faces: overdrives, boosters, compressors and limiters.
#include "tools/skingen/korSkinGen.h"

namespace skin {

std::vector<Face> pedalDynamicsFaces() {
    std::vector<Face> f;
    {
        Face c = makeFace("compressor_simple", "comp_simple_background.jpg", 64, Category::Stomp, "SQUEEZE",
                          "COMPRESSOR", "Squeeze compressor pedal",
                          "A stomp-box compressor: evens out picking, adds sustain, and keeps clean "
                          "chords tight without losing their attack.");
        c.controls.push_back(makeKnob("IDS_COMPRESSION", "SUSTAIN", 2, 250, 30, 0, 10, 5));
        c.controls.push_back(makeKnob("IDS_THRESHOLD", "THRESHOLD", 2, 330, 30, -40, 0, -20));
        c.controls.push_back(makeKnob("IDS_ATTACK_MS", "ATTACK", 2, 410, 30, 0, 100, 20));
        c.controls.push_back(makeKnob("IDS_VOLUME", "LEVEL", 2, 490, 30, -20, 20, 0));
        c.controls.push_back(makeMeter("IDS_PROGRESS_COMPRESSION", "GAIN REDUCTION", 4, 568, 30));
        f.push_back(c);
    }
    {
        Face c = makeFace("compressor2", "compressor2_background.jpg", 64, Category::Effect, "RMS-2",
                          "STUDIO COMPRESSOR", "RMS-2 studio compressor",
                          "A studio compressor that follows the signal's loudness rather than its peaks, "
                          "for smooth levelling of a whole chain.");
        const char* ids[] = {"IDS_COMPRESSION", "IDS_THRESHOLD", "IDS_ATTACK", "IDS_RELEASE", "IDS_VOLUME"};
        const char* labels[] = {"RATIO", "THRESHOLD", "ATTACK", "RELEASE", "OUTPUT"};
        const float mins[] = {1, -40, 0, 10, -20}, maxs[] = {20, 0, 100, 1000, 20}, vals[] = {4, -20, 10, 200, 0};
        for (int i = 0; i < 5; ++i)
            c.controls.push_back(makeKnob(ids[i], labels[i], 2, 236 + i * 66, 30, mins[i], maxs[i], vals[i]));
        c.controls.push_back(makeMeter("IDS_PROGRESS_COMPRESSION", "GAIN REDUCTION", 4, 578, 30));
        f.push_back(c);
    }
    return f;
}

}  // namespace skin
