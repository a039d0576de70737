// Writing a network in each format, with what the format holds of its names, probabilities,
// positions and terminals.
#include <charconv>
#include <set>
#include <string>
#include <vector>

#include "input/network_file.h"

namespace termplace {

namespace {

// Returns false in every case, so a writer can refuse and leave in one return statement; a null
// err drops the reason.
bool Fail(std::string* err, std::string reason) {
  if (err) *err = std::move(reason);
  return false;
}

// The shortest text that reads back as the same double.
std::string NumberText(double value) {
  char buffer[32];
  // The longest shortest form of a double has 24 characters, as in -2.2250738585072014e-308, so 32
  // bytes hold it. to_chars ignores the locale, so the separator is a point in every file, and it
  // writes no terminating zero, which is why the string is built from the two pointers.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc{} ? std::string(buffer, end) : std::to_string(value);
}

// Works byte by byte in one pass, so the & that starts a replacement is not escaped a second time.
// Single quotes can stay because the attributes written below stand in double quotes.
std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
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

// Names are quoted without exception, so a name that is a DOT keyword or holds a blank still reads
// as one identifier. The name a"b comes out as "a\"b".
std::string DotQuoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Whether vertex v's probability is known (a network loaded without a fallback has 0 where
// a vertex has no probability of its own).
bool Known(const NetworkFile& network, std::size_t v) {
  // PArray is read here, not ownP, so a fallback that was already applied is written as the
  // vertex's p. Zero can stand for unknown because a valid probability is above 0. v counts from
  // 1.
  return v <= network.graph.PArray.size() && network.graph.PArray[v - 1] > 0;
}

// Entry 0 of a layout is unused, so v indexes it directly; a vertex beyond the end of a short or
// empty layout is no terminal.
bool Terminal(const massiv& layout, std::size_t v) { return v < layout.size() && layout[v] == 1; }

// Calls use(u, v) once per edge with u < v, in increasing u. An edge stands in the neighbour lists
// of both its ends, and only the listing at the smaller end passes the test: edge 2-5 is reported
// from the list of 2 and skipped in the list of 5.
void ForEachEdge(const Graph& g, auto use) {
  const std::size_t n = VertexCountOf(g.KAO);
  for (std::size_t u = 1; u <= n; ++u) {
    for (std::size_t i = g.KAO[u - 1]; i < g.KAO[u]; ++i) {
      if (g.FO[i] > u) use(u, std::size_t{g.FO[i]});
    }
  }
}

// Offsets go on the first line and neighbours on the second. Two vertices joined by one edge give
// "0 1 2" and "2 1"; a graph without edges still gets its second line, an empty one.
std::string Kao(const Graph& g) {
  std::string out;
  for (std::size_t i = 0; i < g.KAO.size(); ++i) {
    out += (i == 0 ? "" : " ") + std::to_string(g.KAO[i]);
  }
  out += "\r\n";
  for (std::size_t i = 0; i < g.FO.size(); ++i) {
    out += (i == 0 ? "" : " ") + std::to_string(g.FO[i]);
  }
  return out + "\r\n";
}

// Writes an edge list that gives every vertex its old number when read back, by adding lines with
// a single name where the edges alone would introduce vertices out of order. All names are checked
// first, so a refusal leaves *bytes as it was.
bool Edges(const NetworkFile& network, std::string* bytes, std::string* err) {
  const std::size_t n = VertexCountOf(network.graph.KAO);
  for (std::size_t v = 1; v <= n; ++v) {
    const std::string name = VertexLabel(network, v);
    // Blanks separate the two names of a line and # starts a comment, so such a name would be read
    // back as something else, and an empty one would vanish.
    if (name.find_first_of(" \t\r\n#") != std::string::npos || name.empty()) {
      return Fail(err, "the vertex name " + QuoteForMessage(name) +
                           " holds a blank or a #, which an edge list cannot hold; write GraphML "
                           "or DOT instead.");
    }
  }
  std::string out = "# " + std::to_string(n) +
                    " vertices; one edge a line, a vertex without "
                    "edges alone\n";
  // A reader numbers the vertices as they first appear: a vertex that an edge would bring in
  // before a smaller one is preceded by the smaller ones, each alone on its line.
  std::set<std::size_t> unnamed;
  // Holds the vertices no line has mentioned yet. Inserting at the end hint makes filling the set
  // linear, since the numbers arrive in increasing order.
  for (std::size_t v = 1; v <= n; ++v) unnamed.insert(unnamed.end(), v);
  const auto nameBelow = [&](std::size_t limit) {
    while (!unnamed.empty() && *unnamed.begin() < limit) {
      out += VertexLabel(network, *unnamed.begin()) + "\n";
      unnamed.erase(unnamed.begin());
    }
  };
  // With edges 1-3 and 2-3 the first call finds 2 still unnamed between 1 and 3. It writes "1"
  // alone, then "2" alone, then "1 3"; the second call adds just "2 3". The names thus first
  // appear in the order 1, 2, 3.
  ForEachEdge(network.graph, [&](std::size_t u, std::size_t v) {
    nameBelow(u);
    if (unnamed.count(u) != 0) {
      const auto between = unnamed.upper_bound(u);
      // u needs a line of its own only when an unnamed vertex lies between u and v, since that
      // vertex is written before the edge. Otherwise the edge line itself introduces u, so u
      // leaves the set either way.
      if (between != unnamed.end() && *between < v) out += VertexLabel(network, u) + "\n";
      unnamed.erase(u);
    }
    nameBelow(v);
    unnamed.erase(v);
    out += VertexLabel(network, u) + " " + VertexLabel(network, v) + "\n";
  });
  // Vertices still unnamed after the last edge have no edges; without these lines they would be
  // missing from the file.
  nameBelow(n + 1);
  *bytes = std::move(out);
  return true;
}

// Nodes are written before edges and in increasing number, because a reader numbers vertices in
// the order they are first named. The positions must be empty or hold one entry per vertex, as
// they are indexed without a check.
std::string Graphml(const NetworkFile& network, const massiv& layout) {
  const std::size_t n = VertexCountOf(network.graph.KAO);
  const bool places = !network.positions.empty();
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
                    "  <key id=\"p\" for=\"node\" attr.name=\"p\" attr.type=\"double\"/>\n";
  // A data element refers to a declared key, so the conditions for declaring x, y and terminal
  // must stay the same as those for writing them in the node loop.
  if (places) {
    out += "  <key id=\"x\" for=\"node\" attr.name=\"x\" attr.type=\"double\"/>\n"
           "  <key id=\"y\" for=\"node\" attr.name=\"y\" attr.type=\"double\"/>\n";
  }
  if (!layout.empty()) {
    out += "  <key id=\"terminal\" for=\"node\" attr.name=\"terminal\" attr.type=\"boolean\"/>\n";
  }
  out += "  <graph id=\"network\" edgedefault=\"undirected\">\n";
  for (std::size_t v = 1; v <= n; ++v) {
    out += "    <node id=\"" + XmlEscaped(VertexLabel(network, v)) + "\">";
    if (Known(network, v)) {
      out += "<data key=\"p\">" + NumberText(network.graph.PArray[v - 1]) + "</data>";
    }
    if (places) {
      out += "<data key=\"x\">" + NumberText(network.positions[v - 1].x) +
             "</data><data key=\"y\">" + NumberText(network.positions[v - 1].y) + "</data>";
    }
    // With a layout every node states true or false, so a vertex that is no terminal differs from
    // a file that says nothing about terminals.
    if (!layout.empty()) {
      out += std::string("<data key=\"terminal\">") + (Terminal(layout, v) ? "true" : "false") +
             "</data>";
    }
    out += "</node>\n";
  }
  ForEachEdge(network.graph, [&](std::size_t u, std::size_t v) {
    out += "    <edge source=\"" + XmlEscaped(VertexLabel(network, u)) + "\" target=\"" +
           XmlEscaped(VertexLabel(network, v)) + "\"/>\n";
  });
  return out + "  </graph>\n</graphml>\n";
}

// Declares every node before the first edge, which keeps the vertex numbers on reading back and
// keeps vertices without edges.
std::string Dot(const NetworkFile& network, const massiv& layout) {
  const std::size_t n = VertexCountOf(network.graph.KAO);
  std::string out = "graph network {\n";
  for (std::size_t v = 1; v <= n; ++v) {
    std::vector<std::string> attributes;
    if (Known(network, v)) attributes.push_back("p=" + NumberText(network.graph.PArray[v - 1]));
    if (!network.positions.empty()) {
      // The value is quoted because of its comma. The closing ! tells Graphviz's neato to keep the
      // node at this place.
      attributes.push_back("pos=\"" + NumberText(network.positions[v - 1].x) + "," +
                           NumberText(network.positions[v - 1].y) + "!\"");
    }
    if (!layout.empty()) {
      attributes.push_back(std::string("terminal=") + (Terminal(layout, v) ? "1" : "0"));
    }
    out += "  " + DotQuoted(VertexLabel(network, v));
    // The first attribute opens the bracket, so a vertex with none must end in a plain semicolon
    // below, without a closing bracket.
    for (std::size_t k = 0; k < attributes.size(); ++k) {
      out += (k == 0 ? " [" : ", ") + attributes[k];
    }
    out += attributes.empty() ? ";\n" : "];\n";
  }
  ForEachEdge(network.graph, [&](std::size_t u, std::size_t v) {
    out += "  " + DotQuoted(VertexLabel(network, u)) + " -- " + DotQuoted(VertexLabel(network, v)) +
           ";\n";
  });
  return out + "}\n";
}

}  // namespace

bool WriteNetwork(NetworkFormat format, const NetworkFile& network, const massiv& layout,
                  std::string* bytes, std::vector<std::string>* warnings, std::string* err) {
  // Adds one warning per kind of data the format drops; losing data does not make the writing
  // fail, and a null warnings list is accepted.
  const auto lost = [&](const std::string& what) {
    if (warnings)
      warnings->push_back(FormatName(format) + " holds no " + what + "; they are not written");
  };
  // Only probabilities of the vertices' own count as a loss; a network with nothing but a fallback
  // has an empty ownP and gives no warning.
  const bool ownP = !network.ownP.empty();
  switch (format) {
    case NetworkFormat::Kao:
      if (!network.names.empty()) lost("vertex names");
      if (ownP) lost("probabilities");
      if (!network.positions.empty()) lost("positions");
      if (!layout.empty()) lost("terminals");
      *bytes = Kao(network.graph);
      return true;
    case NetworkFormat::Edges:
      if (ownP) lost("probabilities");
      if (!network.positions.empty()) lost("positions");
      if (!layout.empty()) lost("terminals");
      // The warnings are already in the list at this point, so they stay there even when Edges
      // refuses a name.
      return Edges(network, bytes, err);
    case NetworkFormat::Graphml:
      *bytes = Graphml(network, layout);
      return true;
    case NetworkFormat::Dot:
      for (std::size_t v = 1; v <= VertexCountOf(network.graph.KAO); ++v) {
        // Inside quotes a backslash takes the byte after it along, the closing quote too.
        const std::string name = VertexLabel(network, v);
        const std::size_t last = name.find_last_not_of('\\');
        // Counts the backslashes at the end of the name; a name of nothing but backslashes counts
        // whole. One at the end would take the closing quote along and is refused, while two pair
        // up with each other and leave the quote free.
        const std::size_t trailing = name.size() - (last == std::string::npos ? 0 : last + 1);
        if (trailing % 2 == 1) {
          return Fail(err, "the vertex name " + QuoteForMessage(name) +
                               " ends with a backslash, which DOT cannot quote.");
        }
      }
      *bytes = Dot(network, layout);
      return true;
    // Guess names no syntax to write, so it leaves the switch and ends in the refusal below.
    case NetworkFormat::Guess:
      break;
  }
  return Fail(err, "no format given");
}

}  // namespace termplace
