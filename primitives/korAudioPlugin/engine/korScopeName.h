#pragma once
// Log scope names of the members of the precision templates, such as
// "korcGenericNative<float, 0>::postCtor", formed at compile time: each name
// is one static character array, nothing is built at run time.
#include <array>
#include <cstddef>

// A string literal as a template argument.
template <std::size_t N>
struct korScopeText {
    char text[N]{};
    static constexpr std::size_t length = N - 1;
    constexpr korScopeText(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
    }
};

// The joined texts, terminated.
template <korScopeText... Parts>
struct korJoinedText {
    static constexpr std::size_t size = (Parts.length + ...) + 1;
    static constexpr std::array<char, size> text = [] {
        std::array<char, size> out{};
        std::size_t at = 0;
        auto append = [&](const auto& part) {
            for (std::size_t i = 0; i < part.length; ++i) out[at++] = part.text[i];
        };
        (append(Parts), ...);
        out[at] = '\0';
        return out;
    }();
};

// What stands between the class and the member name in each precision.
template <typename T, int B>
struct korScopePrecision;  // only <float, 0> and <double, 1>
template <>
struct korScopePrecision<float, 0> {
    static constexpr korScopeText text{"<float, 0>::"};
};
template <>
struct korScopePrecision<double, 1> {
    static constexpr korScopeText text{"<double, 1>::"};
};

// korScopeName<"korcGenericNative", T, B, "postCtor"> is
// "korcGenericNative<float, 0>::postCtor" or "korcGenericNative<double, 1>::postCtor".
template <korScopeText Class, typename T, int B, korScopeText Member>
inline constexpr const char* korScopeName =
    korJoinedText<Class, korScopePrecision<T, B>::text, Member>::text.data();

// The log scope of a korcGenericNative member, inside its member templates.
#define KOR_GN_SCOPE(member) KOR_LOG_SCOPE((korScopeName<"korcGenericNative", T, B, member>))
