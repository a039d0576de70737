// DOT: the language is parsed by Boost.Graph's reader; the vertices are then numbered in the
// order the file first names them, which that reader does not keep, by a scan of the tokens.
#include <algorithm>
#include <cctype>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include <boost/graph/graphviz.hpp>

#include "input/network_parts.h"

namespace termplace::network_parts {

namespace {

namespace bgraph = boost::detail::graph;

/// Deepest nesting of braces and brackets read; the parser descends recursively.
constexpr std::size_t kNestingLimit = 100;

bool Fail(std::string* err, std::string reason) {
  if (err) *err = std::move(reason);
  return false;
}

// What the parser hands over: node names, their attributes, and edges in file order.
class Collector : public bgraph::mutate_graph {
 public:
  explicit Collector(bool directed) : directed_(directed) {}

  bool is_directed() const override { return directed_; }
  void do_add_vertex(const bgraph::node_t& node) override { nodes.push_back(node); }
  void do_add_edge(const bgraph::edge_t&, const bgraph::node_t& source,
                   const bgraph::node_t& target) override {
    edges.emplace_back(source, target);
  }
  void set_node_property(const bgraph::id_t& key, const bgraph::node_t& node,
                         const bgraph::id_t& value) override {
    if (key == "p" || key == "pos") attributes[node][key] = value;
  }
  void set_edge_property(const bgraph::id_t&, const bgraph::edge_t&, const bgraph::id_t&) override {
  }
  void set_graph_property(const bgraph::id_t&, const bgraph::id_t&) override {}
  void finish_building_graph() override {}

  std::vector<std::string> nodes;
  std::vector<std::pair<std::string, std::string>> edges;
  std::map<std::string, std::map<std::string, std::string>> attributes;

 private:
  bool directed_;
};

bool IdByte(unsigned char c) { return std::isalnum(c) || c == '_' || c == '.' || c >= 128; }

bool Keyword(std::string lowered) {
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered == "graph" || lowered == "digraph" || lowered == "node" || lowered == "edge" ||
         lowered == "subgraph" || lowered == "strict";
}

struct Token {
  std::string text;  // the identifier unquoted, or the punctuation byte
  bool id = false;
  bool keyword = false;
};

// The tokens of a DOT text, far enough to tell node names from the rest.
std::vector<Token> Tokens(std::string_view s) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  bool lineStart = true;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '\n') {
      lineStart = true;
      ++i;
      continue;
    }
    if (std::isspace(c)) {
      ++i;
      continue;
    }
    if (c == '#' && lineStart) {  // a preprocessor line
      while (i < s.size() && s[i] != '\n') ++i;
      continue;
    }
    lineStart = false;
    if (s.substr(i, 2) == "//") {
      while (i < s.size() && s[i] != '\n') ++i;
      continue;
    }
    if (s.substr(i, 2) == "/*") {
      const std::size_t end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : end + 2;
      continue;
    }
    Token t;
    if (c == '"') {
      t.id = true;
      ++i;
      // A backslash takes the byte after it along: \" is a quote, a backslash before a line
      // break joins the lines, any other pair stays as written.
      while (i < s.size() && s[i] != '"') {
        if (s[i] == '\\' && i + 1 < s.size()) {
          if (s[i + 1] == '"') {
            t.text += '"';
          } else if (s[i + 1] != '\n') {
            t.text += s.substr(i, 2);
          }
          i += 2;
        } else {
          t.text += s[i++];
        }
      }
      ++i;
    } else if (c == '<') {
      t.id = true;
      int depth = 0;
      while (i < s.size()) {
        if (s[i] == '<') ++depth;
        if (s[i] == '>' && --depth == 0) break;
        t.text += s[i++];
      }
      t.text.erase(0, 1);
      ++i;
    } else if (c == '-' && i + 1 < s.size() && (s[i + 1] == '-' || s[i + 1] == '>')) {
      t.text = std::string(s.substr(i, 2));  // an edge operator
      i += 2;
    } else if (IdByte(c) ||
               (c == '-' && i + 1 < s.size() &&
                (std::isdigit(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '.'))) {
      t.id = true;
      t.text += s[i++];
      while (i < s.size() && IdByte(static_cast<unsigned char>(s[i]))) t.text += s[i++];
      t.keyword = Keyword(t.text);
    } else {
      t.text = std::string(1, s[i++]);
    }
    tokens.push_back(std::move(t));
  }
  return tokens;
}

// The node names in the order the text first names them (attribute names and values, graph
// and subgraph names and ports left out).
std::vector<std::string> FirstNamed(std::string_view text) {
  const std::vector<Token> tokens = Tokens(text);
  std::vector<std::string> order;
  int brackets = 0;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const Token& t = tokens[k];
    if (!t.id) {
      if (t.text == "[") ++brackets;
      if (t.text == "]") --brackets;
      continue;
    }
    if (brackets > 0 || t.keyword) continue;
    const Token* before = k > 0 ? &tokens[k - 1] : nullptr;
    const Token* after = k + 1 < tokens.size() ? &tokens[k + 1] : nullptr;
    if (after != nullptr && !after->id && after->text == "=") continue;  // an attribute
    if (before != nullptr && !before->id && (before->text == "=" || before->text == ":")) {
      continue;  // a value or a port
    }
    if (before != nullptr && before->keyword) {
      std::string lowered = before->text;
      std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (lowered == "graph" || lowered == "digraph" || lowered == "subgraph") continue;
    }
    order.push_back(t.text);
  }
  return order;
}

// The deepest nesting of braces and brackets outside quoted names.
std::size_t NestingDepth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '\\') ++i;  // takes the next byte along
      if (c == '"') quoted = false;
      continue;
    }
    if (c == '"') quoted = true;
    if (c == '{' || c == '[') deepest = std::max(deepest, ++depth);
    if ((c == '}' || c == ']') && depth > 0) --depth;
  }
  return deepest;
}

// Where a DOT text's quotes, comments, braces and brackets fail to close, as "line N: ...";
// empty when they all close. The parser's own messages name a token but no line.
std::string UnclosedPlace(std::string_view s) {
  std::vector<std::pair<char, std::size_t>> open;  // bracket and its line
  std::size_t line = 1;
  std::size_t i = 0;
  const auto step = [&] {
    if (s[i] == '\n') ++line;
    ++i;
  };
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"') {
      const std::size_t from = line;
      step();
      while (i < s.size() && s[i] != '"') {
        if (s[i] == '\\' && i + 1 < s.size()) step();
        step();
      }
      if (i == s.size()) return "line " + std::to_string(from) + ": a quoted name never ends";
      step();
    } else if (s.substr(i, 2) == "/*") {
      const std::size_t from = line;
      while (i < s.size() && s.substr(i, 2) != "*/") step();
      if (i == s.size()) return "line " + std::to_string(from) + ": a comment never ends";
      i += 2;
    } else if (s.substr(i, 2) == "//") {
      while (i < s.size() && s[i] != '\n') step();
    } else if (c == '{' || c == '[') {
      open.emplace_back(c, line);
      step();
    } else if (c == '}' || c == ']') {
      const char wanted = c == '}' ? '{' : '[';
      if (open.empty() || open.back().first != wanted) {
        return "line " + std::to_string(line) + ": '" + std::string(1, c) + "' closes nothing";
      }
      open.pop_back();
      step();
    } else {
      step();
    }
  }
  if (!open.empty()) {
    return "line " + std::to_string(open.back().second) + ": '" +
           std::string(1, open.back().first) + "' is never closed";
  }
  return {};
}

bool Parse(const std::string& text, bool directed, Collector* into, std::string* err) {
  try {
    bgraph::read_graphviz_new(text, into);
    return true;
  } catch (const boost::directed_graph_error&) {
    if (!directed) return Parse(text, true, &(*into = Collector(true)), err);
    return Fail(err, "malformed DOT: the graph's kind cannot be read.");
  } catch (const boost::undirected_graph_error&) {
    return Fail(err, "malformed DOT: the graph's kind cannot be read.");
  } catch (const std::exception& e) {
    const std::string place = UnclosedPlace(text);
    return Fail(err, "malformed DOT" + (place.empty() ? std::string() : " at " + place) + ": " +
                         QuoteForMessage(e.what(), 160) + ".");
  }
}

}  // namespace

bool ReadDot(std::string_view bytes, NamedGraph* g, std::string* err) {
  if (NestingDepth(bytes) > kNestingLimit) {
    return Fail(err, "its braces and brackets are nested more than " +
                         std::to_string(kNestingLimit) + " deep.");
  }
  Collector collected(false);
  if (!Parse(std::string(bytes), false, &collected, err)) return false;
  if (collected.nodes.size() > kVertexLimit) {
    return Fail(err, "more than " + std::to_string(kVertexLimit) +
                         " nodes; KAO holds at most 65535 entries.");
  }
  // Number in the order of first naming; any node the scan missed follows in the parser's order.
  std::map<std::string, bool> known;
  for (const std::string& node : collected.nodes) known[node] = false;
  std::size_t v = 0;
  for (const std::string& name : FirstNamed(bytes)) {
    const auto found = known.find(name);
    if (found == known.end() || found->second) continue;
    found->second = true;
    (void)g->Vertex(name, &v);
  }
  for (const std::string& node : collected.nodes) {
    if (!known[node]) (void)g->Vertex(node, &v);
  }
  for (const auto& [node, values] : collected.attributes) {
    const std::size_t at = g->index.at(node);
    if (const auto p = values.find("p"); p != values.end())
      g->p[at] = p->second.empty() ? " " : p->second;
    if (const auto pos = values.find("pos"); pos != values.end()) g->pos[at] = pos->second;
  }
  std::size_t number = 0;
  for (const auto& [source, target] : collected.edges) {
    ++number;
    if (g->edges.size() == kRawEdgeLimit) {
      return Fail(err, "more than " + std::to_string(kRawEdgeLimit) + " edges.");
    }
    g->edges.emplace_back(g->index.at(source), g->index.at(target));
    g->edgePlaces.push_back("edge " + std::to_string(number));
  }
  return true;
}

}  // namespace termplace::network_parts
