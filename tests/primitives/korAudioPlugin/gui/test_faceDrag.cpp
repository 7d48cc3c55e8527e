// Dragging faces to move or delete modules: where a release puts the
// module, when the gesture deletes, and on a real display a drag of the
// third of five faces to the top with its overlay in a screenshot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "korEditorTestSupport.h"
#include "primitives/korAudioPlugin/gui/korFaceDrag.h"
#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "primitives/korBitmap/korBitmap.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korGuiKit.h"

namespace {

// Checks the drag rules first as plain functions over numbers, then through mouse events sent to
// the faces of a live editor. The fixture builds a chain of five modules with a face for each. A
// press on a face's edge strip creates its drag object, motions update that object's target and
// canvas, and the release applies the target and drops the object. Events carry coordinates
// relative to the dragged face, and pending events run before the changed chain is read.
TEST(FaceDragRules, DestinationByTarget) {
    using K = korDragTarget;
    struct Case {
        const char* what;
        int32_t from;
        korDragTarget target;
        int32_t to;
    };
    // A destination is the index the module has after the move; -1 leaves the chain alone.
    // Splitters A and B take the module directly below them: from 3 onto a splitter at 1 gives 2.
    // From above, taking out module 0 first shifts the splitter at 3 up to 2, so the place below
    // it is 3. A merger gives up its own index instead, so 3 onto 1 gives 1.
    const Case cases[] = {
        {"chain header", 3, {K::chainHeader}, 0},
        {"insert panel", 1, {K::insertPanel}, 4},
        {"nothing", 2, {K::nothing}, -1},
        {"own face", 2, {K::ownFace}, -1},
        {"face below", 1, {K::moduleFace, 3, 0}, 3},
        {"face above", 3, {K::moduleFace, 1, 0}, 1},
        {"splitter A from below", 3, {K::moduleFace, 1, 1}, 2},
        {"splitter B from below", 4, {K::moduleFace, 2, 2}, 3},
        {"splitter B from above", 0, {K::moduleFace, 3, 2}, 3},
        {"merger from below", 3, {K::moduleFace, 1, 3}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(korDragDestination(c.from, c.target, 5), c.to) << c.what;
}

TEST(FaceDragRules, GrabStripsAndDeleteMargin) {
    // On a face 750 wide the strips cover x 0 to 31 and 719 to 749; the pairs 31/32 and 718/719
    // pin their inner borders.
    for (const int32_t x : {0, 31, 719, 749}) EXPECT_TRUE(korInGrabStrip(x)) << x;
    for (const int32_t x : {32, 375, 718}) EXPECT_FALSE(korInGrabStrip(x)) << x;
    struct Case {
        int32_t mx;
        bool deletes;
    };
    // The limits lie 10 pixels outside the face and still count as a move: with width 750, x from
    // -10 to 760 moves, while -11 or 761 deletes.
    for (const Case c : {Case{-11, true}, Case{-10, false}, Case{760, false}, Case{761, true}, Case{375, false}})
        EXPECT_EQ(korDragDeletes(c.mx, 750), c.deletes) << c.mx;
}

class FaceDrag : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        frame->SetClientSize(800, 900);
        engine.units = 12;
        // Five modules of one kind give faces of one height, which the band check relies on when
        // it adds the third face's height to the fourth face's top.
        for (int i = 0; i < 5; ++i) modules.push_back(engine.append("chorus"));
        engine.createGUI(frame);
        ASSERT_NE(engine.editor(), nullptr);
        korGuiRunUntilIdle();
    }
    void TearDown() override {
        // The GUI goes while the modules behind its faces still exist, then the chain, and the
        // base fixture last.
        engine.OnDestroyGUI();
        engine.clearChain();
        korGuiAppFixture::TearDown();
    }
    // Looks the face up by its present chain index, so after a move the same number can give
    // another panel; the drag tests therefore keep the pointer from before.
    korModulePanel* face(int32_t i) { return dynamic_cast<korModulePanel*>(engine.getModuleGUI(i, engine.editor())); }
    // The chain as indices of the modules made at the start.
    std::vector<int32_t> order() {
        // Matching goes by pointer, as all five modules share one name. A deleted module has no
        // match and drops out, so removing the second leaves 0, 2, 3, 4.
        std::vector<int32_t> out;
        for (int32_t i = 0; i < engine.getModuleCount(); ++i)
            for (size_t k = 0; k < modules.size(); ++k)
                if (engine.getModules()[static_cast<size_t>(i)] == modules[k]) out.push_back(static_cast<int32_t>(k));
        return out;
    }
    // A motion to the editor point (x, y) as the face sees it.
    static void moveTo(korModulePanel* f, int32_t ex, int32_t ey) {
        // The face's position is taken off because a window gets mouse coordinates relative to
        // itself: editor y 340 on a face at y 300 is sent as 40.
        korSendMouse(f, wxEVT_MOTION, ex - f->GetPosition().x, ey - f->GetPosition().y, true);
    }
    static wxColour canvasAt(const korFaceDrag* drag, int32_t x, int32_t y) {
        const uint8_t* p = drag->canvas()->pixelAt(x, y);
        return wxColour(p[KOR_R], p[KOR_G], p[KOR_B]);
    }
    korEditorTestEngine engine;
    std::vector<Ux_miscCoreAccess*> modules;
};

TEST_F(FaceDrag, ThirdOfFiveFacesDraggedOntoTheHeaderGoesToTheTop) {
    korModulePanel* third = face(2);
    ASSERT_NE(third, nullptr);
    const int32_t top = third->GetPosition().y;
    const int32_t h = third->GetSize().y;
    // A press in the middle of the face is no drag.
    korSendMouse(third, wxEVT_LEFT_DOWN, 375, 20, true);
    EXPECT_EQ(third->getDrag(), nullptr);
    korSendMouse(third, wxEVT_LEFT_UP, 375, 20, false);

    korSendMouse(third, wxEVT_LEFT_DOWN, 10, 20, true);
    ASSERT_NE(third->getDrag(), nullptr);
    // Over the next face: move mode, a red frame over a brighter copy.
    moveTo(third, 10, face(3)->GetPosition().y + 20);
    const korFaceDrag* drag = third->getDrag();
    EXPECT_EQ(drag->target().kind, korDragTarget::moduleFace);
    EXPECT_EQ(drag->target().moduleIndex, 3);
    EXPECT_FALSE(drag->deletes());
    const int32_t y0 = face(3)->GetPosition().y;
    EXPECT_EQ(drag->bandTop(), y0);
    EXPECT_EQ(drag->bandBottom(), y0 + h);
    const wxColour frameEdge = canvasAt(drag, 0, y0);
    EXPECT_GT(frameEdge.Red(), 200);
    EXPECT_LT(frameEdge.Green(), 120);
    // Back over its own place: no frame there, the snapshot again.
    moveTo(third, 10, top + 20);
    EXPECT_EQ(drag->target().kind, korDragTarget::ownFace);
    const wxColour plain = canvasAt(drag, 0, y0);
    EXPECT_FALSE(plain.Red() > 200 && plain.Green() < 120) << "the last band was put back";

    // Onto the chain header: the face at 0.66 over the header's picture
    // (once, not 0.66 squared), measured where the two pictures differ most.
    const std::unique_ptr<korBitmap> editorPicture = korComposeEditorPicture(engine.editor());
    const std::unique_ptr<korBitmap> facePicture = korComposePanelPicture(third);
    moveTo(third, 10, 40);
    EXPECT_EQ(drag->target().kind, korDragTarget::chainHeader);
    const int32_t bandTop = drag->bandTop();
    int32_t bestX = -1, bestY = -1, bestDiff = 0;
    for (int32_t y = 4; y < h - 4; y += 3)
        for (int32_t x = 40; x < 300; x += 3) {  // clear of the frame and the picture in the middle
            // The band may begin above the editor's top edge; those rows have no picture to read.
            if (bandTop + y < 0) continue;
            const int32_t d = std::abs(int32_t(editorPicture->pixelAt(x, bandTop + y)[KOR_G]) -
                                       int32_t(facePicture->pixelAt(x, y)[KOR_G]));
            if (d > bestDiff) bestDiff = d, bestX = x, bestY = y;
        }
    // The gap must be wide enough to tell 0.66 from 0.66 squared (0.4356): at a difference of 60
    // the two results lie about 13 levels apart, well beyond the tolerance of 2.
    ASSERT_GT(bestDiff, 60);
    const float under = editorPicture->pixelAt(bestX, bandTop + bestY)[KOR_G];
    const float over = facePicture->pixelAt(bestX, bestY)[KOR_G];
    EXPECT_NEAR(canvasAt(drag, bestX, bandTop + bestY).Green(), under + (over - under) * 0.66f, 2.0f);
    korGuiRunFor(200);
    EXPECT_TRUE(korScreenshotWindow(engine.editor(), korGuiArtifactPath("face_drag_move_here.png")));
    korSendMouse(third, wxEVT_LEFT_UP, 10, 40 - top, false);
    EXPECT_EQ(third->getDrag(), nullptr);
    EXPECT_FALSE(third->HasCapture());
    korGuiRunUntilIdle();
    EXPECT_EQ(order(), (std::vector<int32_t>{2, 0, 1, 3, 4}));
    EXPECT_EQ(face(0)->GetPosition().y, engine.editor()->getChainHeader()->GetSize().y) << "the column follows";
}

TEST_F(FaceDrag, InsertPanelsTakeItToTheEndAndItsOwnPlaceChangesNothing) {
    korModulePanel* first = face(0);
    korSendMouse(first, wxEVT_RIGHT_DOWN, 740, 20, false);  // the right strip, either button
    ASSERT_NE(first->getDrag(), nullptr);
    moveTo(first, 740, first->GetPosition().y + 30);
    korSendMouse(first, wxEVT_RIGHT_UP, 740, 30, false);
    korGuiRunUntilIdle();
    EXPECT_EQ(order(), (std::vector<int32_t>{0, 1, 2, 3, 4}));

    korModulePanel* insert = engine.editor()->getInsertPanel(0);
    ASSERT_NE(insert, nullptr);
    korSendMouse(first, wxEVT_LEFT_DOWN, 5, 20, true);
    moveTo(first, 5, insert->GetPosition().y + 10);
    EXPECT_EQ(first->getDrag()->target().kind, korDragTarget::insertPanel);
    // Row 0 of the face is its own place again, yet the module goes to the end: the release acts
    // on the target of the last motion, not on its own point.
    korSendMouse(first, wxEVT_LEFT_UP, 5, 0, false);
    korGuiRunUntilIdle();
    EXPECT_EQ(order(), (std::vector<int32_t>{1, 2, 3, 4, 0}));
}

TEST_F(FaceDrag, ElevenPixelsBesideTheFaceDeletesTenMoves) {
    korModulePanel* second = face(1);
    const int32_t w = second->GetSize().x;
    korSendMouse(second, wxEVT_LEFT_DOWN, 10, 20, true);
    // The pointer is level with the fourth face, so the sideways distance alone decides between
    // moving there and deleting.
    const int32_t y = face(3)->GetPosition().y + 20 - second->GetPosition().y;
    korSendMouse(second, wxEVT_MOTION, w + 11, y, true);
    ASSERT_NE(second->getDrag(), nullptr);
    EXPECT_TRUE(second->getDrag()->deletes());
    korGuiRunFor(200);
    EXPECT_TRUE(korScreenshotWindow(engine.editor(), korGuiArtifactPath("face_drag_delete.png")));
    korSendMouse(second, wxEVT_MOTION, w + 10, y, true);
    EXPECT_FALSE(second->getDrag()->deletes()) << "back within 10 pixels: move mode";
    korSendMouse(second, wxEVT_MOTION, -11, y, true);
    EXPECT_TRUE(second->getDrag()->deletes());
    korSendMouse(second, wxEVT_LEFT_UP, -11, y, false);
    EXPECT_EQ(engine.getModuleCount(), 5) << "the delete is posted, not run inside the handler";
    korGuiRunUntilIdle();
    EXPECT_EQ(order(), (std::vector<int32_t>{0, 2, 3, 4}));
}

TEST_F(FaceDrag, SplitterFacesHaveNoGrabStrips) {
    // From here on the pointers in modules are stale, so this test compares copies of the engine's
    // list instead of calling order().
    engine.clearChain();
    for (const char* name : {"utl_splitter_a", "chorus", "utl_splitter_b", "utl_splitter_merge"})
        ASSERT_NE(engine.append(name), nullptr) << name;
    korGuiRunUntilIdle();
    const std::vector<Ux_miscCoreAccess*> chain = engine.getModules();
    for (int32_t i = 0; i < engine.getModuleCount(); ++i) {
        if (chain[static_cast<size_t>(i)]->getSplitterType() == 0) continue;
        korModulePanel* splitter = face(i);
        ASSERT_NE(splitter, nullptr);
        for (const wxEventType press : {wxEVT_LEFT_DOWN, wxEVT_RIGHT_DOWN}) {
            // x 5 lies in the left strip, so the missing drag comes from the kind of module and
            // not from the position.
            korSendMouse(splitter, press, 5, 20, press == wxEVT_LEFT_DOWN);
            EXPECT_EQ(splitter->getDrag(), nullptr) << i;
            korSendMouse(splitter, press == wxEVT_LEFT_DOWN ? wxEVT_LEFT_UP : wxEVT_RIGHT_UP, 5, 20, false);
        }
    }
    // The header and the insert panels have no module to drag.
    korSendMouse(engine.editor()->getChainHeader(), wxEVT_LEFT_DOWN, 5, 20, true);
    EXPECT_EQ(engine.editor()->getChainHeader()->getDrag(), nullptr);
    korSendMouse(engine.editor()->getChainHeader(), wxEVT_LEFT_UP, 5, 20, false);
    korModulePanel* plain = face(engine.findModule("chorus") ? engine.getModuleIndex(engine.findModule("chorus")) : -1);
    ASSERT_NE(plain, nullptr);
    korSendMouse(plain, wxEVT_LEFT_DOWN, 5, 20, true);
    EXPECT_NE(plain->getDrag(), nullptr) << "an ordinary face between them still drags";
    korSendMouse(plain, wxEVT_LEFT_UP, 5, 20, false);
    korGuiRunUntilIdle();
    EXPECT_EQ(engine.getModules(), chain) << "no press changed the chain";
}

}  // namespace
