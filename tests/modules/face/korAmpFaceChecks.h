// What the amp face tests check alike on the face tests' kit: a program
// that shows the face's knobs again once saved and loaded.
#pragma once
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/modules/face/korFaceTestKit.h"

class korAmpFaceFixture : public korFaceFixture {
protected:
    // Every knob of the face somewhere of its own by the pointer; the program
    // stored, the knobs moved away, the program loaded: each knob shows where
    // it was, and showing it sends the host nothing. `bank` is made once.
    void expectAProgramShowsTheKnobsAgain(const char* name, int32_t& bank) {
        korFacePanel* panel = show(name);
        ASSERT_NE(panel, nullptr);
        if (bank < 0) {
            bank = engine.newBank();
            ASSERT_GE(bank, 0);
            ASSERT_TRUE(engine.selectBank(bank));
        }
        std::map<std::string, float> shown;
        int32_t i = 0;
        for (const korFace::Row& row : panel->face().rows) {
            if (row.kind != korFace::Kind::Value) continue;
            korControl* c = knob(panel, row.id);
            ASSERT_NE(c, nullptr) << row.id;
            turn(c, (i++ % 2) ? 35 : -35);
            shown[row.id] = c->shownValue();
        }
        const int32_t program = engine.saveProgramToBank("Faces", bank, name, -1);
        ASSERT_GE(program, 0);
        for (const auto& [id, v] : shown) {
            korControl* c = knob(panel, id.c_str());
            turn(c, v > (c->rangeMin + c->rangeMax) / 2 ? -60 : 60);
        }
        engine.automation.clear();
        ASSERT_TRUE(engine.loadProgram(program));
        korGuiRunUntilIdle();
        module = engine.getModules()[0];
        auto* loaded = dynamic_cast<korFacePanel*>(engine.getModuleGUI(0, engine.editor()));
        ASSERT_NE(loaded, nullptr);
        for (const auto& [id, v] : shown)
            EXPECT_NEAR(knob(loaded, id.c_str())->shownValue(), v, 2e-3f * std::max(1.0f, std::fabs(v))) << id;
        EXPECT_TRUE(engine.automation.empty()) << "showing a program sends nothing to the host";
    }
};
