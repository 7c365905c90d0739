#include "tests/support/child_process.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>

extern char** environ;

namespace testing_support {

std::string runInChild(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return std::string("pipe failed: ") + std::strerror(errno);
  const pid_t pid = ::fork();
  if (pid < 0) return std::string("fork failed: ") + std::strerror(errno);
  if (pid == 0) {
    ::close(fds[0]);
    std::string result;
    try {
      result = body();
    } catch (const std::exception& e) {
      result = std::string("exception: ") + e.what();
    }
    const ssize_t ignored = ::write(fds[1], result.data(), result.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string result;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "the child died with signal " + std::to_string(WTERMSIG(status));
  return result;
}

namespace {

// What the child tells the parent through the report pipe before it becomes the program. The
// child only calls what is safe between fork and exec (the test may have other threads, SDL's
// among them), so it sends numbers and the parent writes the words.
struct ChildNote {
  enum Step : int { Hide, Exec } step;
  int index;  // the folder of ProgramSetup::hidden for Hide
  int error;  // errno
};

/// The test's environment with `setup`'s changes, as "NAME=value" strings.
std::vector<std::string> environmentFor(const ProgramSetup& setup) {
  const auto changed = [&](std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('='));
    for (const auto& u : setup.unset)
      if (name == u) return true;
    for (const auto& [k, v] : setup.env)
      if (name == k) return true;
    return false;
  };
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e)
    if (!changed(*e)) out.emplace_back(*e);
  // A name set twice takes its later value (a case's own over the common ones).
  for (std::size_t i = 0; i < setup.env.size(); ++i) {
    bool later = false;
    for (std::size_t j = i + 1; j < setup.env.size(); ++j) later = later || setup.env[j].first == setup.env[i].first;
    if (!later) out.push_back(setup.env[i].first + "=" + setup.env[i].second);
  }
  return out;
}

/// The child's side of runProgram: between fork and exec.
[[noreturn]] void becomeProgram(const ProgramSetup& setup, char* const* argv, char* const* envp, int output,
                                int report) {
  if (::chdir(setup.folder.c_str()) != 0 || ::dup2(output, STDOUT_FILENO) < 0 || ::dup2(output, STDERR_FILENO) < 0) {
    const ChildNote note{ChildNote::Exec, 0, errno};
    (void)!::write(report, &note, sizeof note);
    ::_exit(127);
  }
  if (!setup.hidden.empty()) {
    // A mount namespace of the program's own, its mounts private, so the cover is seen by the
    // program alone and goes away with it.
    const bool own = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    const int ownError = errno;
    for (std::size_t i = 0; i < setup.hidden.size(); ++i)
      if (!own || ::mount("tmpfs", setup.hidden[i].c_str(), "tmpfs", MS_RDONLY, "size=4k") != 0) {
        const ChildNote note{ChildNote::Hide, static_cast<int>(i), own ? errno : ownError};
        (void)!::write(report, &note, sizeof note);
      }
  }
  ::execve(argv[0], argv, envp);
  const ChildNote note{ChildNote::Exec, 0, errno};
  (void)!::write(report, &note, sizeof note);
  ::_exit(127);
}

}  // namespace

ProgramRun runProgram(const std::vector<std::string>& args, const ProgramSetup& setup) {
  ProgramRun r;
  // In a cross build the emulator starts the program (BONEYARD_PROGRAM_PREFIX is empty otherwise).
  std::vector<std::string> argStrings{BONEYARD_PROGRAM_PREFIX BONEYARD_BINARY};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<std::string> envStrings = environmentFor(setup);
  std::vector<char*> argv, envp;
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  const std::string outputFile = setup.folder + "/output.txt";
  const int output = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (output < 0) {
    r.problem = outputFile + ": cannot be created: " + std::strerror(errno);
    return r;
  }
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    r.problem = std::string("pipe failed: ") + std::strerror(errno);
    ::close(output);
    return r;
  }
  const pid_t pid = ::fork();
  if (pid == 0) becomeProgram(setup, argv.data(), envp.data(), output, report[1]);
  ::close(output);
  ::close(report[1]);
  if (pid < 0) {
    r.problem = std::string("fork failed: ") + std::strerror(errno);
    ::close(report[0]);
    return r;
  }
  // The pipe closes at the exec (close-on-exec) or when the child gives up.
  ChildNote note;
  while (::read(report[0], &note, sizeof note) == static_cast<ssize_t>(sizeof note)) {
    if (note.step == ChildNote::Hide)
      r.unhidden += setup.hidden[static_cast<std::size_t>(note.index)] + ": " + std::strerror(note.error) + "; ";
    else
      r.problem = std::string(BONEYARD_BINARY) + " could not be started: " + std::strerror(note.error);
  }
  ::close(report[0]);

  int status = 0;
  const auto started = std::chrono::steady_clock::now();
  const auto deadline = started + setup.timeout;
  bool terminated = false;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (setup.terminateAfter.count() > 0 && !terminated &&
        std::chrono::steady_clock::now() > started + setup.terminateAfter) {
      ::kill(pid, SIGTERM);
      terminated = true;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  r.exited = WIFEXITED(status);
  r.status = r.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  std::ifstream in(outputFile);
  r.output.assign(std::istreambuf_iterator<char>(in), {});
  return r;
}

}  // namespace testing_support
