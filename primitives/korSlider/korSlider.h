// korSlider: the linear fader of the panels and tweak dialogs. A handle
// picture slides along an engraved groove, vertically or horizontally, with
// an optional label below and the value text above. Value, range, integer
// mode, log taper and inversion are the control base's; the slider adds its
// two handle pictures ("slider_<Type>_top/bottom.png", "_h_" when
// horizontal), the track geometry, dragging with a grab offset and its
// resource handler.
#pragma once
#include <cstdint>

#include "primitives/korControl/korControl.h"
#include "primitives/korControl/korControlXml.h"

// The slider's track and the mappings between a position t (0..1) along it
// and the pixel of the handle's centre; a pure part, no window needed.
struct korSliderTrack {
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t handleWidth = 0, handleHeight = 0;
    bool vertical = true;

    // The track of a W x H picture: the whole height (vertical) or width
    // (horizontal); a label takes 12 pixels above (and below when vertical).
    static korSliderTrack of(bool vertical, bool hasLabel, int32_t W, int32_t H, int32_t handleWidth,
                             int32_t handleHeight);
    // Handle centre of position t, truncated toward zero.
    int32_t pixelOf(float t) const;
    // Position of a handle centre, not clamped; infinite (NaN at the
    // centre) when the track is as long as the handle (no travel).
    float positionOf(int32_t p) const;
};

// Log taper of the handle's travel with factor k (k <= 0 linear) and its
// inverse; untaper clamps to 0..1 when tapered.
float korSliderTaper(float t, float k);
float korSliderUntaper(float t, float k);

class korSlider : public korControl {
public:
    korSlider(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
              const wxString& name = "control");
    korSlider();
    ~korSlider() override;

    void setVertical(bool vertical);
    void setLabel(const wxString& text);
    // The track as the slider's picture size gives it now.
    korSliderTrack track() const;

    void OnPaintOverlay(wxDC&) override {}
    void OnLDownControl(wxMouseEvent& event) override;
    void OnLUpControl(wxMouseEvent&) override {}
    void OnDragControl(wxMouseEvent& event) override;
    void applyHSLModifiers() override;
    bool loadBitmaps() override;
    bool releaseBitmaps() override;
    bool OnDoComposeBitmap() override;
    void sendValueEvent() override;

    int32_t trackX = 0, trackY = 0, trackWidth = 0, trackHeight = 0;
    korBitmapPtr topBitmap;
    korBitmapPtr bottomBitmap;
    int32_t handleWidth = 0, handleHeight = 0;
    wxString label;
    // Label and value text in the bold weight (a window of plain sliders
    // whose texts are all it shows).
    bool boldText = false;
    int32_t grabOffset = 0;
    bool vertical = true;
    int32_t pressX = 0, pressY = 0;

protected:
    wxSize DoGetBestSize() const override;

private:
    void init();
    void updateTrack();
    static void prepareAlpha(korBitmap* picture);

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(korSlider);
    wxDECLARE_EVENT_TABLE();
};

class korSliderXmlHandler : public korControlXmlHandler {
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(korSliderXmlHandler);
};
