// Film-strip knobs. The skin gives one picture of all frames stacked from
// the top ("filmstrip_<Type>.png", shared through the bitmap cache); the
// two frames nearest the value are cross-faded. An optional backdrop
// ("filmstrip_<Type>_b.png", else one per decade of Types,
// "filmstrip_<key>_b.png" with key 12x for 123) lies under the frame, and
// labels are rendered at twice the size through a toolkit DC over a copy
// of the background. ColorDepthEffect darkens the backdrop and the label
// text the further the control sits from the middle of its parent: the
// backdrop is darkened in place at load and again after every move.
//
// korFilmStripControl has one label (top or bottom, square frames);
// korFilmStripControl2 a top and a bottom label, and its frames take the
// backdrop's size. Both keep the knob's gestures.
#pragma once
#include <cstdint>
#include <string>

#include "primitives/korKnob/korKnob.h"

// The two frames shown at position p (0..1) of a strip of `count` frames:
// `first` at weight 1 - weight, `second` at weight.
struct korFilmFrames {
    int32_t first = 0, second = 0;
    float weight = 0.0f;
    static korFilmFrames at(float p, int32_t count);
};

// What the film strips share: loading, the colour-depth factor, labels,
// position, backdrop and frames. Not made by itself.
class korFilmStripBase : public korKnob {
public:
    static constexpr int32_t kMinLabelSize = 4, kMaxLabelSize = 63;

    korFilmStripBase(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                     const wxValidator& validator, const wxString& name);
    korFilmStripBase() = default;
    ~korFilmStripBase() override;

    // "12x" for 123, "x" for 5: the decade's backdrop name.
    static std::string decorationKey(int32_t number);
    // 1 in the middle of the parent, 1 - effect at its edges.
    float colorDepthFactor() const;
    void setColorDepthEffect(float effect);
    void setLabelSize(int32_t size);  // bounded to 4..63
    // The frame position after integer mode and the log taper.
    float stripPosition() const;

    bool loadBitmaps() override;

    korBitmap* strip = nullptr;
    korBitmapPtr backdrop;
    int32_t frameCount = 0;
    int32_t labelSize = 10;
    int32_t alternativeDecorationType = -1;
    float colorDepthEffect = 0.0f;
    int32_t internalYOffset = 0;
    bool engravedLabel = false;  // labels drawn as the skin engraves its captions

protected:
    // The frame size once strip and backdrop are loaded.
    virtual wxSize frameSize() const = 0;
    // Darkens the backdrop after a move (step one of every compose).
    void darkenAfterMove();
    // The text over a copy of `labelSize` rows of the composed picture from
    // row `fromRow`, or nothing for an empty text.
    korBitmapPtr renderLabel(const wxString& text, int32_t fromRow);
    void drawBackdropAndFrames();
    int32_t frameHeight = 0;
};

class korFilmStripControl : public korFilmStripBase {
public:
    korFilmStripControl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                        const wxSize& size = wxDefaultSize, long style = 0,
                        const wxValidator& validator = wxDefaultValidator, const wxString& name = "control");
    korFilmStripControl() = default;

    void setLabel(const wxString& text);
    void invalidateFrame() override { labelStale = true; }
    bool OnDoComposeBitmap() override;

    korBitmapPtr labelPicture;
    wxString label;
    bool labelStale = true;
    bool labelBelow = true;

protected:
    wxSize frameSize() const override;

private:
    wxDECLARE_DYNAMIC_CLASS_NO_COPY(korFilmStripControl);
};

class korFilmStripControl2 : public korFilmStripBase {
public:
    korFilmStripControl2(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                         const wxSize& size = wxDefaultSize, long style = 0,
                         const wxValidator& validator = wxDefaultValidator, const wxString& name = "control");
    korFilmStripControl2() = default;

    void setTopLabel(const wxString& text);
    void setBottomLabel(const wxString& text);
    void invalidateFrame() override { labelsStale = true; }
    bool OnDoComposeBitmap() override;

    korBitmapPtr topLabelPicture, bottomLabelPicture;
    wxString topLabel, bottomLabel;
    bool labelsStale = true;
    int32_t topLabelOffsetY = 0;
    int32_t bottomLabelOffsetY = 0;

protected:
    wxSize frameSize() const override;

private:
    wxDECLARE_DYNAMIC_CLASS_NO_COPY(korFilmStripControl2);
};

// The attributes both film strips read, in their shared order.
class korFilmStripXmlHandlerBase : public korKnobXmlHandler {
protected:
    void applyFirst(korFilmStripBase* control);   // fLog .. midiAware
    void applyLast(korFilmStripBase* control);    // MOVEMENT_WEIGHT, INTERNAL_Y_OFFSET
};

class korFilmStripControlXmlHandler : public korFilmStripXmlHandlerBase {
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(korFilmStripControlXmlHandler);
};

class korFilmStripControl2XmlHandler : public korFilmStripXmlHandlerBase {
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(korFilmStripControl2XmlHandler);
};
