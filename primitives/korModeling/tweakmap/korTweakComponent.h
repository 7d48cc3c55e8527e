// The detail dialog's component map without a window: one record per icon on
// the circuit board, and the pure functions the dialog is built from (column
// layout, hit test, status text). The dialog (primitives/korModeling/tweak/)
// only loads pictures, paints and forwards the mouse.
//
//   std::vector<tweakComponent> map = ...;            // filled by korTweakComponentMap
//   korTweakLayout(map, 750, 402);                     // places the column icons
//   int32_t i = korTweakHitTest(map, mouseX, mouseY);  // -1 or the first icon hit
//   std::string text = korTweakStatusText(map[i]);     // what the hover box says
//
// Coordinates: a component's (x, y) is the centre of its icon in board
// pixels; the board is drawn at (5, 5) of the canvas row, so the hit test
// takes points of the row (board point + 5).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class korBitmap;

// Kind codes of the components (the numbers are the dialog's own; codes that
// are not listed never occur).
enum korTweakKind : int32_t {
    TWEAK_GENFILTER = 1,
    TWEAK_FREQUENCY_RESPONSE = 3,
    TWEAK_THD_ANALYSIS = 7,
    TWEAK_OSCILLOSCOPE = 9,
    TWEAK_PICTURE = 11,
    TWEAK_POWER_SUPPLY = 14,
    TWEAK_TUBE = 15,
    TWEAK_TONESTACK = 16,
    TWEAK_IMPULSE_RESPONSE = 17,
    TWEAK_TRANSFORMER = 18,
    TWEAK_NFB = 19,
    TWEAK_DB = 20,
    TWEAK_GENFILTER_DOUBLE = 22,
    TWEAK_DB_DOUBLE = 23,
    TWEAK_SIGNAL_IO = 24,
    TWEAK_TRANSIENT = 25,
    TWEAK_POWER_SUPPLY_35 = 26,
    TWEAK_FLOAT32 = 27,
};

// One icon of the map, copied by value into the list. Pointers are the
// module's: the map never copies what they point to. A field the component's
// entry point does not set is not read for that kind.
struct tweakComponent {
    int32_t kind = 0;
    void* pStruct = nullptr;   // the edited record or value (korcTubeSettings* for TWEAK_TUBE ...)
    void* pStruct2 = nullptr;  // levels: a second pointer for their page
    float fRangeA = 0.0f;      // TWEAK_FLOAT32: one end of the range
    float fRangeB = 0.0f;      // TWEAK_FLOAT32: the other end
    float fCurve = 0.0f;       // TWEAK_FLOAT32: the slider's curve factor
    const char* pLabel = nullptr;  // lives as long as the map (string literals)
    int32_t x = -1;            // icon centre in board pixels; -1, -1: placed by the layout
    int32_t y = -1;
    int32_t column = -1;       // column for the layout; -1 in none
    korBitmap* pIcon = nullptr;  // owned by the map
    int32_t option = 0;        // handed to the filter and valve pages
    void* pLive = nullptr;     // the live DSP object behind the component
    int32_t flag = 0;          // filters and levels: the module's flag; 1 for the others that set it
    int32_t iconWidth = 0;     // size of pIcon (kept with it for the pure functions)
    int32_t iconHeight = 0;
};

// Gap between the icons of one column and the top row's centre line.
inline constexpr int32_t kTweakColumnPitch = 64;
inline constexpr int32_t kTweakTopRowY = 40;
inline constexpr int32_t kTweakTopRowStart = 10;
inline constexpr int32_t kTweakTopRowGap = 5;
// Where the board picture lies in the canvas row.
inline constexpr int32_t kTweakBoardInset = 5;

// A component is column-placed when its x and y are both -1.
inline bool korTweakIsColumnPlaced(const tweakComponent& c) { return c.x == -1 && c.y == -1; }

// Places the column-placed components on a board of width W and height H:
// columns side by side, each as wide as its widest icon, the block centred
// horizontally; the icons of a column stacked 64 pixels apart around the
// board's middle (one icon at H/2; three on a 402-pixel board at 137, 201,
// 265). Columns without icons take no room; components with a position of
// their own are left alone.
void korTweakLayout(std::vector<tweakComponent>& components, int32_t boardWidth, int32_t boardHeight);

// Index of the first component (in list order, pictures included) whose icon
// holds the point (row coordinates: board + 5), else -1. The earlier of two
// overlapping icons wins although the later one is drawn on top.
int32_t korTweakHitTest(const std::vector<tweakComponent>& components, int32_t x, int32_t y);

// The icon's rectangle in row coordinates (left, top, width, height).
struct korTweakRect {
    int32_t left, top, width, height;
};
korTweakRect korTweakIconRect(const tweakComponent& c);

// The hover text of a component: the label, or the fixed text of an analysis
// entry; a valve stage adds ": ", its valve type's name and " (Disabled)"
// when its disable flag is set, read from the stage's settings now.
std::string korTweakStatusText(const tweakComponent& c);

// Name of a kind for log lines ("TWEAK_TUBE"); "kind <n>" for others.
std::string korTweakKindName(int32_t kind);
