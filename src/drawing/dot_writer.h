// A network picture as a Graphviz DOT graph.
#pragma once

#include <string>

#include "drawing/network_picture.h"

namespace termplace {

/// The picture as an undirected DOT graph: nodes named by vertex number with pinned positions
/// ("pos" in points, y up, as Graphviz expects), fill colours and a "terminal" attribute;
/// `neato -n2` redraws it exactly where it stands. O(n + m).
std::string PictureDot(const NetworkPicture& picture);

/// Writes PictureDot(picture) to the file at `path`. Returns false with the reason in `err`.
[[nodiscard]] bool WritePictureDot(const NetworkPicture& picture, const std::string& path,
                                   std::string* err);

}  // namespace termplace
