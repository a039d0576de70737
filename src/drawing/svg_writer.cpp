#include "drawing/svg_writer.h"

#include <cstdio>

#include "drawing/text_file.h"

namespace termplace {
namespace {

/// A coordinate with two decimals: exact enough for a screen, short enough for large networks.
std::string Num(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string PictureSvg(const NetworkPicture& picture) {
  std::string svg;
  svg.reserve(200 + picture.edges.size() * 80 + picture.marks.size() * 260);
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + Num(picture.width) +
         "\" height=\"" + Num(picture.height) + "\" viewBox=\"0 0 " + Num(picture.width) + " " +
         Num(picture.height) + "\">\n";
  if (!picture.caption.empty()) svg += "<title>" + Escaped(picture.caption) + "</title>\n";
  svg += "<rect x=\"0\" y=\"0\" width=\"" + Num(picture.width) + "\" height=\"" +
         Num(picture.height) + "\" fill=\"" + picture.background.Hex() + "\"/>\n";
  svg += "<g class=\"edges\" stroke=\"" + picture.edgeColour.Hex() + "\" stroke-width=\"" +
         Num(picture.edgeWidth) + "\" stroke-linecap=\"round\">\n";
  for (const EdgeLine& e : picture.edges) {
    svg += "<line x1=\"" + Num(e.from.x) + "\" y1=\"" + Num(e.from.y) + "\" x2=\"" + Num(e.to.x) +
           "\" y2=\"" + Num(e.to.y) + "\"/>\n";
  }
  svg += "</g>\n";
  svg += "<g class=\"vertices\" font-family=\"DejaVu Sans, Tahoma, sans-serif\" font-size=\"" +
         Num(picture.fontSize) + "\" text-anchor=\"middle\" dominant-baseline=\"central\">\n";
  for (const VertexMark& m : picture.marks) {
    const double stroke = m.terminal ? picture.terminalStrokeWidth : picture.strokeWidth;
    svg += "<g class=\"vertex" + std::string(m.terminal ? " terminal" : "") + "\" id=\"v" +
           std::to_string(m.vertex) + "\">";
    svg += "<circle cx=\"" + Num(m.centre.x) + "\" cy=\"" + Num(m.centre.y) + "\" r=\"" +
           Num(picture.markRadius) + "\" fill=\"" + m.fill.Hex() + "\" stroke=\"" + m.stroke.Hex() +
           "\" stroke-width=\"" + Num(stroke) + "\"/>";
    svg += "<text x=\"" + Num(m.centre.x) + "\" y=\"" + Num(m.centre.y) + "\" fill=\"" +
           m.text.Hex() + "\"" + (m.terminal ? " font-weight=\"bold\"" : "") + ">" +
           Escaped(m.label) + "</text></g>\n";
  }
  svg += "</g>\n</svg>\n";
  return svg;
}

bool WritePictureSvg(const NetworkPicture& picture, const std::string& path, std::string* err) {
  return WriteTextFile(path, PictureSvg(picture), err);
}

}  // namespace termplace
