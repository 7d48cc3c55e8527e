// Drawing kit of the skin generator: an ARGB picture with a cairo context,
// the shared palette, and the few finishes every picture is made of (brushed
// metal, screws, engraved text, soft shadows). Everything is deterministic:
// noise comes from fixed seeds, text from the DejaVu faces.
#pragma once
#include <cairo.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace skin {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    double r, g, b;
};
Rgb rgb(uint32_t hex);  // 0xRRGGBB
Rgb mix(Rgb a, Rgb b, double t);
// Relative luminance (sRGB) and the contrast ratio of two colours.
double luminance(Rgb c);
double contrast(Rgb a, Rgb b);

// One palette for the whole skin.
namespace pal {
inline const Rgb metal = {0.165, 0.172, 0.184};      // graphite
inline const Rgb metalDark = {0.090, 0.094, 0.102};
inline const Rgb ivory = {0.925, 0.890, 0.800};      // engraving, scales
inline const Rgb cream = {0.945, 0.910, 0.820};      // knob caps
inline const Rgb ink = {0.085, 0.080, 0.075};        // pointers, pictograms on cream
inline const Rgb nickel = {0.780, 0.790, 0.800};
inline const Rgb glass = {0.060, 0.070, 0.075};      // meters and graphs
inline const Rgb amber = {1.000, 0.690, 0.240};
inline const Rgb green = {0.300, 0.950, 0.420};
inline const Rgb red = {1.000, 0.250, 0.180};
}  // namespace pal

// Category accents (the thin stripe of each face).
enum class Category { Amp, Preamp, Power, Cabinet, Stomp, Effect, Utility, Header };
Rgb accent(Category c);

class Noise {
public:
    explicit Noise(uint64_t seed) : m_state(seed) {}
    uint64_t next();
    double uniform();  // [0, 1)
    double signedUnit() { return uniform() * 2.0 - 1.0; }

private:
    uint64_t m_state;
};
uint64_t hashName(const std::string& s);

// A straight-alpha-free ARGB32 picture (cairo's premultiplied layout) with
// its drawing context.
class Canvas {
public:
    Canvas(int w, int h);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int w() const { return m_w; }
    int h() const { return m_h; }
    cairo_t* cr() const { return m_cr; }
    cairo_surface_t* surface() const { return m_surface; }

    void fill(Rgb c, double a = 1.0);
    void paint(const Canvas& src, double x, double y, double alpha = 1.0);
    // Box blur of every channel (premultiplied), radius r, passes times.
    void blur(int r, int passes = 3);
    // The alpha of every pixel times f.
    void scaleAlpha(double f);

    bool writePng(const std::string& path) const;
    bool writeJpeg(const std::string& path, int quality = 92) const;

private:
    int m_w, m_h;
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
};

void setColour(cairo_t* cr, Rgb c, double a = 1.0);
// Fills the current path (or, with paint, the whole clip) with a linear
// gradient from (x0, y0) to (x1, y1); keeps the path with preserve.
struct Stop {
    double at;
    Rgb c;
    double a = 1.0;
};
enum class FillMode { Fill, Preserve, Paint };
void fillLinear(cairo_t* cr, double x0, double y0, double x1, double y1, std::initializer_list<Stop> stops,
                FillMode mode = FillMode::Fill);
// An open polyline through the points, each scaled by s.
void poly(cairo_t* cr, double s, std::initializer_list<std::pair<double, double>> pts);
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);

// Brushed graphite: fine horizontal grain, light from the top left.
void brushedMetal(Canvas& c, uint64_t seed, Rgb base, double x0 = 0, double y0 = 0, double w = -1, double h = -1);
// A bevelled edge round a rectangle (light top and left, dark bottom and right).
void bevel(cairo_t* cr, double x, double y, double w, double h, double width, double strength);
// A cross-head screw centred at (x, y), radius r, slot turned by angle.
void screw(cairo_t* cr, double x, double y, double r, double angle);
// The rack ears of a face (x <= 31 and x >= w - 31) with two screws each.
void rackEars(Canvas& c, uint64_t seed);
// A soft shadow of whatever the path function draws (filled black, blurred).
template <class F>
void softShadow(Canvas& target, double dx, double dy, int radius, double alpha, F path) {
    Canvas s(target.w(), target.h());
    cairo_t* cr = s.cr();
    cairo_save(cr);
    cairo_translate(cr, dx, dy);
    path(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_fill(cr);
    cairo_restore(cr);
    s.blur(radius);
    target.paint(s, 0, 0, alpha);
}

// Text in DejaVu Sans (condensed capitals by a horizontal squeeze).
struct TextStyle {
    double px = 9;          // pixel height of the font
    bool bold = true;
    bool condensed = true;  // horizontal squeeze to 82 %
    double spacing = 0.6;   // extra letter spacing in pixels
};
struct TextBox {
    double x, y, w, h;  // ink box on the picture
};
// Size of a text (logical box) in pixels.
void measureText(const std::string& text, const TextStyle& st, double& w, double& h);
// Makes the style's size smaller by half pixels, down to minPx, until the
// text is no wider than width.
void fitText(const std::string& text, TextStyle& st, double width, double minPx);
// Draws text centred on (cx, cy); returns its box.
TextBox drawText(cairo_t* cr, const std::string& text, const TextStyle& st, double cx, double cy, Rgb colour,
                 double alpha = 1.0);
// Engraved text: a dark recess edge above, a faint light edge below, the
// ivory fill on top.
TextBox engrave(cairo_t* cr, const std::string& text, const TextStyle& st, double cx, double cy,
                Rgb colour = pal::ivory);

}  // namespace skin
