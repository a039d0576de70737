/*
 * Builds a whole DOT document in memory from a picture that is already scaled and coloured, then
 * passes it to WriteTextFile in one piece.
 */
#include "drawing/dot_writer.h"

#include <cstdio>

#include "drawing/text_file.h"

namespace termplace {

std::string PictureDot(const NetworkPicture& picture) {
  // Picture units are pixels at 96 dots per inch; Graphviz counts points (72 per inch) with y up.
  constexpr double kPoints = 72.0 / 96.0;
  // The node width is a diameter in inches: a radius of 11 gives 22 / 96, about 0.23.
  const double inches = 2 * picture.markRadius / 96.0;
  std::string dot;
  dot.reserve(300 + picture.edges.size() * 16 + picture.marks.size() * 120);
  dot += "graph network {\n";
  if (!picture.caption.empty()) {
    std::string label;
    for (char c : picture.caption) {
      // A bare quote would end the label early, and a backslash would start an escape, so both get
      // a backslash in front.
      if (c == '"' || c == '\\') label += '\\';
      label += c;
    }
    dot += "  label=\"" + label + "\";\n";
  }
  dot += "  bgcolor=\"" + picture.background.Hex() + "\";\n";
  dot += "  node [shape=circle, style=filled, fixedsize=true, width=" + CoordinateText(inches) +
         ", fontsize=" + CoordinateText(picture.fontSize * kPoints) + "];\n";
  dot += "  edge [color=\"" + picture.edgeColour.Hex() + "\"];\n";
  for (const VertexMark& m : picture.marks) {
    // Subtracting from the height turns y upwards: in a picture 100 high, a centre at y = 24
    // becomes 76 * 0.75 = 57 points. The "!" pins the node there.
    dot += "  " + std::to_string(m.vertex) + " [pos=\"" + CoordinateText(m.centre.x * kPoints) +
           "," + CoordinateText((picture.height - m.centre.y) * kPoints) + "!\", fillcolor=\"" +
           m.fill.Hex() + "\", color=\"" + m.stroke.Hex() + "\", fontcolor=\"" + m.text.Hex() +
           "\", terminal=" + (m.terminal ? "1" : "0") + (m.square ? ", shape=square" : "") + "];\n";
  }
  for (const EdgeLine& e : picture.edges) {
    dot += "  " + std::to_string(e.u) + " -- " + std::to_string(e.v) + ";\n";
  }
  dot += "}\n";
  return dot;
}

bool WritePictureDot(const NetworkPicture& picture, const std::string& path, std::string* err) {
  return WriteTextFile(path, PictureDot(picture), err);
}

}  // namespace termplace
