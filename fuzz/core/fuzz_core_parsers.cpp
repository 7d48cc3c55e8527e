// Preferences records, text-file detection and decoding, value lines and
// fixed text fields over arbitrary bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "primitives/korPref/korPref.h"
#include "primitives/korTextFile/korTextFile.h"

namespace {
std::u32string decodeInPieces(int32_t encoding, const uint8_t* data, size_t size, size_t piece) {
    korTextDecoder d(encoding);
    std::u32string out;
    for (size_t pos = 0; pos < size; pos += piece) d.feed(data + pos, size - pos < piece ? size - pos : piece, out);
    d.finish(out);
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Preferences: whatever loads saves and loads again to the same bytes.
    {
        korPref pref;
        if (pref.loadFromBytes(data, size)) {
            const std::vector<uint8_t> saved = pref.saveToBytes();
            korPref again;
            if (!again.loadFromBytes(saved.data(), saved.size()) || again.saveToBytes() != saved) std::abort();
        }
        (void)pref.getInt("samplerate", 0);
        (void)pref.getString("audio device", "");
        pref.setInt("samplerate", 48000);
        if (pref.getInt("samplerate", 0) != 48000) std::abort();
    }

    // Text files: detection, decoding and the line accessors.
    {
        korTextFile text;
        text.readBytes(data, size);
        std::string key, value;
        for (size_t i = 0; i < text.GetLineCount(); ++i)
            if (text.parseLine(i, key, value)) (void)text.getValue(key, "");
        (void)text.getSectionValue("options", "log", value, true);
        (void)text.getSectionValue("", "qualitymode", value, false);
        (void)text.encodeBytes();
    }

    // A character split between two pieces decodes as in one piece.
    if (size > 1) {
        const size_t piece = 1 + data[0] % 7;
        for (int32_t enc = 0; enc <= 5; ++enc)
            if (decodeInPieces(enc, data + 1, size - 1, piece) != decodeInPieces(enc, data + 1, size - 1, size))
                std::abort();
    }

    // Fixed text fields never read past their length.
    (void)korStringFromUtf32(data, static_cast<int32_t>(size > 4096 ? 4096 : size));
    return 0;
}
