// korSimpleProgress: the bar meter of the module panels (gain reduction,
// levels) and, with a square picture pair, a lamp. Two pictures of one size,
// "progress_min_<Type>.png" and "progress_max_<Type>.png", split the face:
// a horizontal bar shows the max picture growing from the left, a vertical
// bar the min picture growing from the bottom, a square pair cross-fades.
// Display only: the panel sets the value; the mouse does nothing here.
#pragma once
#include <cstdint>

#include "primitives/korControl/korControl.h"
#include "primitives/korControl/korControlXml.h"

// Where a bar of `length` pixels splits at the tapered position t: parts
// 0..whole-2 from the leading picture, part whole-1 mixed (the trailing
// picture at weight `fraction`), whole.. from the trailing picture.
struct korProgressSplit {
    int32_t whole = 0;
    float fraction = 0.0f;
    static korProgressSplit of(int32_t length, float t);
};

class korSimpleProgress : public korControl {
public:
    korSimpleProgress(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize, long style = 0,
                      const wxValidator& validator = wxDefaultValidator, const wxString& name = "control");
    korSimpleProgress() = default;

    bool loadBitmaps() override;
    bool OnDoComposeBitmap() override;

    korBitmapPtr minPicture, maxPicture;
    int32_t barWidth = 0, barHeight = 0;
    int32_t barLength = 1;
    bool isVertical = false;
    bool isSquare = false;

private:
    wxDECLARE_DYNAMIC_CLASS_NO_COPY(korSimpleProgress);
};

class korSimpleProgressXmlHandler : public korControlXmlHandler {
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(korSimpleProgressXmlHandler);
};
