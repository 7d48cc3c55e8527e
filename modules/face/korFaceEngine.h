// The face engine's logic over two small interfaces: the controls it found
// (Control) and the module side (Host). korFacePanel implements both over
// the toolkit; tests drive the logic with the real panel or without a
// display. The table format is in korFaceTable.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modules/face/korFaceTable.h"

class korFacePanel;

namespace korFace {

// One looked-up control, as the rows use it.
class Control {
public:
    virtual ~Control() = default;
    virtual ControlState state() const = 0;
    virtual void setValue(float v) = 0;          // no event
    virtual bool buttonState() const = 0;
    virtual void setButtonState(bool on) = 0;    // no event
    virtual void setPicture(const char* file) = 0;
    virtual void setText(const std::string& text) = 0;
    virtual void setNumber(const char* format, float v) = 0;  // a label's read-out
    virtual void setTip(const char* format, float v) = 0;
    // A tool tip shown as it stands; `now` puts it in the value tip at once.
    virtual void setTipText(const std::string& text, bool now) = 0;
    virtual void setEnabled(bool on) = 0;
    // A locked control ignores the left mouse button (the active selector
    // of a channel).
    virtual void setLocked(bool) {}
    virtual void repaint() = 0;                  // at once (meters)
};

// The module side: the panel's parameter path and what a page needs.
class Host {
public:
    virtual ~Host() = default;
    virtual bool setFloat(int32_t id, float v, bool automate) = 0;
    virtual bool setInt(int32_t id, int32_t v, bool automate) = 0;
    virtual bool setBool(int32_t id, bool v, bool automate) = 0;
    virtual bool getFloat(int32_t id, float* out) = 0;
    virtual bool getInt(int32_t id, int32_t* out) = 0;
    virtual bool getBool(int32_t id, bool* out) = 0;
    virtual bool getText(int32_t id, std::string* out) = 0;
    // A block of floats the module hands out (an analyser's samples).
    virtual bool getData(int32_t, float*, int32_t) { return false; }
    virtual bool moduleActive() = 0;
    virtual bool ctrlDown() = 0;
    // Shows the page modally; false when there is none to show.
    virtual bool openPage(const Page& page) = 0;
    // The module takes up its edited records (unprepare, prepare).
    virtual void reprepare() = 0;
};

// A face at work: its table, the controls found for its rows and its host.
// Hooks get it to reach controls, parameters and the panel.
class Context {
public:
    Context(const Face& face, Host& host);
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    virtual ~Context() = default;

    const Face& face() const { return m_face; }
    Host& host() { return m_host; }
    // The toolkit panel, null when the logic runs alone.
    korFacePanel* panel() const { return m_panel; }
    void setPanel(korFacePanel* panel) { m_panel = panel; }

    // The control of a row (by index or id); null when it is missing.
    void attach(size_t row, std::unique_ptr<Control> control);
    Control* control(size_t row) const;
    Control* control(const char* id) const;
    // Index of the row with that id, -1 for none.
    int32_t rowIndex(const char* id) const;
    // Row ids without a control, in lookup order (a window the face
    // removes is not missing).
    std::vector<std::string> missing() const;
    bool removes(const char* id) const;

    // One event of a row's control: its handler.
    void fire(size_t row);
    // Shows the module's values on every reflected row, then onReflect and
    // the enable rules.
    void reflect();
    // One tick of the poll timer; false when a tick was still running.
    bool tick();
    void applyEnableRules();
    // Opens a page and does what follows it.
    void launchPage(const Page& page);
    bool integerMode(const ControlState& c) { return c.integerLocked || m_host.ctrlDown(); }

    // The face's own state (one type per face), made on first use.
    template <typename S>
    S& state() {
        if (!m_state) m_state = std::make_shared<S>();
        return *static_cast<S*>(m_state.get());
    }
    // The delay of the next tick of a one-shot timer, for that tick only
    // (0: the table's period).
    void setNextTick(int32_t ms) { m_nextTickMs = ms; }
    int32_t takeNextTick() {
        const int32_t ms = m_nextTickMs;
        m_nextTickMs = 0;
        return ms;
    }

private:
    void reflectRow(const Row& row, Control& c);
    // The read of a row without a control.
    void readOnly(const Row& row);
    // The name a Selector row with texts gives step k.
    static const char* stepName(const Row& row, int32_t k);
    // Step 1 and the lock on the channel selector of `value`, step 0 and no
    // lock on the other selectors of the parameter.
    void showChannel(int32_t parameter, int32_t value);

    const Face& m_face;
    Host& m_host;
    korFacePanel* m_panel = nullptr;
    std::vector<std::unique_ptr<Control>> m_controls;  // one per row
    std::vector<size_t> m_reflectOrder;
    // The needles' positions and velocities (kSpring rows), kept from tick
    // to tick and not touched by a reflect.
    struct Needle {
        float position = 0.0f, velocity = 0.0f;
    };
    std::vector<Needle> m_needles;  // one per row
    bool m_busy = false;
    std::shared_ptr<void> m_state;
    int32_t m_nextTickMs = 0;
};

}  // namespace korFace
