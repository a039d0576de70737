#include "drawing/graph_layout.h"

#include <gvc.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

namespace termplace {
namespace {

/// Graphviz keeps global state (error handler, plugin tables, layout globals): one call at a time.
std::mutex& GraphvizMutex() {
  static std::mutex mutex;
  return mutex;
}

/// Graphviz's messages of the call in progress (guarded by GraphvizMutex).
std::string& CollectedMessages() {
  static std::string messages;
  return messages;
}

int CollectMessage(char* text) {
  CollectedMessages() += text;
  return 0;
}

/// Sets an attribute's default on every object of a kind; Graphviz's interface takes the texts
/// as non-const C strings but does not change them.
void SetDefault(Agraph_t* g, int kind, const char* name, const char* value) {
  agattr(g, kind, const_cast<char*>(name), const_cast<char*>(value));
}

/// The one Graphviz context of the process (guarded by GraphvizMutex), made on first use and
/// kept to the end: Graphviz 2.43 leaves a block behind with every context it frees, and its text
/// measuring plugin keeps pointers into a freed context's font cache.
GVC_t* SharedContext() {
  static GVC_t* context = gvContext();
  return context;
}

/// One graph laid out in the shared context; its layout and the graph are freed on every exit.
struct GraphvizCall {
  GVC_t* context = nullptr;
  Agraph_t* graph = nullptr;
  bool laidOut = false;
  ~GraphvizCall() {
    if (context != nullptr && graph != nullptr && laidOut) gvFreeLayout(context, graph);
    if (graph != nullptr) agclose(graph);
  }
};

std::string TrimmedMessages() {
  std::string text = CollectedMessages();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

}  // namespace

LayoutMethod ResolveLayoutMethod(LayoutMethod method, std::size_t n) {
  if (method != LayoutMethod::Auto) return method;
  return n >= kSfdpFromVertices ? LayoutMethod::Sfdp : LayoutMethod::Neato;
}

bool ComputePositions(const massiv& KAO, const massiv& FO, LayoutMethod method,
                      NetworkPositions* out, std::string* err) {
  const std::size_t n = VertexCountOf(KAO);
  NetworkPositions result;
  result.edges = UndirectedEdges(KAO, FO);
  const LayoutMethod chosen = ResolveLayoutMethod(method, n);
  result.method = chosen == LayoutMethod::Sfdp ? "sfdp" : "neato";
  if (n == 0) {
    *out = std::move(result);
    return true;
  }

  std::lock_guard<std::mutex> lock(GraphvizMutex());
  CollectedMessages().clear();
  agusererrf previousHandler = agseterrf(CollectMessage);
  agerrlevel_t previousLevel = agseterr(AGERR);  // warnings are not failures
  struct Restore {
    agusererrf handler;
    agerrlevel_t level;
    ~Restore() {
      agseterrf(handler);
      agseterr(level);
    }
  } restore{previousHandler, previousLevel};

  GraphvizCall call;
  call.context = SharedContext();
  if (call.context == nullptr) {
    if (err) *err = "Graphviz could not start";
    return false;
  }
  call.graph = agopen(const_cast<char*>("network"), Agundirected, nullptr);
  Agraph_t* g = call.graph;
  // Positions only: small fixed-size nodes without text, so no font is measured.
  SetDefault(g, AGNODE, "shape", "circle");
  SetDefault(g, AGNODE, "fixedsize", "true");
  SetDefault(g, AGNODE, "width", "0.3");
  SetDefault(g, AGNODE, "height", "0.3");
  SetDefault(g, AGNODE, "label", "");
  SetDefault(g, AGRAPH, "pack", "true");
  SetDefault(g, AGRAPH, "overlap", chosen == LayoutMethod::Sfdp ? "prism" : "false");
  SetDefault(g, AGRAPH, "splines", "false");
  SetDefault(g, AGRAPH, "start", "1");  // fixed seed: the same graph always looks the same
  // Turned so that the edge from vertex 1 runs horizontally: a grid comes out square to the page.
  SetDefault(g, AGRAPH, "normalize", "true");

  std::vector<Agnode_t*> nodes(n, nullptr);
  for (std::size_t v = 1; v <= n; ++v) {
    std::string name = std::to_string(v);
    nodes[v - 1] = agnode(g, name.data(), 1);
  }
  for (const Edge& e : result.edges) {
    agedge(g, nodes[e.u - 1], nodes[e.v - 1], nullptr, 1);
  }

  const char* engine = chosen == LayoutMethod::Sfdp ? "sfdp" : "neato";
  if (gvLayout(call.context, g, engine) != 0) {
    std::string why = TrimmedMessages();
    if (err) {
      *err = std::string("Graphviz ") + engine + " layout failed" + (why.empty() ? "" : ": " + why);
    }
    return false;
  }
  call.laidOut = true;

  double minX = std::numeric_limits<double>::infinity();
  double minY = minX;
  double maxX = -minX;
  double maxY = -minX;
  result.at.resize(n);
  for (std::size_t v = 0; v < n; ++v) {
    const pointf p = ND_coord(nodes[v]);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      if (err)
        *err = std::string("Graphviz ") + engine + " gave no position to vertex " +
               std::to_string(v + 1);
      return false;
    }
    result.at[v] = {p.x, p.y};
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  // Graphviz's y axis points up; pictures are drawn with y down. Mirrored where needed so that
  // vertex 1 lies in the upper left: files numbered row by row then read as they are drawn.
  const bool mirrorX = result.at[0].x - minX > maxX - result.at[0].x;
  const bool mirrorY = maxY - result.at[0].y > result.at[0].y - minY;
  for (Point& p : result.at) {
    p = {mirrorX ? maxX - p.x : p.x - minX, mirrorY ? p.y - minY : maxY - p.y};
  }
  result.width = maxX - minX;
  result.height = maxY - minY;
  *out = std::move(result);
  return true;
}

NetworkPositions PositionsFromSites(const massiv& KAO, const massiv& FO,
                                    const std::vector<Point>& sites) {
  NetworkPositions result;
  result.edges = UndirectedEdges(KAO, FO);
  result.method = "file";
  if (sites.empty()) return result;
  double left = sites[0].x;
  double right = sites[0].x;
  double bottom = sites[0].y;
  double top = sites[0].y;
  for (const Point& p : sites) {
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    bottom = std::min(bottom, p.y);
    top = std::max(top, p.y);
  }
  result.at.reserve(sites.size());
  for (const Point& p : sites) result.at.push_back({p.x - left, top - p.y});
  result.width = right - left;
  result.height = top - bottom;
  return result;
}

}  // namespace termplace
