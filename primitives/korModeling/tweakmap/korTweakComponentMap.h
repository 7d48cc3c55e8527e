// The component map as the modules fill it: the dialog's entry points, the
// analysis row and the input/output symbols around a module's own
// components, each with its icon from the skin. No window: the detail dialog
// derives from it, and tests fill one without a display.
//
//   korTweakComponentMap map;
//   map.fillFor(module);            // analysis row, input, module's stages (or none), output
//   map.layoutComponents(750, 402); // at the first paint, with the board's size
//
// Icons: "skins/<file>" of the installation folder; a picture that is
// missing or cannot be read is replaced by a generated stand-in (a crossed
// frame of 48 x 48 pixels) and logged once per file and map, so layout,
// drawing and hit test always have a size.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "primitives/korAudioPlugin/core/korEditorServices.h"
#include "primitives/korModeling/tweakmap/korTweakComponent.h"

class Ux_miscCoreAccess;

class korTweakComponentMap : public Ux_tweakModuleDialog {
public:
    static constexpr int32_t kStandInSide = 48;

    korTweakComponentMap() = default;
    ~korTweakComponentMap() override;
    korTweakComponentMap(const korTweakComponentMap&) = delete;
    korTweakComponentMap& operator=(const korTweakComponentMap&) = delete;

    // One record per icon in call order: also the drawing and hit-test order.
    std::vector<tweakComponent> m_components;
    // Left edge of the next top-row icon.
    int32_t iTopRowX = kTweakTopRowStart;

    // The whole map of a module: the five analysis entries, the input symbol
    // in column 0, the module's components from column 1 (the picture
    // "No editable components..." when it adds none), the output symbol.
    void fillFor(Ux_miscCoreAccess* module);

    void layoutComponents(int32_t boardWidth, int32_t boardHeight) {
        korTweakLayout(m_components, boardWidth, boardHeight);
    }
    int32_t hitTest(int32_t x, int32_t y) const { return korTweakHitTest(m_components, x, y); }

    // The analysis entries of the top row.
    void addFrequencyResponse();
    void addThdAnalysis();
    void addOscilloscope();
    void addTransient();
    void addImpulseResponse();

    // --- Ux_tweakModuleDialog ---
    void addPicture(const char* imageFile, const char* label, int32_t x, int32_t y) override;
    void addSignalIO(korcSignalIOSettings* settings, void* liveStage) override;
    void addTube(korcTubeSettings* settings, const char* label, void* liveStage, int32_t unused,
                 int32_t option) override;
    void addGenfilter(korcFilterSettings* settings, korcGenfilter<float, 0>* live, int32_t flag, const char* label,
                      int32_t option) override;
    void addGenfilter(korcFilterSettings* settings, korcGenfilter<double, 1>* live, int32_t flag, const char* label,
                      int32_t option) override;
    void addTonestack(korcTonestackSettings* settings, const char* label, int32_t option, int32_t x,
                      int32_t y) override;
    void addPowerSupply(korcPowerSupplySettings* settings, void* liveSupply) override;
    void addPowerSupply35(korcPowerSupply35Settings* settings, void* liveSupply) override;
    void addNFB(float* coefficient) override;
    void addDb(float* levelDb, float* liveObject, void* second, int32_t flag, const char* label) override;
    void addDb(float* levelDb, double* liveObject, void* second, int32_t flag, const char* label) override;
    void addFloat32(float* value, void* liveObject, const char* label, float rangeA, float rangeB,
                    float curve) override;
    void addTransformer(korcTransformerSettings* settings) override;

    // A picture from the skin folder, or the generated stand-in (logged once
    // per file name and map) when it is missing or unreadable. The caller
    // owns the result.
    korBitmap* loadSkinPicture(const std::string& fileName, int32_t standInWidth, int32_t standInHeight);

private:
    // Loads the icon and appends the record; a top-row record is placed
    // now, the others keep the x, y they were given (-1, -1: a column).
    void append(tweakComponent c, const char* iconFile, bool topRow);

    std::set<std::string> m_missingLogged;
};

// The stand-in drawn for a missing picture: a grey frame crossed in red.
korBitmap* korTweakStandInPicture(int32_t width, int32_t height);
