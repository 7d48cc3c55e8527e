/*
 * Turns control events into module parameter writes and module values back into control settings,
 * driven by a table of rows. An event enters at fire, which converts the control's state, writes
 * it through the host, runs the row's hook and then either reflects the face or reapplies the
 * enable rules. The opposite path is reflect, which reads the host in a sorted row order and sets
 * controls through calls that raise no event, so the two paths do not feed each other. Meters
 * stand apart: tick polls them. Controls, needles and rows share one index, so the table must keep
 * its size while a context exists.
 */
#include "modules/face/korFaceEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace korFace {

int32_t switchStep(const ControlState& c, bool integerMode, uint16_t flags) {
    if (flags & kKnobRuleStep) return static_cast<int32_t>(std::trunc(controlValue(c, integerMode)));
    return korControlStep(korControlMirror(c, integerMode), c.min, c.max);
}

// Places the value slightly inside the step, so that cutting it back to an integer cannot land one
// step lower. Step 3 becomes 3.5 on an integer-locked control and 3.00001 on others; both cut back
// to 3.
float stepShownValue(int32_t step, bool integerLocked) {
    return static_cast<float>(step) + (integerLocked ? 0.5f : 0.00001f);
}

// Off has no step of its own in the table: it shows step 0, or step 1 when step 0 already means
// on. With onStep 2, on shows 2 and off shows 0. kExactStep leaves out the small offset, for rows
// that need the bare number.
float switchShownValue(const Row& row, bool on, bool integerLocked) {
    const int32_t shown = on ? row.onStep : (row.onStep == 0 ? 1 : 0);
    if (row.flags & kExactStep) return static_cast<float>(shown);
    return stepShownValue(shown, integerLocked);
}

// Single precision, in this order: the dial's 1..12 onto 0..10 and back
// (the reflect is the exact inverse of the move before its hold).
float valueSent(const Row& row, float x) {
    // The move is 11/12 per unit, so 7 becomes 5.5 and 1 becomes 0. Position 12 would give 10.083
    // and is held at 10, which is already reached at about 11.909. The scale is applied after the
    // hold, so the limits are in unscaled units.
    if (row.law == Law::Dial12) {
        float p = (x - 1.0f) * 11.0f / 12.0f;
        if (p > 10.0f) p = 10.0f;
        if (p < 0.0f) p = 0.0f;
        return row.scale != 1.0f ? p * row.scale : p;
    }
    return row.scale != 1.0f ? row.scale * x : x;
}

float valueShown(const Row& row, float p) {
    // Undoes the scale first, the reverse of the order used when sending. A scale of 0 cannot be
    // divided out, so the value then passes through unscaled.
    const float q = row.scale != 1.0f && row.scale != 0.0f ? p / row.scale : p;
    if (row.law == Law::Dial12) {
        // A q of 5.5 returns to 7. A held 10 returns to about 11.909 and not to 12, so a dial
        // turned fully up moves back slightly at the next reflect.
        float v = q * 12.0f / 11.0f + 1.0f;
        if (v > 12.0f) v = 12.0f;
        if (v < 1.0f) v = 1.0f;
        return v;
    }
    return q;
}

// The face and host are kept by reference and must outlive the context. The control slots start
// null, one per row, and are filled later by attach.
Context::Context(const Face& face, Host& host)
    : m_face(face), m_host(host), m_controls(face.rows.size()), m_needles(face.rows.size()) {
    m_reflectOrder.reserve(face.rows.size());
    for (size_t i = 0; i < face.rows.size(); ++i)
        if (face.rows[i].reflect != kNoReflect) m_reflectOrder.push_back(i);
    // The stable sort keeps table order among rows with equal reflect numbers: rows numbered 2, 1,
    // 2 are visited as indices 1, 0, 2. The order is fixed here, so later changes to a row's
    // reflect number have no effect.
    std::stable_sort(m_reflectOrder.begin(), m_reflectOrder.end(),
                     [&](size_t a, size_t b) { return face.rows[a].reflect < face.rows[b].reflect; });
}

// Takes ownership. A null control empties the slot, which is how a removed window is detached; an
// index beyond the table destroys the control passed in.
void Context::attach(size_t row, std::unique_ptr<Control> control) {
    if (row < m_controls.size()) m_controls[row] = std::move(control);
}

Control* Context::control(size_t row) const { return row < m_controls.size() ? m_controls[row].get() : nullptr; }

// With duplicate ids the first row in the table wins, so later rows of the same id can be reached
// by index but not by name.
int32_t Context::rowIndex(const char* id) const {
    if (!id) return -1;
    for (size_t i = 0; i < m_face.rows.size(); ++i)
        if (m_face.rows[i].id && std::strcmp(m_face.rows[i].id, id) == 0) return static_cast<int32_t>(i);
    return -1;
}

Control* Context::control(const char* id) const {
    const int32_t i = rowIndex(id);
    return i < 0 ? nullptr : control(static_cast<size_t>(i));
}

bool Context::removes(const char* id) const {
    if (!id) return false;
    for (const char* r : m_face.removes)
        if (r && std::strcmp(r, id) == 0) return true;
    return false;
}

std::vector<std::string> Context::missing() const {
    std::vector<std::string> ids;
    for (size_t i = 0; i < m_face.rows.size(); ++i)
        if (!m_controls[i] && m_face.rows[i].id && !removes(m_face.rows[i].id)) ids.emplace_back(m_face.rows[i].id);
    return ids;
}

// Falls back from the step's text to the row's format, then to an empty string. The result is
// never null, which matters because callers build a std::string from it.
const char* Context::stepName(const Row& row, int32_t k) {
    if (k >= 0 && static_cast<size_t>(k) < row.texts.size() && row.texts[static_cast<size_t>(k)])
        return row.texts[static_cast<size_t>(k)];
    return row.format ? row.format : "";
}

// Inside the switch, break and return differ: break goes on to the hook and the reflect or enable
// rules, while return ends the event with none of them.
void Context::fire(size_t index) {
    if (index >= m_face.rows.size()) return;
    const Row& row = m_face.rows[index];
    Control* c = control(index);
    // A control that was not found sends nothing; its row's hook still runs
    // only for actions, which need no control state.
    if (!c && row.kind != Kind::Action) return;
    switch (row.kind) {
        case Kind::Value: {
            const ControlState s = c->state();
            const bool whole = (row.flags & kWhole) || integerMode(s);
            m_host.setFloat(row.parameter, valueSent(row, controlValue(s, whole)), row.automate);
            break;
        }
        case Kind::KnobSwitch: {
            const ControlState s = c->state();
            // The step is taken whatever the mode; the mode still sets the
            // mirror's range, as the control's own mapping does.
            const int32_t k = switchStep(s, integerMode(s), row.flags);
            // A step other than 0 or 1 writes nothing here, but the hook and the enable rules
            // still run.
            if ((row.flags & kBinaryOnly) && k != 0 && k != 1) break;
            if (row.flags & kOnChange) {
                // Starts as true, so if the read leaves it untouched the parameter counts as on.
                // When the wanted state is already there the whole event is dropped, hook
                // included.
                bool now = true;
                m_host.getBool(row.parameter, &now);
                if (now == (k == row.onStep)) return;
            }
            m_host.setBool(row.parameter, k == row.onStep, row.automate);
            break;
        }
        case Kind::Selector: {
            const ControlState s = c->state();
            const int32_t k = switchStep(s, integerMode(s), 0);
            // Here each step has a boolean parameter of its own, and only the chosen one is
            // written, as true; clearing the others is left to the module side. A step past the
            // list sends nothing.
            if (!row.steps.empty()) {
                if (k >= 0 && static_cast<size_t>(k) < row.steps.size())
                    m_host.setBool(row.steps[static_cast<size_t>(k)], true, row.automate);
                break;
            }
            if (!(row.flags & kChannel)) {
                m_host.setInt(row.parameter, k, row.automate);
                if (!row.texts.empty()) c->setTipText(stepName(row, k), true);
                break;
            }
            // Only a move onto step 1 selects; the active selector is locked.
            if (k != 1) return;
            m_host.setInt(row.parameter, row.value, row.automate);
            // Moves the selectors at once from the value just sent, without reading the module, so
            // the old channel unlocks before the hook runs.
            showChannel(row.parameter, row.value);
            break;
        }
        case Kind::Button: {
            // kConstantTrue wins over kInverse: such a button sends true whatever its own state
            // is.
            const bool b = (row.flags & kConstantTrue) ? true : (row.flags & kInverse) ? !c->buttonState() : c->buttonState();
            m_host.setBool(row.parameter, b, row.automate);
            break;
        }
        case Kind::Radio: {
            // The pressed button lights itself (a press on the lit one has
            // just toggled it off) and its set goes dark, then the value goes.
            for (size_t i = 0; i < m_face.rows.size(); ++i) {
                const Row& other = m_face.rows[i];
                // Rows form a set by sharing a parameter, wherever they stand in the table.
                // Setting the states raises no event, so the loop does not fire the other buttons.
                if (other.kind == Kind::Radio && other.parameter == row.parameter)
                    if (Control* oc = control(i)) oc->setButtonState(other.value == row.value);
            }
            if (row.flags & kReadsBool)
                m_host.setBool(row.parameter, row.value != 0, row.automate);
            else
                m_host.setInt(row.parameter, row.value, row.automate);
            break;
        }
        case Kind::Action:
            if (row.page) launchPage(*row.page);
            break;
        case Kind::Lamp:
        case Kind::Label:
        case Kind::Meter:
        case Kind::Tip: break;
    }
    // The hook comes before the reflect so that whatever it changes in the module is shown in the
    // same event. A reflect ends with the enable rules, so they are applied separately only when
    // there is none.
    if (row.hook) row.hook(*this, row);
    if (row.flags & kReflectAfter)
        reflect();
    else if (!m_face.enables.empty())
        applyEnableRules();
}

// Copies one row's parameter to its control. Where a read reports failure the control keeps what
// it shows, rather than falling to zero or off.
void Context::reflectRow(const Row& row, Control& c) {
    switch (row.kind) {
        case Kind::Value: {
            float v = 0.0f;
            if (m_host.getFloat(row.parameter, &v)) c.setValue(valueShown(row, v));
            break;
        }
        case Kind::KnobSwitch: {
            bool b = false;
            if (m_host.getBool(row.parameter, &b)) c.setValue(switchShownValue(row, b, c.state().integerLocked));
            break;
        }
        case Kind::Selector: {
            if (!row.steps.empty()) {
                // If several step parameters are on, the last one wins: with steps 1 and 2 both
                // on, 2 is shown. If none is on, the control stays where it is.
                int32_t shown = -1;
                for (size_t i = 0; i < row.steps.size(); ++i) {
                    bool on = false;
                    if (m_host.getBool(row.steps[i], &on) && on) shown = static_cast<int32_t>(i);
                }
                if (shown >= 0) c.setValue(stepShownValue(shown, c.state().integerLocked));
                break;
            }
            int32_t k = 0;
            if (!m_host.getInt(row.parameter, &k)) break;
            if (row.flags & kChannel) {
                c.setValue(stepShownValue(k == row.value ? 1 : 0, c.state().integerLocked));
                c.setLocked(k == row.value);
            } else {
                c.setValue(stepShownValue(k, c.state().integerLocked));
                if (!row.texts.empty()) c.setTipText(stepName(row, k), false);
            }
            break;
        }
        case Kind::Button:
        case Kind::Lamp: {
            bool b = false;
            if (!m_host.getBool(row.parameter, &b)) break;
            if (row.flags & kInverse) b = !b;
            // A lamp with at least one picture switches pictures and ignores the button state;
            // without pictures it is lit like a button. kInverse has already been applied for
            // both.
            if (row.kind == Kind::Lamp && (row.onPicture || row.offPicture))
                c.setPicture(b ? row.onPicture : row.offPicture);
            else
                c.setButtonState(b);
            break;
        }
        case Kind::Radio: {
            int32_t k = 0;
            bool b = false;
            if (row.flags & kReadsBool) {
                if (m_host.getBool(row.parameter, &b)) c.setButtonState((b ? 1 : 0) == row.value);
            } else if (m_host.getInt(row.parameter, &k)) {
                c.setButtonState(k == row.value);
            }
            break;
        }
        case Kind::Label: {
            if (!row.texts.empty()) {
                // The -1 stands for no reading and fails the range check below, so the label keeps
                // its text. A step without a text has the same effect.
                int32_t k = -1;
                bool b = false;
                if (row.flags & kReadsBool) {
                    if (m_host.getBool(row.parameter, &b)) k = b ? 1 : 0;
                } else if (!m_host.getInt(row.parameter, &k)) {
                    k = -1;
                }
                if (k >= 0 && static_cast<size_t>(k) < row.texts.size() && row.texts[static_cast<size_t>(k)])
                    c.setText(row.texts[static_cast<size_t>(k)]);
            } else if (row.format) {
                float v = 0.0f;
                if (m_host.getFloat(row.parameter, &v)) c.setNumber(row.format, v);
            } else {
                std::string text;
                if (m_host.getText(row.parameter, &text)) c.setText(text);
            }
            break;
        }
        case Kind::Tip: {
            float v = 0.0f;
            if (row.format && m_host.getFloat(row.parameter, &v)) c.setTip(row.format, v);
            break;
        }
        case Kind::Meter:
        case Kind::Action: break;
    }
}

// Asks the host for the value in the type the row's kind calls for and drops it, so the host still
// sees the read when the row has no control.
void Context::readOnly(const Row& row) {
    float f = 0.0f;
    int32_t k = 0;
    bool b = false;
    switch (row.kind) {
        case Kind::Value:
        case Kind::Tip: m_host.getFloat(row.parameter, &f); break;
        case Kind::KnobSwitch:
        case Kind::Button:
        case Kind::Lamp: m_host.getBool(row.parameter, &b); break;
        case Kind::Selector:
        case Kind::Radio: m_host.getInt(row.parameter, &k); break;
        case Kind::Label:
        case Kind::Meter:
        case Kind::Action: break;
    }
}

void Context::reflect() {
    for (size_t i : m_reflectOrder) {
        const Row& row = m_face.rows[i];
        // A selector may carry its parameters in steps alone, so a negative parameter skips the
        // row only when the steps are empty too.
        if (row.parameter < 0 && row.steps.empty()) continue;
        if (Control* c = control(i))
            reflectRow(row, *c);
        else if (row.parameter >= 0)
            readOnly(row);
    }
    // The face's hook runs after the rows and can override what they show; the enable rules come
    // last and so decide the enabled state of the controls they name.
    if (m_face.onReflect) m_face.onReflect(*this);
    applyEnableRules();
}

bool Context::tick() {
    // Repaints and hooks below can lead back here. The nested call returns at once, so a needle is
    // not advanced twice within one tick.
    if (m_busy) return false;
    m_busy = true;
    const bool active = m_host.moduleActive();
    for (size_t i = 0; i < m_face.rows.size(); ++i) {
        const Row& row = m_face.rows[i];
        Control* c = control(i);
        if (row.kind != Kind::Meter || !c) continue;
        // Preset to zero, so a failed read that leaves it alone shows an empty meter instead of a
        // stale value.
        float v = 0.0f;
        m_host.getFloat(row.parameter, &v);
        const bool shown = active || (row.flags & kShowsReading);
        const float reading = row.scale != 0.0f ? v / row.scale : 0.0f;
        if (row.flags & kSpring) {
            Needle& n = m_needles[i];
            // Half the distance plus a quarter of the last move. From rest at 0 with a reading of
            // 1 the needle goes to 0.5, then 0.875, then 1.03125, overshooting before it settles.
            // The speed depends on the tick period, since no elapsed time enters.
            const float d = (reading - n.position) * 0.5f + n.velocity;
            n.position += d;
            n.velocity = d * 0.25f;
            // The position is not clamped. Outside 0..1 only the velocity is reversed and halved:
            // the 0.0390625 left at 1.03125 becomes about -0.0195.
            if (n.position < 0.0f) n.velocity *= -0.5f;
            if (n.position > 1.0f) n.velocity *= -0.5f;
            c->setValue(n.position);
        } else if (row.flags & kUnitMeter) {
            // Tested on the raw value, before scaling: a huge negative number divided by a
            // negative scale would clamp to 1 and show a full meter. A NaN would pass through the
            // clamp unchanged.
            const bool silent = !std::isfinite(v) || v <= -3.0e38f;
            c->setValue(shown && !silent ? std::clamp(reading, 0.0f, 1.0f) : 0.0f);
        } else {
            float s = shown ? reading : 0.0f;
            // Flipped only while the module is active, so 0.3 shows as 0.7 but the zero of an
            // inactive meter does not turn into a full one.
            if ((row.flags & kInverse) && active) s = 1.0f - s;
            c->setValue(s);
        }
        c->repaint();
    }
    // A learn the module ends by itself: the face follows it while it shows on.
    bool following = false;
    for (size_t i = 0; i < m_face.rows.size() && !following; ++i)
        if (m_face.rows[i].kind == Kind::Button && (m_face.rows[i].flags & kReflectWhileOn))
            if (Control* c = control(i)) following = c->buttonState();
    if (following)
        reflect();
    else if (m_face.timer.enables)
        applyEnableRules();
    if (m_face.onTick) m_face.onTick(*this);
    m_busy = false;
    return true;
}

void Context::applyEnableRules() {
    if (m_face.enables.empty()) return;
    const bool active = m_host.moduleActive();
    for (const EnableRule& rule : m_face.enables) {
        Control* c = control(rule.id);
        if (!c) continue;
        // Starting at the wanted value makes a rule without a parameter match, so activity alone
        // decides unless the rule is inverted.
        int32_t v = rule.equals;
        if (rule.parameter < 0) {
            // Only the module's activity decides.
        } else if (rule.boolean) {
            bool b = false;
            // After a failed read the rule is skipped and the control keeps its state, unless
            // readout is set; then the value held so far, normally false, is used.
            if (!m_host.getBool(rule.parameter, &b) && !rule.readout) continue;
            v = b ? 1 : 0;
        } else {
            v = 0;
            if (!m_host.getInt(rule.parameter, &v) && !rule.readout) continue;
        }
        // The comparison with invert is an exclusive or. With equals 2 and invert set, a value of
        // 2 disables the control and 3 enables it. When several rules name one control, the last
        // one applied wins.
        const bool match = (v == rule.equals) != rule.invert;
        c->setEnabled(active && match);
    }
}

void Context::showChannel(int32_t parameter, int32_t value) {
    for (size_t i = 0; i < m_face.rows.size(); ++i) {
        const Row& other = m_face.rows[i];
        if (other.kind != Kind::Selector || !(other.flags & kChannel) || other.parameter != parameter) continue;
        Control* oc = control(i);
        if (!oc) continue;
        oc->setValue(stepShownValue(other.value == value ? 1 : 0, oc->state().integerLocked));
        oc->setLocked(other.value == value);
    }
}

void Context::launchPage(const Page& page) {
    // When no page was shown nothing could have been edited, so the follow-up is skipped.
    if (!m_host.openPage(page)) return;
    switch (page.after) {
        case AfterPage::Nothing: break;
        case AfterPage::Reflect: reflect(); break;
        case AfterPage::ReprepareAndReflect:
            // Must precede the reflect, so that the face reads the values the module holds after
            // taking up its records.
            m_host.reprepare();
            reflect();
            break;
    }
}

}  // namespace korFace
