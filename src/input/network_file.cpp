// Loading a network: the format, the readers' common build step, the edge list reader, the
// probability and position files, and the fallback probability.
#include "input/network_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "input/graph_file.h"
#include "input/network_parts.h"

namespace termplace {

namespace network_parts {

// Looks a name up or gives it the next 0-based number. names, p, x, y and pos grow together, so
// that one vertex number indexes them all; an empty text in the last four means that no value was
// given. False only when a new name would pass kVertexLimit: a known name is still found at the
// limit.
bool NamedGraph::Vertex(const std::string& name, std::size_t* v) {
  const auto found = index.find(name);
  if (found != index.end()) {
    *v = found->second;
    return true;
  }
  if (names.size() == kVertexLimit) return false;
  *v = names.size();
  index.emplace(name, *v);
  names.push_back(name);
  p.emplace_back();
  x.emplace_back();
  y.emplace_back();
  pos.emplace_back();
  return true;
}

// Takes the text only when the whole of it is one finite number. from_chars accepts no leading
// plus, so one is removed first; "1.5x" fails because ptr stops before the end, and "inf" and
// "nan", which from_chars does read, fail at isfinite. *value may have changed even when the
// result is false.
bool ReadCoordinate(std::string_view text, double* value) {
  if (text.empty()) return false;
  if (text.front() == '+') text.remove_prefix(1);
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, *value, std::chars_format::general);
  return ec == std::errc{} && ptr == end && std::isfinite(*value);
}

// Narrows ReadCoordinate to numbers above 0 and up to 1, refuses a leading plus, and leaves *value
// alone on failure. "1" passes, "0" and "1.01" do not. As 0 is never accepted, ownP can use it to
// mark a vertex without a probability.
bool ReadProbability(std::string_view text, double* value) {
  double read = 0;
  if (text.empty() || text.front() == '+' || !ReadCoordinate(text, &read)) return false;
  if (!(read > 0.0) || read > 1.0) return false;
  *value = read;
  return true;
}

namespace {

bool Fail(std::string* err, std::string reason) {
  if (err) *err = std::move(reason);
  return false;
}

// Takes the 0-based index but shows the number from 1: index 0 with the name a gives "vertex 'a'
// (number 1)".
std::string Named(const NamedGraph& g, std::size_t v) {
  return "vertex " + QuoteForMessage(g.names[v]) + " (number " + std::to_string(v + 1) + ")";
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// DOT's pos: "x,y", "x,y!" or with a third coordinate, blanks around the numbers and the
// parentheses of a pair written as a tuple ("(0.5, 2)") allowed; false for any other text.
bool ReadDotPosition(std::string_view text, SitePosition* at) {
  text = Trimmed(text);
  // The mark goes before the parentheses are looked for, so "(1,2)!" is read too.
  if (!text.empty() && text.back() == '!') text.remove_suffix(1);
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
    text = text.substr(1, text.size() - 2);
  }
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  std::string_view rest = text.substr(comma + 1);
  // For "1,2,3" rest is "2,3": the 3 must be a number but is then dropped, and rest becomes "2". A
  // fourth coordinate would leave "3,4" as the third, which is refused.
  if (const std::size_t third = rest.find(','); third != std::string_view::npos) {
    double z = 0;
    if (!ReadCoordinate(Trimmed(rest.substr(third + 1)), &z)) return false;
    rest = rest.substr(0, third);
  }
  return ReadCoordinate(Trimmed(text.substr(0, comma)), &at->x) &&
         ReadCoordinate(Trimmed(rest), &at->y);
}

}  // namespace

// Turns the names, raw edges and attribute texts gathered by a reader into a NetworkFile: names
// are checked, edges reduced and turned into KAO and FO, then probabilities and positions are
// parsed. *out is assigned only at the end, so a refusal leaves it as it was. On success g has
// given up its names and must not be used again.
bool Build(NamedGraph& g, NetworkFormat format, NetworkFile* out, std::string* err) {
  const std::size_t n = g.names.size();
  if (n == 0) return Fail(err, "the file holds no vertex; a network needs at least one.");
  // A name is shown and written again: control bytes (line breaks, NUL) have no place in it.
  for (std::size_t v = 0; v < n; ++v) {
    const std::string& name = g.names[v];
    if (name.size() > kVertexNameLimit) {
      return Fail(err, "vertex number " + std::to_string(v + 1) + ": its name " +
                           QuoteForMessage(name) + " is longer than " +
                           std::to_string(kVertexNameLimit) + " bytes.");
    }
    const auto control = std::find_if(name.begin(), name.end(), [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return byte < 32 || byte == 127;
    });
    if (control != name.end()) {
      return Fail(err, Named(g, v) + ": its name holds the control byte " +
                           QuoteForMessage(std::string(1, *control)) + ".");
    }
  }

  // Self loops and repeated edges carry nothing for the measure: dropped, with a warning.
  std::vector<std::string> warnings;
  std::set<std::pair<std::size_t, std::size_t>> seen;
  std::vector<std::pair<std::size_t, std::size_t>> kept;
  std::size_t loops = 0;
  std::size_t repeats = 0;
  std::string firstLoop;
  std::string firstRepeat;
  for (std::size_t i = 0; i < g.edges.size(); ++i) {
    auto [u, v] = g.edges[i];
    if (u == v) {
      // Only the first loop is described and the others are counted, so a file full of loops still
      // gives a single warning.
      if (loops++ == 0) firstLoop = Named(g, u) + ", " + g.edgePlaces[i];
      continue;
    }
    // The smaller number goes first, so that an edge written as (2, 0) and again as (0, 2) has one
    // key in seen. u and v are copies; g.edges keeps its order.
    if (u > v) std::swap(u, v);
    if (!seen.emplace(u, v).second) {
      if (repeats++ == 0) {
        firstRepeat = QuoteForMessage(g.names[u]) + " - " + QuoteForMessage(g.names[v]) + ", " +
                      g.edgePlaces[i];
      }
      continue;
    }
    kept.emplace_back(u, v);
  }
  if (loops > 0) {
    warnings.push_back(std::to_string(loops) + " self loop" + (loops == 1 ? "" : "s") +
                       " dropped (the first at " + firstLoop + ")");
  }
  if (repeats > 0) {
    warnings.push_back(std::to_string(repeats) + " repeated edge" + (repeats == 1 ? "" : "s") +
                       " dropped (the first " + firstRepeat + ")");
  }
  // Each kept edge takes two entries of FO, and KAO stores positions in FO as 16-bit numbers. The
  // check has to come before the narrowing casts below, which would cut a larger value silently.
  if (2 * kept.size() > kGraphListLimit) {
    return Fail(err, "the network has " + std::to_string(kept.size()) +
                         " edges; FO lists each edge twice and holds at most " +
                         std::to_string(kGraphListLimit) + " entries, so at most " +
                         std::to_string(kGraphListLimit / 2) + " edges are allowed.");
  }

  NetworkFile file;
  file.format = format;
  // Neighbours of each vertex, numbered from 1. The edges a - b and b - c give the lists {2}, {1,
  // 3} and {2}; joined, FO is 2 1 3 2 and KAO is 0 1 3 4. The neighbours of the vertex with index
  // v then stand in FO from KAO[v] up to, but not including, KAO[v + 1].
  std::vector<std::vector<std::uint16_t>> lists(n);
  for (const auto& [u, v] : kept) {
    lists[u].push_back(static_cast<std::uint16_t>(v + 1));
    lists[v].push_back(static_cast<std::uint16_t>(u + 1));
  }
  file.graph.KAO.reserve(n + 1);
  file.graph.KAO.push_back(0);
  for (auto& list : lists) {
    // Sorted, so that FO does not depend on the order of the edges once the vertices are numbered.
    std::sort(list.begin(), list.end());
    file.graph.FO.insert(file.graph.FO.end(), list.begin(), list.end());
    file.graph.KAO.push_back(static_cast<std::uint16_t>(file.graph.FO.size()));
  }

  bool anyP = false;
  massiv2 ownP(n, 0.0);
  for (std::size_t v = 0; v < n; ++v) {
    if (g.p[v].empty()) continue;
    if (!ReadProbability(g.p[v], &ownP[v])) {
      return Fail(err, Named(g, v) + ": its p " + QuoteForMessage(g.p[v]) +
                           " is not a probability above 0 and at most 1.");
    }
    anyP = true;
  }
  // ownP stays empty when no vertex gives a probability; otherwise it has n entries, with 0 for
  // each vertex that gives none.
  if (anyP) file.ownP = std::move(ownP);
  // PArray always gets n entries here, zeros standing for what is not given; ApplyFallback
  // replaces it when probabilities are called for.
  file.graph.PArray = file.ownP.empty() ? massiv2(n, 0.0) : file.ownP;

  std::vector<SitePosition> at(n);
  std::size_t placed = 0;
  // n is no valid index and means that no vertex without a position has been met yet.
  std::size_t firstUnplaced = n;
  for (std::size_t v = 0; v < n; ++v) {
    // A pos takes precedence: x and y of the same vertex are then not even parsed.
    if (!g.pos[v].empty()) {
      if (!ReadDotPosition(g.pos[v], &at[v])) {
        return Fail(err, Named(g, v) + ": its pos " + QuoteForMessage(g.pos[v]) +
                             " is not a position \"x,y\".");
      }
      ++placed;
    } else if (!g.x[v].empty() || !g.y[v].empty()) {
      // x without y, or y without x, is refused as well, since ReadCoordinate turns down the empty
      // text.
      if (!ReadCoordinate(g.x[v], &at[v].x) || !ReadCoordinate(g.y[v], &at[v].y)) {
        return Fail(err, Named(g, v) + ": its position x " + QuoteForMessage(g.x[v]) + ", y " +
                             QuoteForMessage(g.y[v]) + " is not a pair of numbers.");
      }
      ++placed;
    } else if (firstUnplaced == n) {
      firstUnplaced = v;
    }
  }
  // Positions are kept for all vertices or for none. With 3 of 5 placed, file.positions stays
  // empty and the warning names the first vertex without one; with none placed there is no
  // warning.
  if (placed == n) {
    file.positions = std::move(at);
  } else if (placed > 0) {
    warnings.push_back("positions ignored: " + std::to_string(placed) + " of " + std::to_string(n) +
                       " vertices have one, " + Named(g, firstUnplaced) + " has none");
  }
  // Moved only now, because the messages above still read g.names through Named.
  file.names = std::move(g.names);
  file.warnings = std::move(warnings);
  *out = std::move(file);
  return true;
}

// Reads one edge or one lone vertex per line and numbers the vertices in the order their names
// first appear. *failedLine is 0 on success and the line, counted from 1, on failure;
// LoadNetworkFile relies on this to choose its message. What was gathered before a failure stays
// in *g.
bool ReadEdgeList(std::string_view bytes, NamedGraph* g, std::size_t* failedLine,
                  std::string* err) {
  std::size_t line = 0;
  std::size_t start = 0;
  *failedLine = 0;
  const auto fail = [&](std::string reason) {
    *failedLine = line;
    return Fail(err, "line " + std::to_string(line) + ": " + reason);
  };
  while (start < bytes.size()) {
    // Counted before anything is skipped, so that blank and comment lines keep the numbers in
    // messages true to the file.
    ++line;
    std::size_t end = bytes.find('\n', start);
    // The last line may lack its line break: end is then the size, start becomes size + 1, and the
    // loop ends.
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view text = bytes.substr(start, end - start);
    start = end + 1;
    // Cut before the line is split, so "#" starts a comment even inside a name: "a#1 b" leaves the
    // lone name "a".
    if (const std::size_t hash = text.find('#'); hash != std::string_view::npos) {
      text = text.substr(0, hash);
    }
    // Drops the carriage return of a CRLF line ending, which would otherwise become part of the
    // last name.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte == ' ' || byte == '\t') {
        ++i;
        continue;
      }
      // Looks only at the first byte of a token. A control byte further inside a name passes here
      // and is refused by Build.
      if (byte < 32 || byte == 127) {
        return fail("byte " + QuoteForMessage(text.substr(i, 1)) + " at column " +
                    std::to_string(i + 1) + "; an edge list is text, one pair of names a line.");
      }
      // Only after two names: earlier, a brace is an ordinary character of a name. The rest of the
      // line is not looked at, so "a b {'weight': 2}" is the edge a - b.
      if (byte == '{' && tokens.size() == 2) break;  // a data dictionary after the pair
      std::size_t stop = i;
      while (stop < text.size() && text[stop] != ' ' && text[stop] != '\t') ++stop;
      tokens.push_back(text.substr(i, stop - i));
      i = stop;
    }
    if (tokens.empty()) continue;
    // A third token is a weight only if it reads as a number, and is then dropped: "a b 2.5" is
    // the edge a - b, while "a b c" keeps three tokens and is refused below.
    if (tokens.size() == 3) {
      double weight = 0;
      if (ReadCoordinate(tokens[2], &weight)) tokens.pop_back();  // a weighted edge list
    }
    if (tokens.size() > 2) {
      return fail("holds " + std::to_string(tokens.size()) + " names (" + QuoteForMessage(text) +
                  "); a line holds one edge, two vertex names, with at most a weight or a "
                  "{data} after them.");
    }
    std::size_t ends[2] = {0, 0};
    // A line with one token runs this once and adds no edge, which is how a vertex without
    // neighbours gets into the network.
    for (std::size_t k = 0; k < tokens.size(); ++k) {
      // Checked before Vertex is called, so an overlong name is never stored.
      if (tokens[k].size() > kVertexNameLimit) {
        return fail("the name " + QuoteForMessage(tokens[k]) + " is longer than " +
                    std::to_string(kVertexNameLimit) + " bytes.");
      }
      if (!g->Vertex(std::string(tokens[k]), &ends[k])) {
        return fail("more than " + std::to_string(kVertexLimit) +
                    " vertices; KAO holds at most 65535 entries.");
      }
    }
    if (tokens.size() == 2) {
      // Counts the edges as written, loops and repeats included, so memory is bounded before Build
      // has dropped any of them.
      if (g->edges.size() == kRawEdgeLimit) {
        return fail("more than " + std::to_string(kRawEdgeLimit) + " edges.");
      }
      g->edges.emplace_back(ends[0], ends[1]);
      // Runs parallel to edges: Build takes the place of edge i from the same index for its
      // warnings.
      g->edgePlaces.push_back("line " + std::to_string(line));
    }
  }
  return true;
}

}  // namespace network_parts

using namespace network_parts;

namespace {

bool Refuse(std::string* err, std::string reason) {
  if (err) *err = std::move(reason);
  return false;
}

/// The 0-based vertex a probability or position file names: a name of the network, or its
/// number where the network has no names.
bool FindVertex(const NetworkFile& network, const std::unordered_map<std::string, std::size_t>& by,
                std::string_view token, std::size_t* v) {
  if (network.names.empty()) {
    std::size_t number = 0;
    const char* end = token.data() + token.size();
    const auto [ptr, ec] = std::from_chars(token.data(), end, number);
    // ptr must reach the end, so "2x" is refused, and the range is checked before 1 is taken away,
    // so 0 cannot wrap. In a network of 5 vertices "5" gives index 4 and "6" is refused.
    if (ec != std::errc{} || ptr != end || number < 1 ||
        number > VertexCountOf(network.graph.KAO)) {
      return false;
    }
    *v = number - 1;
    return true;
  }
  const auto found = by.find(std::string(token));
  if (found == by.end()) return false;
  *v = found->second;
  return true;
}

/// Reads the lines of a probability or position file: `columns` values after the vertex.
/// `use` gets the vertex and the values' texts; false with the line and the cause in *err.
template <class Use>
bool ReadVertexLines(std::string_view bytes, const NetworkFile& network, std::size_t columns,
                     const char* shape, Use use, std::string* err) {
  // Built once per file, so that each line costs one lookup. It stays empty for a network without
  // names, where FindVertex reads numbers instead.
  std::unordered_map<std::string, std::size_t> by;
  for (std::size_t v = 0; v < network.names.size(); ++v) by.emplace(network.names[v], v);
  // The line that placed each vertex; lines count from 1, so 0 means not given yet.
  std::vector<std::size_t> lineOf(VertexCountOf(network.graph.KAO), 0);
  std::size_t line = 0;
  std::size_t start = 0;
  while (start < bytes.size()) {
    ++line;
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view text = bytes.substr(start, end - start);
    start = end + 1;
    if (const std::size_t hash = text.find('#'); hash != std::string_view::npos) {
      text = text.substr(0, hash);
    }
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
      // A carriage return is a blank wherever it stands, while ReadEdgeList accepts one only at
      // the end of its text.
      if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r') {
        ++i;
        continue;
      }
      std::size_t stop = i;
      while (stop < text.size() && text[stop] != ' ' && text[stop] != '\t' && text[stop] != '\r')
        ++stop;
      tokens.push_back(text.substr(i, stop - i));
      i = stop;
    }
    if (tokens.empty()) continue;
    const std::string at = "line " + std::to_string(line) + ": ";
    // The count must match exactly: with two columns "a 1 2" passes, while "a 1" and "a 1 2 3" are
    // refused.
    if (tokens.size() != columns + 1) {
      return Refuse(err, at + QuoteForMessage(text) + " is not of the form " + shape + ".");
    }
    std::size_t v = 0;
    if (!FindVertex(network, by, tokens[0], &v)) {
      return Refuse(err, at + "no vertex " + QuoteForMessage(tokens[0]) + " in the network" +
                             (network.names.empty()
                                  ? " (its vertices are numbered 1 to " +
                                        std::to_string(VertexCountOf(network.graph.KAO)) + ")."
                                  : "."));
    }
    // A second line for the same vertex is an error and not an override, even when it repeats the
    // same value.
    if (lineOf[v] != 0) {
      return Refuse(err, at + "vertex " + QuoteForMessage(tokens[0]) +
                             " was given already on line " + std::to_string(lineOf[v]) + ".");
    }
    lineOf[v] = line;
    std::string why;
    // use reports only what is wrong with the values; the line number is put in front here.
    if (!use(v, tokens, &why)) return Refuse(err, at + why);
  }
  return true;
}

// Only the last extension counts, in lower case: "net.GraphML" gives ".graphml", "a.dot.txt" gives
// ".txt", and a path without an extension gives an empty text.
std::string Extension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  // The lambda takes an unsigned char because tolower is undefined for negative values, which a
  // plain char can hold.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// How messages call a file of the format.
std::string Described(NetworkFormat format) {
  switch (format) {
    case NetworkFormat::Graphml:
      return "GraphML file";
    case NetworkFormat::Dot:
      return "DOT file";
    case NetworkFormat::Edges:
      return "edge list";
    default:
      return "graph file";
  }
}

std::size_t ByteLimit(NetworkFormat format) {
  switch (format) {
    case NetworkFormat::Graphml:
      return kGraphmlFileByteLimit;
    case NetworkFormat::Dot:
      return kDotFileByteLimit;
    case NetworkFormat::Edges:
      return kListFileByteLimit;
    default:
      return kGraphFileByteLimit;
  }
}

}  // namespace

// ParseFormatName compares its input with these words, so changing one here also changes what is
// accepted there.
std::string FormatName(NetworkFormat format) {
  switch (format) {
    case NetworkFormat::Kao:
      return "kao";
    case NetworkFormat::Graphml:
      return "graphml";
    case NetworkFormat::Dot:
      return "dot";
    case NetworkFormat::Edges:
      return "edges";
    case NetworkFormat::Guess:
      break;
  }
  return "guess";
}

bool ParseFormatName(std::string_view text, NetworkFormat* format, std::string* err) {
  // Guess is left out of the list, so the word "guess" is refused although FormatName can return
  // it. The comparison is exact, so "DOT" is refused too.
  for (const NetworkFormat f :
       {NetworkFormat::Kao, NetworkFormat::Graphml, NetworkFormat::Dot, NetworkFormat::Edges}) {
    if (text == FormatName(f)) {
      *format = f;
      return true;
    }
  }
  return Refuse(err, "expected kao, graphml, dot or edges, got " + QuoteForMessage(text));
}

// Goes by the path alone and opens nothing. An unknown extension counts as Kao, .txt among them;
// LoadNetworkFile then gives a .txt file a second try as an edge list.
NetworkFormat GuessNetworkFormat(const std::string& path) {
  const std::string ext = Extension(path);
  if (ext == ".graphml") return NetworkFormat::Graphml;
  if (ext == ".dot" || ext == ".gv") return NetworkFormat::Dot;
  if (ext == ".edges" || ext == ".edgelist") return NetworkFormat::Edges;
  return NetworkFormat::Kao;
}

// Three formats fill a NamedGraph and share the checks of Build. Kao bypasses it: its reader
// yields a finished graph, so only format and graph are set in the result. *out changes only on
// success.
bool ReadNetworkBytes(NetworkFormat format, std::string_view bytes, NetworkFile* out,
                      std::string* err) {
  NamedGraph graph;
  // Needed only for the call; the reason from ReadEdgeList already holds the line number.
  std::size_t line = 0;
  switch (format) {
    case NetworkFormat::Graphml:
      if (!ReadGraphml(bytes, &graph, err)) return false;
      break;
    case NetworkFormat::Dot:
      if (!ReadDot(bytes, &graph, err)) return false;
      break;
    case NetworkFormat::Edges:
      if (!ReadEdgeList(bytes, &graph, &line, err)) return false;
      break;
    case NetworkFormat::Kao: {
      Graph kao;
      if (!LoadGraphBytes(bytes, 0.0, &kao, err)) return false;
      NetworkFile file;
      file.format = NetworkFormat::Kao;
      file.graph = std::move(kao);
      *out = std::move(file);
      return true;
    }
    case NetworkFormat::Guess:
      return Refuse(err, "no format given");
  }
  return Build(graph, format, out, err);
}

// Lays the file's values over those the network has: a listed vertex is overwritten, the others
// keep theirs. With ownP {0.9, 0} and a line giving 0.5 to the second vertex, the result is {0.9,
// 0.5}. The work is done on a copy, so a refused file changes nothing in the network.
bool AddProbabilities(std::string_view bytes, NetworkFile* network, std::string* err) {
  const std::size_t n = VertexCountOf(network->graph.KAO);
  massiv2 ownP = network->ownP.empty() ? massiv2(n, 0.0) : network->ownP;
  const auto use = [&](std::size_t v, const std::vector<std::string_view>& tokens,
                       std::string* why) {
    if (ReadProbability(tokens[1], &ownP[v])) return true;
    *why = "the probability " + QuoteForMessage(tokens[1]) + " is not above 0 and at most 1.";
    return false;
  };
  if (!ReadVertexLines(bytes, *network, 1, "'vertex p'", use, err)) return false;
  // A file of blank lines and comments adds nothing; ownP then stays empty, rather than becoming a
  // list of zeros, if it was empty before.
  if (std::any_of(ownP.begin(), ownP.end(), [](double p) { return p > 0; })) {
    network->ownP = std::move(ownP);
  }
  return true;
}

// Unlike AddProbabilities, this starts from nothing: the file must place every vertex, and its
// positions replace earlier ones as a whole. The network is touched only after the last check.
bool AddPositions(std::string_view bytes, NetworkFile* network, std::string* err) {
  const std::size_t n = VertexCountOf(network->graph.KAO);
  std::vector<SitePosition> at(n);
  std::vector<bool> placed(n, false);
  const auto use = [&](std::size_t v, const std::vector<std::string_view>& tokens,
                       std::string* why) {
    if (ReadCoordinate(tokens[1], &at[v].x) && ReadCoordinate(tokens[2], &at[v].y)) {
      placed[v] = true;
      return true;
    }
    *why = "the position " + QuoteForMessage(tokens[1]) + " " + QuoteForMessage(tokens[2]) +
           " is not a pair of numbers.";
    return false;
  };
  if (!ReadVertexLines(bytes, *network, 2, "'vertex x y'", use, err)) return false;
  // Finds the lowest vertex that no line placed; the message adds 1 to its index, because
  // VertexLabel counts from 1.
  const auto missing = std::find(placed.begin(), placed.end(), false);
  if (missing != placed.end()) {
    return Refuse(err, "vertex " +
                           QuoteForMessage(VertexLabel(*network, missing - placed.begin() + 1)) +
                           " has no position; the file must place every vertex.");
  }
  network->positions = std::move(at);
  return true;
}

// Fills PArray from each vertex's own probability, else from the fallback. With ownP {0.9, 0} and
// a fallback of 0.5, PArray becomes {0.9, 0.5}; without a fallback the network is refused, "1 of
// 2" vertices having none. ownP is not changed, so it still tells which values were given.
bool ApplyFallback(std::optional<double> fallback, const std::string& fallbackName,
                   NetworkFile* network, std::string* err) {
  const std::size_t n = VertexCountOf(network->graph.KAO);
  massiv2 p(n, 0.0);
  std::size_t without = 0;
  std::size_t first = 0;
  for (std::size_t v = 0; v < n; ++v) {
    if (!network->ownP.empty() && network->ownP[v] > 0) {
      p[v] = network->ownP[v];
    } else if (without++ == 0) {
      first = v;
    }
    if (p[v] == 0 && fallback) p[v] = *fallback;
  }
  // without also counts the vertices that took the fallback, so the count alone is no error. A
  // network whose vertices all have their own p needs no fallback.
  if (without > 0 && !fallback) {
    return Refuse(err, std::to_string(without) + " of " + std::to_string(n) +
                           " vertices have no probability of their own (the first is vertex " +
                           QuoteForMessage(VertexLabel(*network, first + 1)) + "); give " +
                           fallbackName + ".");
  }
  network->graph.PArray = std::move(p);
  return true;
}

// Loads the graph first, since the other files refer to its vertices, then adds probabilities and
// positions, and fills gaps last, when it is known which vertices still lack a probability.
// Everything goes into a local network, so a failure at any stage leaves *out as it was.
bool LoadNetworkFile(const std::string& path, const LoadOptions& options, NetworkFile* out,
                     std::string* err) {
  const std::string quoted = "\"" + path + "\"";
  const NetworkFormat format =
      options.format == NetworkFormat::Guess ? GuessNetworkFormat(path) : options.format;
  // Only a guessed format allows the second try: a .txt file explicitly given as kao is never read
  // as an edge list.
  const bool maybeEdges = options.format == NetworkFormat::Guess && Extension(path) == ".txt";
  NetworkFile network;
  std::string reason;
  if (!options.requireProbabilities && !options.fallback) network.graph.PArray.clear();
  if (format == NetworkFormat::Kao && !maybeEdges) {
    // The two-line file is read as it streams: nothing after line 2 is read.
    Graph graph;
    if (!LoadGraphFile(path, 0.0, InputBounds{kGraphFileByteLimit, options.pipeWait}, &graph,
                       err)) {
      return false;
    }
    network.graph = std::move(graph);
  } else {
    std::string bytes;
    // For a .txt file format is Kao here, so that limit holds even when the content turns out to
    // be an edge list.
    if (!ReadInputFile(path, "the graph file", InputBounds{ByteLimit(format), options.pipeWait},
                       &bytes, err)) {
      return false;
    }
    // Only a .txt file with a guessed format gets here as Kao; the branch above took the others.
    // Its bytes are held whole because they may have to be read twice.
    if (format == NetworkFormat::Kao) {
      // A .txt file is a KAO/FO file when it reads as one, else an edge list when it is one.
      Graph graph;
      // reason keeps the refusal as a KAO/FO file, while the edge list reader writes to
      // edgeReason, so that the message can show both.
      if (LoadGraphBytes(bytes, 0.0, &graph, &reason)) {
        network.graph = std::move(graph);
      } else {
        NamedGraph named;
        std::size_t line = 0;
        std::string edgeReason;
        // Taken as an edge list only when it holds an edge: a lone word is no network.
        if (!ReadEdgeList(bytes, &named, &line, &edgeReason) || named.edges.empty() ||
            !Build(named, NetworkFormat::Edges, &network, &edgeReason)) {
          std::string message = "The graph file " + quoted + " " + reason;
          if (line > 1) message += " Read as an edge list, it is refused too: " + edgeReason;
          return Refuse(err, std::move(message));
        }
      }
    } else if (!ReadNetworkBytes(format, bytes, &network, &reason)) {
      return Refuse(err, "The " + Described(format) + " " + quoted + " is refused: " + reason);
    }
  }
  if (!options.probsFile.empty()) {
    std::string bytes;
    if (!ReadInputFile(options.probsFile, "the probability file",
                       InputBounds{kListFileByteLimit, options.pipeWait}, &bytes, err)) {
      return false;
    }
    if (!AddProbabilities(bytes, &network, &reason)) {
      return Refuse(err,
                    "The probability file \"" + options.probsFile + "\" is refused: " + reason);
    }
  }
  if (!options.positionsFile.empty()) {
    std::string bytes;
    if (!ReadInputFile(options.positionsFile, "the position file",
                       InputBounds{kListFileByteLimit, options.pipeWait}, &bytes, err)) {
      return false;
    }
    if (!AddPositions(bytes, &network, &reason)) {
      return Refuse(err,
                    "The position file \"" + options.positionsFile + "\" is refused: " + reason);
    }
  }
  // Skipped when probabilities are neither required nor given a fallback: values from the
  // probability file then stand in ownP, and PArray is not filled from them.
  if ((options.requireProbabilities || options.fallback) &&
      !ApplyFallback(options.fallback, options.fallbackName, &network, &reason)) {
    return Refuse(err, "The graph file " + quoted + ": " + reason);
  }
  *out = std::move(network);
  return true;
}

// v counts from 1, unlike the indices used elsewhere: with the names a and b, 2 gives "b". For 0,
// a number past the names or a network without names, the number itself is the label.
std::string VertexLabel(const NetworkFile& network, std::size_t v) {
  if (v >= 1 && v <= network.names.size()) return network.names[v - 1];
  return std::to_string(v);
}

}  // namespace termplace
