// The skin generator's parts: the output folder, the control pictures, the
// module faces (one table each) and the editor's and dialogs' resources.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "tools/skingen/korSkinCanvas.h"

namespace skin {

// Where one text sits on a picture (its measured ink box) and the field it
// has to stay inside (w 0: the whole picture), for the contrast and fit checks.
struct LabelRecord {
    std::string file;
    std::string text;
    TextBox box;
    TextBox field;
};

// The skins folder being written.
class Output {
public:
    explicit Output(std::string folder) : m_folder(std::move(folder)) {}
    const std::string& folder() const { return m_folder; }
    void png(const std::string& name, const Canvas& c);
    void jpg(const std::string& name, const Canvas& c, int quality = 92);
    void text(const std::string& name, const std::string& content);
    void label(const std::string& file, const std::string& text, const TextBox& box, const TextBox& field = {0, 0, 0, 0}) {
        m_labels.push_back({file, text, box, field});
    }
    const std::vector<LabelRecord>& labels() const { return m_labels; }
    int failures() const { return m_failures; }

private:
    bool publish(const std::string& name, const std::function<bool(const std::string&)>& write);

    std::string m_folder;
    std::vector<LabelRecord> m_labels;
    int m_failures = 0;
};

// ---------------------------------------------------------------------------
// Knob caps, shared by the rotating layers, the film strips and the face art.

enum class CapStyle { ChickenHead, Skirted };
struct KnobSpec {
    int type;
    int size;  // picture side in pixels
    CapStyle style;
};
const std::vector<KnobSpec>& knobSpecs();
// The ivory 0-10 scale round a knob of the given size, engraved on a face.
void knobScale(cairo_t* cr, double cx, double cy, int size, bool numerals);

// Film strips: frames from 225 degrees (minimum) to -45 degrees (maximum),
// counter-clockwise from the positive x axis with y up.
constexpr int kStripFrames = 65;
struct StripSpec {
    int type;
    int size;  // the square frame's side
    CapStyle style;
    bool backdrop;
    int knob = 0;  // the knob's side at the head of the frame (0: the whole frame)
};
const std::vector<StripSpec>& stripSpecs();
inline int stripKnob(const StripSpec& s) { return s.knob > 0 ? s.knob : s.size; }

// Side of the file selector's square push-button keys (Types 300 and 301).
constexpr int kDialogKey = 22;

void writeControls(Output& out);
// Fixture extras: the perspective-button body strip "filmstrip_100.png" and
// its button pictures, which the product skin does not ship.
void writePerspectiveSet(Output& out);

// ---------------------------------------------------------------------------
// Module faces

struct Control {
    std::string id;
    std::string cls;    // korKnob, korFilmStripControl, korPushButton, ...
    int type = 0;
    std::string label;  // engraved under (or over) the control; may be empty
    float min = 0, max = 10, value = 0;
    int x = 0, y = 0;   // top-left on the face
    int w = 0, h = 0;   // size where the pictures do not fix it (texts, drop-downs)
    std::string extra;  // further XRC attribute elements, written as they stand
    bool labelAbove = false;
    bool scale = true;  // knobs: engrave the 0-10 scale
    std::string bitmapPath = "skins";  // where the control's pictures lie (a face's own set below it)
    // The parameter of the face's module that the control moves (-1: none,
    // or a face's own dial such as 1 to 12): the face is written with the
    // control's range taken from the range source (korSkinRanges.h),
    // divided by `per` (a knob of a tenth of its parameter: 10), and its
    // value held inside it.
    int parameter = -1;
    float per = 1;
    // A two-step switch's positions, engraved where its pointer stands at
    // each: `lowMark` at the first step (down to the left), `highMark` at the
    // second (straight up).
    std::string lowMark, highMark;
};

// A text engraved on a face by itself (a row's name), centred on (cx, cy).
struct Caption {
    std::string text;
    double cx = 0, cy = 0;
    double px = 8;
};

// A stomp box's enamelled enclosure on the rack face, from x over w pixels
// (w 0: none); the controls and their labels sit on the enamel.
struct Enclosure {
    Rgb colour{};
    int x = 0, w = 0;
};

struct Face {
    std::string module;    // registry name, e.g. "amp_m16"
    std::string panel;     // XRC panel name, e.g. "IDS_AMP_M16_GUI"
    std::string background;
    int height = 64;
    Category category = Category::Effect;
    std::string title;     // engraved on the face
    std::string subtitle;
    std::string displayName, description;  // the module's ini file
    std::vector<Control> controls;
    // Further pictures that the face's controls show (a tuner's dial, a face's own button set),
    // written with the background.
    std::function<void(Output&)> pictures;
    Enclosure enclosure{};
    std::vector<Caption> captions;
    // False for a face that shows another face's panel over a background of
    // its own: its controls are only engraved, no XRC panel is written.
    bool ownPanel = true;
};

// A face whose XRC panel is IDS_<MODULE>_GUI.
Face makeFace(const std::string& module, const std::string& background, int height, Category category,
              const std::string& title, const std::string& subtitle, const std::string& displayName,
              const std::string& description);
Control makeControl(const std::string& id, const std::string& cls, int type, const std::string& label, int x, int y);
// A knob of the given Type centred on (cx, cy).
Control makeKnob(const std::string& id, const std::string& label, int type, int cx, int cy, float min, float max,
                 float value);
// A knob of the given Type centred on (cx, cy) over the range of parameter
// `parameter` (times 1 / per), standing at `value` (in knob units).
Control makeParameterKnob(const std::string& id, const std::string& label, int type, int cx, int cy, int parameter,
                          float value, float per = 1);
// The face's controls with their parameters' ranges (see Control::parameter);
// false (and a line on stderr) for a parameter the range source lacks.
bool takeRanges(Face& face);

// A level meter (korSimpleProgress 0..1) with its label above it.
Control makeMeter(const std::string& id, const std::string& label, int type, int x, int y);

// Every module face: the family lists of faces/ joined in a fixed order.
const std::vector<Face>& moduleFaces();
// One list per family of modules (tools/skingen/faces/<family>.cpp), so each
// family's faces are edited in one file of their own.
std::vector<Face> ampFaces();              // faces/amp.cpp
std::vector<Face> preampPowerFaces();      // faces/preamp_power.cpp
std::vector<Face> cabinetSplitterFaces();  // faces/cabinet_splitter.cpp
std::vector<Face> toolFaces();             // faces/tools.cpp
std::vector<Face> eqGateDelayFaces();      // faces/eq_gate_delay.cpp
std::vector<Face> pedalDynamicsFaces();    // faces/pedal_dynamics.cpp
std::vector<Face> reverbModFaces();        // faces/reverb_mod.cpp
// The face's background with its engraving (title, labels, scales); shared
// with the editor's own panels.
void paintFace(Output& out, Canvas& bg, const Face& face);
std::string xrcPanel(const std::string& name, int w, int h, const std::vector<Control>& controls);
void jewelLamp(Canvas& c, Rgb colour, bool on);
// Background picture with engraved labels, logo and ini of one face; its
// XRC panel text is returned.
std::string writeFace(Output& out, const Face& face);
// The module chooser's tile of a face: its logo (title and subtitle on a
// plate under the category's stripe) and its ini file (name, description).
void writeChooserEntry(Output& out, const Face& face);
std::string xrcControl(const Control& c, const std::string& indent);
int controlWidth(const Control& c);
int controlHeight(const Control& c);

// The editor's own resources: chain header, empty panels, the VST host face,
// the popup menu, drag pictures, message boxes, file icons, the module map
// and the valve configuration pictures. Returns the XRC objects it adds.
std::string writeEditor(Output& out);
void writeDialogs(Output& out);

// The whole skin: every picture, the XRC file and the ini files.
void writeSkin(Output& out);

}  // namespace skin
