#pragma once

#include <QString>

#include <functional>

// The suffix generator of the name-conflict dialog: a new name made from the conflicting one
// with random characters in front of its extension.
namespace fileops {

enum class SuffixKind { Numbers, Hex, Letters, All };

inline constexpr int MaxSuffixLength = 16;
// The extension kept behind the suffix: the dot and at most four characters.
inline constexpr int ExtensionLength = 5;

// Draws an index from 0 to bound - 1, uniformly.
using RandomIndex = std::function<int(int bound)>;

// Numbers "0123456789", Hex "0123456789abcdef", Letters "a".."z", All "0".."9" then "a".."z".
[[nodiscard]] QString SuffixAlphabet(SuffixKind kind);

// `length` characters drawn from the kind's alphabet; with `capitals` letters become A to Z.
[[nodiscard]] QString RandomSuffix(SuffixKind kind, int length, bool capitals, const RandomIndex& randomIndex);

// Position of the last "." in `fileName`, counted from 1; 0 when there is none.
[[nodiscard]] int LastDotPos(const QString& fileName);

// The name in front of `dotPos`, then `suffix`, then at most five characters from `dotPos` on:
// ("bild.jpg", 5, "-47") -> "bild-47.jpg", ("x.abcdef", 2, "-1") -> "x-1.abcd". With dotPos 0
// the whole name is the front part: ("README", 0, "-1") -> "README-1".
[[nodiscard]] QString NameWithSuffix(const QString& fileName, int dotPos, const QString& suffix);

}  // namespace fileops
