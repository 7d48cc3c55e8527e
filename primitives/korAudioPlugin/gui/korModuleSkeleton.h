// The module documentation writer, a developer tool of the module face: for
// one module it writes, beside the installation folder (its parent's
// "docs/skins"), the face's screenshot ("full_" + face picture), a copy of
// the module's logo ("logo_" + face picture) and a small PHP page of the
// module's title and description from its skin ini file; and in the
// parent's "docs/registerfiles" the two sources that register a new module
// in the catalogue. Nothing happens when "docs/skins" does not exist;
// nothing is reported. Every file is made 0644.
//
// The ini texts go into double-quoted PHP strings: backslash, double quote
// and dollar sign are escaped, so a description is text and never code.
#pragma once
#include <cstdint>
#include <string>

class korBitmap;

struct korModuleDocInput {
    std::string installFolder;
    std::string moduleName;     // registry name, also the skin's file stem
    std::string facePicture;    // the face's picture file name
    int32_t docCategory = 0;    // the category the caller lists it under
    int32_t moduleCategory = 0; // the module's own category (registration)
};

// Backslash, double quote and dollar sign escaped for a double-quoted PHP string.
std::string korPhpEscape(const std::string& text);
// The parent folder of a path ("/a/b/" and "/a/b" give "/a").
std::string korStripLastPathComponent(const std::string& path);
// Writes bytes to a new or truncated file of mode 0644 (whatever the umask).
bool korWriteFile0644(const std::string& path, const std::string& bytes);
// Writes every file for the module; screenshot may be null (no picture).
// False when the docs folder is missing.
bool korWriteModuleDocs(const korModuleDocInput& input, const korBitmap* screenshot);
