/*
 * Turns a picture into SVG text by appending elements in painting order: background, edges, then
 * vertex marks with their numbers. SVG paints later elements over earlier ones, so this order
 * keeps the marks on top of the line ends. Attributes shared by a group are written once on its
 * <g> element and inherited by its children. The document is complete in memory before
 * WriteTextFile gets it.
 */
#include "drawing/svg_writer.h"

#include <cstdio>

#include "drawing/text_file.h"

namespace termplace {
namespace {

// Works byte by byte into a new string, so the ampersand of an entity just added is not escaped
// again: "a<b" becomes "a&lt;b".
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
  // Only an estimate that saves reallocations; the string still grows when the text is longer.
  svg.reserve(200 + picture.edges.size() * 80 + picture.marks.size() * 260);
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
         CoordinateText(picture.width) + "\" height=\"" + CoordinateText(picture.height) +
         "\" viewBox=\"0 0 " + CoordinateText(picture.width) + " " +
         CoordinateText(picture.height) + "\">\n";
  if (!picture.caption.empty()) svg += "<title>" + Escaped(picture.caption) + "</title>\n";
  svg += "<rect x=\"0\" y=\"0\" width=\"" + CoordinateText(picture.width) + "\" height=\"" +
         CoordinateText(picture.height) + "\" fill=\"" + picture.background.Hex() + "\"/>\n";
  svg += "<g class=\"edges\" stroke=\"" + picture.edgeColour.Hex() + "\" stroke-width=\"" +
         CoordinateText(picture.edgeWidth) + "\" stroke-linecap=\"round\">\n";
  for (const EdgeLine& e : picture.edges) {
    svg += "<line x1=\"" + CoordinateText(e.from.x) + "\" y1=\"" + CoordinateText(e.from.y) +
           "\" x2=\"" + CoordinateText(e.to.x) + "\" y2=\"" + CoordinateText(e.to.y) + "\"/>\n";
  }
  svg += "</g>\n";
  svg += "<g class=\"vertices\" font-family=\"DejaVu Sans, Tahoma, sans-serif\" font-size=\"" +
         CoordinateText(picture.fontSize) +
         "\" text-anchor=\"middle\" dominant-baseline=\"central\">\n";
  for (const VertexMark& m : picture.marks) {
    const double stroke = m.terminal ? picture.terminalStrokeWidth : picture.strokeWidth;
    svg += "<g class=\"vertex" + std::string(m.terminal ? " terminal" : "") + "\" id=\"v" +
           std::to_string(m.vertex) + "\">";
    // Starts with the quote that closes the shape's last attribute value, so both branches below
    // must end in a value left open.
    const std::string paint = "\" fill=\"" + m.fill.Hex() + "\" stroke=\"" + m.stroke.Hex() +
                              "\" stroke-width=\"" + CoordinateText(stroke) + "\"/>";
    if (m.square) {
      // A rect is placed by its upper left corner: a centre of (100, 50) with radius 11 gives x =
      // 89, y = 39 and sides of 22.
      const double r = picture.markRadius;
      svg += "<rect x=\"" + CoordinateText(m.centre.x - r) + "\" y=\"" +
             CoordinateText(m.centre.y - r) + "\" width=\"" + CoordinateText(2 * r) +
             "\" height=\"" + CoordinateText(2 * r) + paint;
    } else {
      svg += "<circle cx=\"" + CoordinateText(m.centre.x) + "\" cy=\"" +
             CoordinateText(m.centre.y) + "\" r=\"" + CoordinateText(picture.markRadius) + paint;
    }
    // Written after the shape so that the number lies on top of its fill; the group's anchor and
    // baseline settings centre it on this point.
    svg += "<text x=\"" + CoordinateText(m.centre.x) + "\" y=\"" + CoordinateText(m.centre.y) +
           "\" fill=\"" + m.text.Hex() + "\"" + (m.terminal ? " font-weight=\"bold\"" : "") + ">" +
           Escaped(m.label) + "</text></g>\n";
  }
  svg += "</g>\n</svg>\n";
  return svg;
}

bool WritePictureSvg(const NetworkPicture& picture, const std::string& path, std::string* err) {
  return WriteTextFile(path, PictureSvg(picture), err);
}

}  // namespace termplace
