// While a progress bar is drawn on a terminal, lines the process writes to standard output (the
// effect's log) would land inside the bar's line: this sends standard output through a pipe and
// hands each whole line to a printer that clears the bar, prints the line and draws the bar again.
#pragma once
#include <functional>
#include <string_view>
#include <thread>

namespace qvx::host {

class StdoutLineRelay {
 public:
  // `print` gets each line (with its line break) and the descriptor of the real standard output.
  using Printer = std::function<void(std::string_view line, int realStdout)>;
  explicit StdoutLineRelay(Printer print);
  ~StdoutLineRelay();  // standard output is itself again, and every line printed
  StdoutLineRelay(const StdoutLineRelay&) = delete;
  StdoutLineRelay& operator=(const StdoutLineRelay&) = delete;

 private:
  void Pump(int readEnd);

  Printer print_;
  int realStdout_ = -1;
  std::thread pump_;
};

}  // namespace qvx::host
