// Evaluates a long path with terminals at both ends, p = 0.9999, Numb = 10, and prints the value
// next to p^(L-2). The path has L = min(n, 32768) vertices (16-bit offsets allow no more than
// 65535 neighbour entries); the other n - L vertices stand alone.
// Usage: long_path_eval [n]   (n in 12..65534, default 20000)
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "reliability/wsn_reliability.h"
#include "test_graphs.h"

int main(int argc, char** argv) {
  const long n = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 20000;
  if (n < 12 || n > 65534) {
    std::fprintf(stderr, "n must lie in 12..65534\n");
    return 2;
  }
  const auto count = static_cast<std::uint16_t>(n);
  const auto length = static_cast<std::uint16_t>(n < 32768 ? n : 32768);
  const termplace::kGraph g = termplace::testing::MakeGraph(
      count, termplace::testing::PathEdges(length), {1, length}, 0.9999);
  termplace::massiv2 S = termplace::testing::StatesOf(g);
  const double value = termplace::WSNReliability(g, S, 10);
  std::printf("n=%ld path=%u value=%.17g expected=%.17g\n", n, length, value,
              std::pow(0.9999, static_cast<double>(length - 2)));
  return 0;
}
