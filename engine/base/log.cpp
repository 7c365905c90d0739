#include "engine/base/log.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdio>

namespace engine {
namespace {
LogCapture* g_capture = nullptr;
}

void logLine(std::string_view text, LogLevel level) {
  char buf[512];
  const int n = static_cast<int>(text.size() < sizeof buf - 1 ? text.size() : sizeof buf - 1);
  std::snprintf(buf, sizeof buf, "%.*s", n, text.data());
  switch (level) {
    case LogLevel::Info:
      SDL_Log("%s", buf);
      break;
    case LogLevel::Warning:
      SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "%s", buf);
      break;
    case LogLevel::Error:
      SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "%s", buf);
      break;
  }
  if (g_capture) g_capture->lines_.emplace_back(text);
}

void logf(LogLevel level, const char* fmt, ...) {
  char buf[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  logLine(buf, level);
}

LogCapture::LogCapture() : outer_(g_capture) { g_capture = this; }
// Captures must end in reverse order of their creation, as each puts back the one it found.
LogCapture::~LogCapture() { g_capture = outer_; }

bool LogCapture::contains(std::string_view fragment) const {
  for (const auto& l : lines_)
    if (l.find(fragment) != std::string::npos) return true;
  return false;
}

}  // namespace engine
