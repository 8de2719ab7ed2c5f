// The reduction of a computed text to a plain file name. A file-name formula's value comes from
// the document, so it is outside input: before a file is made from it, the text loses whatever
// could lead the file out of the chosen output folder or hide it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Pdfwriter {

// Longest name kept, in UTF-8 bytes (file systems allow 255; room stays for an extension).
constexpr size_t kPlainFileNameMaxBytes = 200;
// The name given when nothing of the text is left.
inline constexpr std::string_view kPlainFileNameFallback = "Export";

// `text` (UTF-8) as a single file name: separators ('/', '\\', ':') and control characters
// become '_'; leading dots and spaces and trailing dots and spaces go (no "..", no hidden
// file); the name is cut to the limit at a character boundary. Never empty.
std::string ReduceToPlainFileName(std::string_view text);

} // namespace Pdfwriter
