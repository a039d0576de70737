// Evaluates the path 1 - 2 - ... - n with terminals 1 and n, p = 0.9999, Numb = 10, and prints
// the value next to p^(n-2). Usage: long_path_eval [n]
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
  const termplace::kGraph g =
      termplace::testing::MakeGraph(count, termplace::testing::PathEdges(count), {1, count}, 0.9999);
  termplace::massiv2 S = termplace::testing::StatesOf(g);
  const double value = termplace::WSNReliability(g, S, 10);
  std::printf("n=%ld value=%.17g expected=%.17g\n", n, value,
              std::pow(0.9999, static_cast<double>(n - 2)));
  return 0;
}
