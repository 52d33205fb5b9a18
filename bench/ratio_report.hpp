#pragma once

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

// The console report, keeping each benchmark's time per iteration so that
// the figures can close with ratios against a reference in the same binary.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // One line "name / reference = ratio" per pair that ran.
  void print_ratios(const std::vector<std::pair<const char*, const char*>>& pairs) const {
    for (const auto& [name, reference] : pairs) {
      const auto a = seconds.find(name);
      const auto b = seconds.find(reference);
      if (a == seconds.end() || b == seconds.end() || b->second == 0) continue;
      std::printf("%-24s / %-18s = %.4f\n", name, reference, a->second / b->second);
    }
  }
};

// The main of a window benchmark: the offscreen platform, the
// QApplication, every benchmark asked for, then the ratios of `pairs`.
inline int run_offscreen_benchmarks(int argc, char** argv,
                                    const std::vector<std::pair<const char*, const char*>>& pairs) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios(pairs);
  benchmark::Shutdown();
  return 0;
}
