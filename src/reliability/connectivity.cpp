// The three connectivity tests: one breadth-first search from the first terminal each.
#include "reliability/reliability_context.h"

namespace termplace {
namespace {

enum class Accept { Positive, Present };

struct SearchResult {
  std::uint32_t terminals = 0;  // terminals reached, the first one included
  std::uint32_t vertices = 0;   // vertices reached, the first terminal included
};

// Breadth-first search from the first terminal through vertices whose state passes `accept`.
// With stopAtAllTerminals the search ends as soon as every terminal has been reached; only the
// terminal count is meaningful then.
SearchResult Search(ReliabilityContext& ctx, const massiv2& W, Accept accept,
                    bool stopAtAllTerminals) {
  SearchResult result;
  const std::uint16_t start = ctx.FirstTerminal;
  if (start == 0) return result;
  const std::uint32_t stamp = ctx.NextMarkStamp();
  std::uint32_t* marks = ctx.Marks.data();
  std::uint16_t* queue = ctx.Queue.data();
  const std::uint16_t* kao = ctx.KAO.data();
  const std::uint16_t* fo = ctx.FO.data();
  const std::uint16_t* targets = ctx.Targets.data();
  const double* w = W.data();
  const std::uint32_t terminalCount = ctx.TerminalCount();

  marks[start] = stamp;
  queue[0] = start;
  std::size_t head = 0;
  std::size_t tail = 1;
  result.terminals = 1;
  result.vertices = 1;
  if (stopAtAllTerminals && result.terminals == terminalCount) return result;
  while (head < tail) {
    const std::uint16_t u = queue[head++];
    for (std::uint32_t i = kao[u - 1]; i < kao[u]; ++i) {
      const std::uint16_t x = fo[i];
      if (marks[x] == stamp) continue;
      const bool ok = accept == Accept::Positive ? w[x] > 0.0 : w[x] == 1.0;
      if (!ok) continue;
      marks[x] = stamp;
      queue[tail++] = x;
      ++result.vertices;
      if (targets[x] == 1) {
        ++result.terminals;
        if (stopAtAllTerminals && result.terminals == terminalCount) return result;
      }
    }
  }
  return result;
}

}  // namespace

bool TermsConnectable(ReliabilityContext& ctx, const massiv2& W) {
  return Search(ctx, W, Accept::Positive, true).terminals == ctx.TerminalCount();
}

bool TermsConnected(ReliabilityContext& ctx, const massiv2& W) {
  return Search(ctx, W, Accept::Present, true).terminals == ctx.TerminalCount();
}

bool AllWorkingConnected(ReliabilityContext& ctx, const massiv2& W) {
  const SearchResult reached = Search(ctx, W, Accept::Present, false);
  std::uint32_t present = 0;
  for (std::size_t v = 1; v <= ctx.VertexCount; ++v) {
    if (W[v] == 1.0) ++present;
  }
  return reached.vertices == present;
}

std::uint32_t PositivePieceSize(ReliabilityContext& ctx, const massiv2& W) {
  return Search(ctx, W, Accept::Positive, false).vertices;
}

}  // namespace termplace
