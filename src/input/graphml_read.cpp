// GraphML: the XML is parsed in place by the RapidXml parser that Boost.PropertyTree ships (a
// property tree of a large file would take some 45 times its size); the nodes, edges and the
// node attributes p, x and y are taken from its first <graph>.
#include <algorithm>
#include <cstddef>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/property_tree/detail/rapidxml.hpp>

#include "input/network_parts.h"

namespace termplace::network_parts {

namespace {

namespace xml = boost::property_tree::detail::rapidxml;
using Node = xml::xml_node<char>;

/// Deepest element nesting read; the XML parser descends recursively, so a file nested deeper
/// than any graph needs is refused before it is parsed.
constexpr std::size_t kNestingLimit = 100;

bool Fail(std::string* err, std::string reason) {
  if (err) *err = std::move(reason);
  return false;
}

const xml::xml_attribute<char>* AttributeOf(const Node& element, const char* name) {
  return element.first_attribute(name);
}

std::string Attribute(const Node& element, const char* name) {
  const auto* attribute = AttributeOf(element, name);
  return attribute == nullptr ? std::string()
                              : std::string(attribute->value(), attribute->value_size());
}

bool HasAttribute(const Node& element, const char* name) {
  return AttributeOf(element, name) != nullptr;
}

// The text of an element, its first data node.
std::string Text(const Node& element) { return std::string(element.value(), element.value_size()); }

// The nesting depth of the elements, judged from the tags alone (comments, declarations and
// CDATA skipped); enough to keep the parser's recursion within bounds.
std::size_t NestingDepth(std::string_view bytes) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  std::size_t i = 0;
  while ((i = bytes.find('<', i)) != std::string_view::npos) {
    if (bytes.substr(i, 4) == "<!--") {
      i = bytes.find("-->", i);
      if (i == std::string_view::npos) break;
      continue;
    }
    if (bytes.substr(i, 9) == "<![CDATA[") {
      i = bytes.find("]]>", i);
      if (i == std::string_view::npos) break;
      continue;
    }
    const std::size_t close = bytes.find('>', i);
    if (close == std::string_view::npos) break;
    const char next = i + 1 < bytes.size() ? bytes[i + 1] : '>';
    if (next == '/') {
      if (depth > 0) --depth;
    } else if (next != '?' && next != '!' && bytes[close - 1] != '/') {
      deepest = std::max(deepest, ++depth);
    }
    i = close;
  }
  return deepest;
}

}  // namespace

bool ReadGraphml(std::string_view bytes, NamedGraph* g, std::string* err) {
  if (NestingDepth(bytes) > kNestingLimit) {
    return Fail(err,
                "its elements are nested more than " + std::to_string(kNestingLimit) + " deep.");
  }
  // The parser writes into its text (ends of names, translated entities): a copy of its own.
  std::vector<char> text(bytes.begin(), bytes.end());
  text.push_back('\0');
  const auto document = std::make_unique<xml::xml_document<char>>();
  try {
    document->parse<xml::parse_default>(text.data());
  } catch (const xml::parse_error& e) {
    const char* const where = e.where<char>();
    const char* const begin = text.data();
    std::size_t line = 1;
    if (where >= begin && where <= begin + bytes.size()) {
      line += static_cast<std::size_t>(std::count(begin, where, '\n'));
    }
    return Fail(err, "malformed XML at line " + std::to_string(line) + ": " + e.what() + ".");
  } catch (const std::exception& e) {
    return Fail(err, std::string("malformed XML: ") + e.what() + ".");
  }
  const Node* root = document->first_node("graphml");
  if (root == nullptr) return Fail(err, "no <graphml> element; the file is not GraphML.");

  // Node attributes by key id; only p, x and y are used.
  std::map<std::string, std::string> keyName;
  std::map<std::string, std::string> defaults;  // attribute name -> default value
  for (const Node* key = root->first_node("key"); key != nullptr; key = key->next_sibling("key")) {
    const std::string target = Attribute(*key, "for");
    if (target != "node" && target != "all") continue;
    const std::string name = Attribute(*key, "attr.name");
    keyName[Attribute(*key, "id")] = name;
    if (const Node* value = key->first_node("default")) defaults[name] = Text(*value);
  }
  const Node* graph = root->first_node("graph");
  if (graph == nullptr) return Fail(err, "no <graph> element in <graphml>.");

  // Nodes first: an edge may name a node declared after it.
  std::size_t nodes = 0;
  std::size_t edges = 0;
  for (const Node* child = graph->first_node("node"); child != nullptr;
       child = child->next_sibling("node")) {
    {
      ++nodes;
      const std::string place = "node " + std::to_string(nodes);
      if (!HasAttribute(*child, "id")) return Fail(err, place + " has no id.");
      const std::string id = Attribute(*child, "id");
      if (id.size() > kVertexNameLimit) {
        return Fail(
            err, place + ": its id is longer than " + std::to_string(kVertexNameLimit) + " bytes.");
      }
      if (g->index.count(id) != 0) {
        return Fail(err, place + ": the id " + QuoteForMessage(id) + " is that of node " +
                             std::to_string(g->index.at(id) + 1) + " already.");
      }
      std::size_t v = 0;
      if (!g->Vertex(id, &v)) {
        return Fail(err, "more than " + std::to_string(kVertexLimit) +
                             " nodes; KAO holds at most 65535 entries.");
      }
      std::string* fields[3] = {&g->p[v], &g->x[v], &g->y[v]};
      const char* names[3] = {"p", "x", "y"};
      for (int k = 0; k < 3; ++k) {
        if (const auto d = defaults.find(names[k]); d != defaults.end()) *fields[k] = d->second;
      }
      for (const Node* data = child->first_node("data"); data != nullptr;
           data = data->next_sibling("data")) {
        const auto key = keyName.find(Attribute(*data, "key"));
        if (key == keyName.end()) continue;
        for (int k = 0; k < 3; ++k) {
          if (key->second == names[k]) {
            std::string value = Text(*data);
            // Blanks around the number are the XML's layout, not part of it.
            const std::size_t first = value.find_first_not_of(" \t\r\n");
            const std::size_t last = value.find_last_not_of(" \t\r\n");
            *fields[k] = first == std::string::npos ? "" : value.substr(first, last - first + 1);
            if (fields[k]->empty()) *fields[k] = " ";  // given but empty: refused when built
          }
        }
      }
    }
  }
  for (const Node* child = graph->first_node(); child != nullptr; child = child->next_sibling()) {
    const std::string tag(child->name(), child->name_size());
    if (tag == "edge") {
      ++edges;
      const std::string place = "edge " + std::to_string(edges);
      std::size_t ends[2] = {0, 0};
      const char* sides[2] = {"source", "target"};
      for (int k = 0; k < 2; ++k) {
        if (!HasAttribute(*child, sides[k])) {
          return Fail(err, place + " has no " + sides[k] + ".");
        }
        const std::string id = Attribute(*child, sides[k]);
        const auto found = g->index.find(id);
        if (found == g->index.end()) {
          return Fail(err, place + ": its " + sides[k] + " " + QuoteForMessage(id) +
                               " is no node of the graph.");
        }
        ends[k] = found->second;
      }
      if (g->edges.size() == kRawEdgeLimit) {
        return Fail(err, "more than " + std::to_string(kRawEdgeLimit) + " edges.");
      }
      g->edges.emplace_back(ends[0], ends[1]);
      g->edgePlaces.push_back(place);
    } else if (tag == "hyperedge") {
      return Fail(err, "a <hyperedge>; a network's edges join two vertices each.");
    }
  }
  return true;
}

}  // namespace termplace::network_parts
