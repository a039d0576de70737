// A network picture as an SVG document.
#pragma once

#include <string>

#include "drawing/network_picture.h"

namespace termplace {

/// The picture as a standalone SVG 1.1 document: one <line> per edge in the group "edges", and
/// per vertex a group of class "vertex" (with "terminal" added for a terminal) and id "v<number>"
/// holding a <circle> and a <text>. O(n + m).
std::string PictureSvg(const NetworkPicture& picture);

/// Writes PictureSvg(picture) to the file at `path`. Returns false with the reason in `err`.
[[nodiscard]] bool WritePictureSvg(const NetworkPicture& picture, const std::string& path,
                                   std::string* err);

}  // namespace termplace
