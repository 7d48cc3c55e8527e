// Writes the user guide "userguide.pdf" from our own text at build time.
//   kor_userguide_gen TEXT PDF
// The text: "# " a title, "## " a heading, "- " a list item, an empty line
// ends a paragraph; other lines join the paragraph they are in.
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns the marked-up text into a flat list of blocks, then lays them out from top to bottom on A4
// pages through cairo. The Writer holds the layout state, a vertical position and a page number,
// and a line of body text is drawn only after a check that closes a full page. finish() has to
// follow the last block, because footers are otherwise drawn only at a page break. main writes
// under a temporary name and renames the file once cairo reports no error.
constexpr double kPageWidth = 595.0;  // A4 in points
constexpr double kPageHeight = 842.0;
// Kept on all four sides: an unindented line has 595 - 2 * 62 = 471 points, and the footer stands
// inside the bottom margin at 842 - 31 = 811.
constexpr double kMargin = 62.0;
constexpr const char* kFont = "DejaVu Sans";

enum class Kind { title, heading, paragraph, item };
struct Block {
    Kind kind;
    std::string text;
};

// Only paragraphs and items stay open for further lines, so text directly below a heading starts a
// new paragraph. The lines "- one", "two", "", "three" give the item "one two" and the paragraph
// "three".
std::vector<Block> readBlocks(std::istream& in) {
    std::vector<Block> blocks;
    std::string line;
    bool open = false;  // the last block takes more lines
    while (std::getline(in, line)) {
        // getline leaves the carriage return of a CRLF file in the line; an empty line would then
        // not count as empty and would not end its paragraph.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) {
            open = false;
        } else if (line.rfind("## ", 0) == 0) {
            blocks.push_back({Kind::heading, line.substr(3)});
            open = false;
        } else if (line.rfind("# ", 0) == 0) {
            blocks.push_back({Kind::title, line.substr(2)});
            open = false;
        } else if (line.rfind("- ", 0) == 0) {
            blocks.push_back({Kind::item, line.substr(2)});
            open = true;
        } else if (open && !blocks.empty()) {
            blocks.back().text += " " + line;
        } else {
            blocks.push_back({Kind::paragraph, line});
            open = true;
        }
    }
    return blocks;
}

// The cairo context is borrowed: main creates it and destroys it after the last call here.
class Writer {
public:
    explicit Writer(cairo_t* cr) : m_cr(cr) {}

    void block(const Block& b) {
        switch (b.kind) {
            case Kind::title:
                // The numbers are font size, bold, indent, line height and the gap after the
                // block.
                text(b.text, 22.0, true, 0.0, 30.0, 14.0);
                break;
            case Kind::heading:
                space(10.0);
                text(b.text, 14.0, true, 0.0, 20.0, 6.0);
                break;
            case Kind::paragraph:
                text(b.text, 10.5, false, 0.0, 15.0, 8.0);
                break;
            case Kind::item:
                text(b.text, 10.5, false, 14.0, 15.0, 5.0, true);
                break;
        }
    }
    int pages() const { return m_pages; }

private:
    // Makes no check for the page end; the next line drawn does, and a page break there swallows
    // the gap.
    void space(double h) { m_y += h; }

    void newPageIfNeeded(double lineHeight) {
        // The lowest baseline is 842 - 62 = 780. With a line height of 15, a line after position
        // 765 still fits, while one after 766 goes to a new page with its baseline at 62 + 15 =
        // 77.
        if (m_y + lineHeight <= kPageHeight - kMargin) return;
        // Must come before cairo_show_page, which emits the page, and before the count rises,
        // since it prints the number of the page being closed.
        footer();
        cairo_show_page(m_cr);
        ++m_pages;
        m_y = kMargin;
    }

    void footer() {
        cairo_select_font_face(m_cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(m_cr, 8.5);
        cairo_set_source_rgb(m_cr, 0.4, 0.4, 0.4);
        const std::string n = "Kestrune user guide - page " + std::to_string(m_pages);
        cairo_move_to(m_cr, kMargin, kPageHeight - kMargin / 2);
        cairo_show_text(m_cr, n.c_str());
        // text() sets no colour, so the lines after a page break would stay grey without this.
        cairo_set_source_rgb(m_cr, 0.0, 0.0, 0.0);
    }

    // Word-wrapped text at a size; an item gets a bullet in its indent.
    void text(const std::string& s, double size, bool bold, double indent, double lineHeight, double after,
              bool bullet = false) {
        cairo_select_font_face(m_cr, kFont, CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(m_cr, size);
        const double left = kMargin + indent;
        // 471 points for most blocks, 457 for an item with its indent of 14.
        const double width = kPageWidth - kMargin - left;
        std::istringstream words(s);
        std::string word, line;
        bool first = true;
        auto flush = [&]() {
            newPageIfNeeded(lineHeight);
            m_y += lineHeight;
            if (bullet && first) {
                cairo_move_to(m_cr, kMargin + 3.0, m_y);
                cairo_show_text(m_cr, "\xE2\x80\xA2");  // a bullet
            }
            cairo_move_to(m_cr, left, m_y);
            cairo_show_text(m_cr, line.c_str());
            first = false;
            line.clear();
        };
        while (words >> word) {
            const std::string candidate = line.empty() ? word : line + " " + word;
            cairo_text_extents_t e;
            cairo_text_extents(m_cr, candidate.c_str(), &e);
            // A word wider than the column is not split: it gets a line of its own and runs past
            // the right edge. The test for an empty line keeps a blank line from being drawn
            // before it.
            if (e.x_advance > width && !line.empty()) {
                flush();
                line = word;
            } else {
                line = candidate;
            }
        }
        if (!line.empty()) flush();
        m_y += after;
    }

public:
    void finish() { footer(); }

private:
    cairo_t* m_cr;
    double m_y = kMargin;
    int m_pages = 1;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kor_userguide_gen TEXT PDF\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "kor_userguide_gen: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<Block> blocks = readBlocks(in);
    if (blocks.empty()) {
        std::fprintf(stderr, "kor_userguide_gen: %s holds no text\n", argv[1]);
        return 1;
    }
    // Written beside the target and moved over it: a failed run leaves no
    // half guide.
    const std::string temporary = std::string(argv[2]) + ".new";
    cairo_surface_t* surface = cairo_pdf_surface_create(temporary.c_str(), kPageWidth, kPageHeight);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "kor_userguide_gen: cannot write %s\n", temporary.c_str());
        cairo_surface_destroy(surface);
        return 1;
    }
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, "Kestrune user guide");
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "kor_userguide_gen");
    cairo_t* cr = cairo_create(surface);
    Writer w(cr);
    for (const Block& b : blocks) w.block(b);
    w.finish();
    cairo_show_page(cr);
    // Read before the context is destroyed. A cairo context keeps its first error, so this one
    // check covers the drawing calls before it.
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    // Finishing writes out the rest of the PDF, so a full disk may show only in the surface status
    // read after it.
    cairo_surface_finish(surface);
    const cairo_status_t written = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS || written != CAIRO_STATUS_SUCCESS ||
        std::rename(temporary.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "kor_userguide_gen: writing %s failed\n", argv[2]);
        std::remove(temporary.c_str());
        return 1;
    }
    std::printf("%s: %d pages\n", argv[2], w.pages());
    // The font caches go too, so that a leak check sees a clean end.
    cairo_debug_reset_static_data();
    FcFini();
    return 0;
}
