// Times a program from its start to the first frame with content drawn in its window, as seen
// from outside it: the X server's pixels, read back while the program runs.
//
//   first_frame_watch [--timeout-ms N] -- PROGRAM ARGS...
//
// Prints "ms=<time>" and exits 0 once a window of the program that is mapped shows two or more
// colours (a window that is mapped but not drawn, or only cleared, is one colour). The program is
// then ended (SIGTERM, SIGKILL after a second). Exits 1, saying why, when the program exits first
// or nothing is drawn within the timeout (default 10 s): no wait is without an end.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Windows vanish while we look at them (a program's probe windows, its exit): not our error.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

/// The _NET_WM_PID of `w`, or 0 when it has none.
long windowPid(Display* d, Window w) {
  static const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long n = 0, left = 0;
  unsigned char* data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &left, &data) == Success &&
      data && n == 1 && format == 32) {
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  return pid;
}

/// True when the part of `w` on the screen shows more than one colour. Reads a few rows across
/// it from the root window (a window partly off the screen cannot be read itself): cheap enough
/// to poll every millisecond without slowing the X server the program talks to.
bool showsContent(Display* d, Window root, Window w) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child)) return false;
  const int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + a.width, sw), y1 = std::min(y + a.height, sh);
  if (x1 - x0 < 1 || y1 - y0 < 1) return false;
  constexpr int kRows = 12;
  bool first = true;
  unsigned long seen = 0;
  for (int i = 0; i < kRows; ++i) {
    const int row = y0 + (y1 - y0) * (2 * i + 1) / (2 * kRows);
    XImage* img = XGetImage(d, root, x0, row, static_cast<unsigned>(x1 - x0), 1, AllPlanes, ZPixmap);
    if (!img) return false;
    for (int c = 0; c < x1 - x0; ++c) {
      const unsigned long p = XGetPixel(img, c, 0) & 0xffffff;
      if (first) {
        seen = p;
        first = false;
      } else if (p != seen) {
        XDestroyImage(img);
        return true;
      }
    }
    XDestroyImage(img);
  }
  return false;
}

/// Ends `pid`: SIGTERM, then SIGKILL if it is still there after a second.
void endProgram(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  double timeoutMs = 10000;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--timeout-ms") == 0 && i + 1 < argc) {
      timeoutMs = std::atof(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: first_frame_watch [--timeout-ms N] -- PROGRAM ARGS...\n");
      return 2;
    }
  }
  if (i + 1 >= argc) {
    std::fprintf(stderr, "usage: first_frame_watch [--timeout-ms N] -- PROGRAM ARGS...\n");
    return 2;
  }
  char** command = argv + i + 1;

  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "first_frame_watch: no X display\n");
    return 1;
  }
  XSetErrorHandler(ignoreXError);
  const Window root = DefaultRootWindow(d);
  // Told of every top-level window as it is mapped, from before the program starts.
  XSelectInput(d, root, SubstructureNotifyMask);
  XSync(d, False);

  const double start = nowMs();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("first_frame_watch: fork");
    return 1;
  }
  if (pid == 0) {
    // The program's output is not the watcher's; a failed exec is still said on the watcher's stderr.
    close(ConnectionNumber(d));
    const int err = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (const int null = open("/dev/null", O_WRONLY); null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execvp(command[0], command);
    dprintf(err, "first_frame_watch: cannot run %s: %s\n", command[0], std::strerror(errno));
    _exit(127);
  }

  std::vector<Window> mapped;
  const double deadline = start + timeoutMs;
  for (;;) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == MapNotify && e.xmap.event == root) mapped.push_back(e.xmap.window);
      if (e.type == DestroyNotify) std::erase(mapped, e.xdestroywindow.window);
    }
    for (Window w : mapped) {
      // Only the program's own windows (SDL names its process on each); any window without a
      // name still counts, as the X server holds nothing else of ours.
      const long owner = windowPid(d, w);
      if ((owner == 0 || owner == pid) && showsContent(d, root, w)) {
        const double ms = nowMs() - start;
        endProgram(pid);
        std::printf("ms=%.1f\n", ms);
        return 0;
      }
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      std::fprintf(stderr, "first_frame_watch: %s exited (status %d) before drawing a frame\n", command[0], status);
      return 1;
    }
    if (nowMs() > deadline) {
      std::fprintf(stderr, "first_frame_watch: %s drew nothing within %.0f ms\n", command[0], timeoutMs);
      endProgram(pid);
      return 1;
    }
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, 1);
  }
}
