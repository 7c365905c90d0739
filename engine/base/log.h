#pragma once
// The debug log: one line of text through SDL's log (stdout on desktop, logcat on Android).
// Tests can capture the lines with LogCapture.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

/// Writes one line. Never allocates for lines under 512 bytes.
void logLine(std::string_view text, LogLevel level = LogLevel::Info);
/// printf-style convenience for engine messages (not used on the frame path).
void logf(LogLevel level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

/// While alive, every logged line is also appended to `lines` (innermost capture wins).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  const std::vector<std::string>& lines() const { return lines_; }
  bool contains(std::string_view fragment) const;
  void clear() { lines_.clear(); }

 private:
  friend void logLine(std::string_view, LogLevel);
  std::vector<std::string> lines_;
  LogCapture* outer_;
};

}  // namespace engine
