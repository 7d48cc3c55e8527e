// What the skin's resource handlers share: two-step creation of a control
// from a resource node, the attribute readers, the shared attributes in the
// order a class gives, and adding every handler once per process.
//
// Attribute texts: text through the toolkit's resource rules (an underscore
// becomes "&", "\n" a line feed); numbers with "." as the decimal point
// whatever the locale, reading a leading number like atof in the C locale
// (no number gives 0); whole numbers base 10 (default 0); flags true only
// for "1".
#pragma once
#include <functional>
#include <initializer_list>

#include <wx/xrc/xmlres.h>

#include "primitives/korControl/korControl.h"

class korControlXmlHandler : public wxXmlResourceHandler {
public:
    korControlXmlHandler();

protected:
    // The loader's instance to fill, or a new T; then the window, named
    // "control", with the node's id, pos, size and style.
    template <class T>
    T* createControl() {
        T* control = m_instance ? wxStaticCast(m_instance, T) : new T;
        control->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(), GetStyle("style", 0),
                        wxDefaultValidator, "control");
        return control;
    }
    // Applies the shared attributes the node has, in the given order; fValue
    // goes through setInitialValue when valueIsInitial (knobs, film strips).
    void applyAttributes(korControl* control, std::initializer_list<const char*> order, bool valueIsInitial);
    // The toolkit's common window settings, then the notebook background.
    void finishControl(korControl* control);

    wxString readText(const wxString& name);
    float readNumber(const wxString& name);
    long readWholeNumber(const wxString& name);
    bool readFlag(const wxString& name);
};

// "." decimal point in any locale; leading blanks skipped, reading stops at
// the first character that does not fit, no number gives 0.
float korParseResourceNumber(const wxString& text);

// The fixed order of the control classes' handlers.
enum korXmlHandlerRank : int {
    KOR_XRC_SLIDER = 10,
    KOR_XRC_KNOB = 20,
    KOR_XRC_STATIC_TEXT = 30,
    KOR_XRC_PUSH_BUTTON = 40,
    KOR_XRC_GRAPH = 50,
    KOR_XRC_TEXT_DISPLAY = 60,
    KOR_XRC_STATIC_BITMAP = 70,
    KOR_XRC_SIMPLE_PROGRESS = 80,
    KOR_XRC_DROP_DOWN = 90,
    KOR_XRC_FILM_STRIP = 100,
    KOR_XRC_PERSPECTIVE_BUTTON = 110,
    KOR_XRC_FILM_STRIP2 = 120,
    KOR_XRC_NEEDLE_DISPLAY = 130,
};

// Handlers of the control classes, in their fixed order (rank); the panel
// handler comes last. Each class registers its factory once.
void korRegisterControlXmlHandler(int rank, std::function<wxXmlResourceHandler*()> factory);
// The same for a handler class made by its default constructor; returns true
// so that a source file can register its handler in a static initialiser.
template <class Handler>
bool korRegisterControlXmlHandlerClass(int rank) {
    korRegisterControlXmlHandler(rank, [] { return new Handler; });
    return true;
}
// Adds the toolkit's standard handlers (without its panel handler, which
// would shadow the module panel's) and every registered handler to the
// resource object, once per process: a second editor adds none. Returns the
// number of handlers added.
int korAddXmlHandlersOnce(wxXmlResource* resource);
