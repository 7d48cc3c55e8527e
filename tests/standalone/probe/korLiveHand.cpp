// A player's hand on the standalone program's editor, through the X server:
//   kor_live_hand READY_FILE SECONDS drags|page FIGURES_FILE
// READY_FILE is the program's ready file ("editor=x,y,w,h"). "drags" drags
// the faces' knobs for SECONDS; "page" opens a detail page again and again
// (the first face's tweak button, then a component of the detail dialog's
// board), keeps it open for three seconds, closes it as a window manager
// does and drags knobs in between. Writes what it did to FIGURES_FILE
// (gestures, pages opened, seconds with a page open).
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/display/korXHand.h"

namespace {

constexpr const char* kClass = "Kestrune_live";
using clock_type = std::chrono::steady_clock;

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The program's dialogs open now (its main window left out).
std::vector<korXTopWindow> dialogs(Display* d, Window main) {
    std::vector<korXTopWindow> out;
    for (const korXTopWindow& w : korProgramTopWindows(d, kClass, main))
        if (!w.popup) out.push_back(w);
    return out;
}

// The top-level window holding the editor: the program's main window.
Window mainWindow(Display* d, const korXRect& editor) {
    for (const korXTopWindow& w : korProgramTopWindows(d, kClass, 0))
        if (!w.popup && editor.x >= w.r.x && editor.y >= w.r.y && editor.x < w.r.x + w.r.w &&
            editor.y < w.r.y + w.r.h)
            return w.id;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s READY_FILE SECONDS drags|page FIGURES_FILE\n", argv[0]);
        return 2;
    }
    korXRect editor;
    {
        std::ifstream ready(argv[1]);
        std::string line;
        while (std::getline(ready, line))
            if (std::sscanf(line.c_str(), "editor=%d,%d,%d,%d", &editor.x, &editor.y, &editor.w, &editor.h) == 4) break;
    }
    if (editor.w <= 0 || editor.h <= 0) {
        std::fprintf(stderr, "no editor rectangle in %s\n", argv[1]);
        return 2;
    }
    const double seconds = std::atof(argv[2]);
    const bool pages = std::strcmp(argv[3], "page") == 0;
    Display* probe = XOpenDisplay(nullptr);
    if (!probe) return 2;
    const Window main = mainWindow(probe, editor);
    korXHand hand(editor, kClass, main, 23);
    if (!hand.ok()) {
        std::fprintf(stderr, "no XTEST extension, or no skin to aim at\n");
        return 2;
    }
    const auto end = clock_type::now() + std::chrono::duration_cast<clock_type::duration>(
                                             std::chrono::duration<double>(seconds));
    int64_t opened = 0, boards = 0;
    double openSeconds = 0.0;
    // The tweak button of the first face, where the faces' button groups
    // stand: at the group's usual place, or lower (most amplifiers).
    const int tweakY[] = {korXHand::kHeaderHeight + 31, korXHand::kHeaderHeight + 83};
    // The detail dialog's board: its column icons stand about its middle
    // row and half a pitch above and below it.
    const int boardRows[] = {211, 243, 179, 275, 147};
    // Opens the detail dialog and a page over it; true when both stand.
    auto openPage = [&]() {
        hand.closeDialogs();
        pause(100);
        std::vector<korXTopWindow> open;
        for (int y : tweakY) {
            // Held as a player holds it: the button acts on its press when
            // the handler runs, which may be after a quick release.
            hand.clickAt(674 + 8, y, 1, 80);
            // A sanitizer build takes its time to build the dialog.
            for (int i = 0; i < 20 && open.empty(); ++i) {
                pause(100);
                open = dialogs(probe, main);
            }
            if (!open.empty()) break;
        }
        if (open.size() != 1) return false;
        ++boards;
        // Components of the board, row by row, until a page stands over it.
        const korXTopWindow board = open.front();
        bool page = false;
        for (int y : boardRows)
            for (int x = 16; x < board.r.w - 10 && !page && y < board.r.h; x += 22) {
                hand.clickAt(board.r.x - editor.x + x, board.r.y - editor.y + y);
                pause(60);
                page = dialogs(probe, main).size() >= 2;
            }
        for (int i = 0; i < 20 && !page; ++i) {
            pause(100);
            page = dialogs(probe, main).size() >= 2;
        }
        return page;
    };
    if (pages) {
        // The page first (the program changes begin once the program has
        // stood still for a while), then it stays open while they come,
        // its controls dragged now and then.
        bool page = false;
        while (!page && clock_type::now() < end) page = openPage();
        if (page) {
            ++opened;
            const auto since = clock_type::now();
            while (clock_type::now() < end && dialogs(probe, main).size() >= 2) pause(200);
            openSeconds += std::chrono::duration<double>(clock_type::now() - since).count();
        }
    } else {
        while (clock_type::now() < end) {
            hand.act(korXHand::Gesture::drags);
            pause(30);
        }
    }
    for (int i = 0; i < 20 && hand.closeDialogs(); ++i) pause(200);
    if (FILE* f = std::fopen(argv[4], "w")) {
        std::fprintf(f, "gestures=%lld\ndetail_dialogs=%lld\npages_opened=%lld\npage_seconds=%.1f\n",
                     static_cast<long long>(hand.gestures()), static_cast<long long>(boards),
                     static_cast<long long>(opened), openSeconds);
        std::fclose(f);
    }
    XCloseDisplay(probe);
    return 0;
}
