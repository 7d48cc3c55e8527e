// korNeedleDisplay: the analogue needle meter of the panels (VU, gain
// reduction). Five face layers ("needle_layer0..4_<Type>.png", shared
// through the bitmap cache): back, scale, reflection, relief mask applied to
// the panel's own background, and front glass. The layers shift sideways by
// where the meter sits in its parent (parallax of DepthFactor pixels), are
// composed once into a back and a front buffer, and every paint draws the
// needle between them. The angle assumes a range starting at 0. Display
// only, no ballistics: the panel sets the value.
#pragma once
#include <cstdint>

#include "primitives/korControl/korControl.h"
#include "primitives/korControl/korControlXml.h"

// The layer shifts of a meter at horizontal position p (0..100 of its
// parent's width) with depth factor d.
struct korNeedleParallax {
    int32_t scaleX = 0;        // layer 1 and the relief
    int32_t frontX = 0;        // layer 4
    int32_t reflectionX = 0;   // layer 2
    int32_t reflectionY = 0;
    float reflectionStrength = 1.0f;
    static korNeedleParallax of(float position, int32_t depth);
};

class korNeedleDisplay : public korControl {
public:
    static constexpr int32_t kMaxDepthFactor = 16;

    korNeedleDisplay(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize, long style = 0,
                     const wxValidator& validator = wxDefaultValidator, const wxString& name = "control");
    korNeedleDisplay() = default;
    ~korNeedleDisplay() override;

    // Bounded to 0..16: the reflection moves seven times as far.
    void setDepthFactor(int32_t depth);
    // Needle angle in radians (0 straight up, clockwise positive); not
    // finite for an empty range.
    float needleAngle() const;
    // The needle's tip at that angle.
    korPointF needleTip(float angle) const;

    bool loadBitmaps() override;
    bool OnDoComposeBitmap() override;

    korBitmap* needleLayer[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    korBitmapPtr backBuffer, frontBuffer;
    int32_t depthFactor = 2;
    float needleX = 0.0f, needleY = 0.0f, needleLength = 0.0f;
    float minAngle = 0.0f, maxAngle = 1.0f;

private:
    void buildBuffers();

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(korNeedleDisplay);
};

class korNeedleDisplayXmlHandler : public korControlXmlHandler {
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(korNeedleDisplayXmlHandler);
};
