// The settings store on real files: persistence, corrupt files, failing writes; and the two
// file calls under it (engine/base/files.h), which the sprite cache shares.
#include "engine/settings/settings.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/files.h"
#include "engine/base/log.h"
#include "tests/support/child_process.h"

namespace fs = std::filesystem;
using engine::LogCapture;
using engine::SettingsStore;

namespace {

/// A fresh folder per test, removed with everything in it afterwards.
class TempFolder {
 public:
  // The test's name, the process id and a counter make the name unique: two folders in one test
  // differ by the counter, and test processes running side by side differ by the id.
  // current_test_info() is null outside a running test, so build this only inside a test body, not
  // in a static object.
  TempFolder() {
    static int counter = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("boneyard-settings-") + info->name() + "-" + std::to_string(::getpid()) + "-" +
                       std::to_string(counter++);
    // Parameterized tests carry a slash in their name: GivesTheRightOutcome/Garbage would name a
    // folder inside a folder, so it becomes GivesTheRightOutcome_Garbage.
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = fs::temp_directory_path() / name;
    // Process ids are reused, so a run that was killed before its destructor may have left a
    // folder of the same name.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  // Uses the error_code overloads throughout, because an exception leaving a destructor ends the
  // whole test program.
  ~TempFolder() {
    std::error_code ec;
    // Some tests set the folder to 0555, and without write permission its entries could not be
    // removed. Adding the owner's bits turns 0555 into 0755.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  // Only builds the path and creates nothing. The name may go through subfolders that do not
  // exist, as in missing/settings.json.
  std::string file(const std::string& name = "settings.json") const { return (path_ / name).string(); }
  /// Names in the folder other than `except` and its write lock, sorted.
  std::vector<std::string> othersThan(const std::string& except) const {
    // Directory iteration has no defined order, so the names are sorted to make indexes such as
    // others[0] repeatable. Whole names are compared: settings.json and settings.json.lock are
    // left out, while settings.json.corrupt-... and temporaries are listed.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path_))
      if (e.path().filename() != except && e.path().filename() != except + ".lock")
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path path_;
};

// A file that cannot be opened gives an empty string, the same as an empty file. Where the
// difference matters, the caller has to check fs::exists as well.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Truncates and writes in place, without a temporary file, so that tests can plant broken content
// byte for byte. The stream closes on return, so a store opened next sees all of the text. Errors
// are not reported.
void spit(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace

// The first store lives in an inner scope and is gone before the second opens, so the second can
// get the values only from the file.
TEST(SettingsStore, ValuesSurviveANewStoreOnTheSameFile) {
  TempFolder dir;
  const std::string path = dir.file();
  {
    SettingsStore store(path);
    EXPECT_FALSE(fs::exists(path)) << "opening must not create the file";
    EXPECT_EQ(store.getInt("levelIsUnlocked", 0), 0);
    // A second read with another fallback shows that a fallback is handed back but not remembered
    // as the key's value.
    EXPECT_EQ(store.getInt("levelIsUnlocked", 1), 1);
    EXPECT_TRUE(store.setInt("levelIsUnlocked", 4));
    EXPECT_TRUE(store.setInt("min", std::numeric_limits<std::int32_t>::min()));
    EXPECT_TRUE(store.setInt("max", std::numeric_limits<std::int32_t>::max()));
    EXPECT_TRUE(store.setInt("levelIsUnlocked", 5));
  }
  // Created before the store, so that anything logged while the file is being opened and parsed is
  // captured.
  LogCapture log;
  SettingsStore again(path);
  // The streamed part runs only when the check has failed, that is when there is at least one
  // line, so front() is not reached on an empty list.
  EXPECT_TRUE(log.lines().empty()) << log.lines().front();
  EXPECT_TRUE(again.hasKey("levelIsUnlocked"));
  EXPECT_EQ(again.getInt("levelIsUnlocked", 0), 5);
  EXPECT_EQ(again.getInt("min", 0), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(again.getInt("max", 0), std::numeric_limits<std::int32_t>::max());
  EXPECT_FALSE(again.hasKey("absent"));
  EXPECT_EQ(again.getInt("absent", -3), -3);
  // The file is the plain JSON object other tools can read, and nothing else is left beside it.
  const auto doc = nlohmann::json::parse(slurp(path));
  // Compares the whole document, so an extra key fails as well as a wrong value. The LL is there
  // because 2147483648 does not fit an int before the minus sign is applied.
  EXPECT_EQ(doc, nlohmann::json({{"levelIsUnlocked", 5}, {"min", -2147483648LL}, {"max", 2147483647}}));
  EXPECT_TRUE(dir.othersThan("settings.json").empty());
}

TEST(SettingsStore, DeleteAllRemovesEveryKeyAndPersists) {
  TempFolder dir;
  SettingsStore store(dir.file());
  store.setInt("levelIsUnlocked", 7);
  store.setInt("volume", 3);
  EXPECT_TRUE(store.deleteAll());
  EXPECT_FALSE(store.hasKey("levelIsUnlocked"));
  SettingsStore again(dir.file());
  EXPECT_FALSE(again.hasKey("levelIsUnlocked"));
  EXPECT_FALSE(again.hasKey("volume"));
  EXPECT_EQ(again.getInt("levelIsUnlocked", 1), 1);
  // The file stays, holding an empty object: resetting does not delete it.
  EXPECT_EQ(nlohmann::json::parse(slurp(dir.file())), nlohmann::json::object());
}

TEST(SettingsStore, CurrentIsTheGlobalStoreOrAnInMemoryOne) {
  TempFolder dir;
  SettingsStore* const previous = SettingsStore::global();
  SettingsStore::setGlobal(nullptr);
  SettingsStore::current().setInt("levelIsUnlocked", 3);  // no store set: memory only, nothing on disk
  EXPECT_EQ(SettingsStore::current().getInt("levelIsUnlocked", 0), 3);
  SettingsStore::current().deleteAll();
  EXPECT_EQ(SettingsStore::current().getInt("levelIsUnlocked", 0), 0);

  SettingsStore store(dir.file());
  SettingsStore::setGlobal(&store);
  SettingsStore::current().setInt("levelIsUnlocked", 6);
  SettingsStore::setGlobal(previous);
  EXPECT_EQ(SettingsStore(dir.file()).getInt("levelIsUnlocked", 0), 6);
  EXPECT_EQ(SettingsStore::current().getInt("levelIsUnlocked", 0), 0) << "the in-memory store must not see the file";
  EXPECT_EQ(SettingsStore::device().getInt("levelIsUnlocked", 0), 0) << "the device's preferences are a store apart";
}

// ---- Corrupt files --------------------------------------------------------------------------

struct CorruptCase {
  const char* name;
  std::string content;
  bool setAside;                     // whole file unusable: renamed aside, store empty
  std::map<std::string, int> kept;   // otherwise: the keys that load
  std::vector<std::string> skipped;  // and the keys reported as skipped
};

class CorruptFile : public ::testing::TestWithParam<CorruptCase> {};

// Each case ends in one of two ways. Either the whole file is unusable, moves aside with its bytes
// intact and leaves an empty store, or the file stays where it is, the good keys load and each bad
// key is reported.
TEST_P(CorruptFile, GivesTheRightOutcome) {
  const CorruptCase& c = GetParam();
  TempFolder dir;
  const std::string path = dir.file();
  spit(path, c.content);
  LogCapture log;
  SettingsStore store(path);
  if (c.setAside) {
    EXPECT_FALSE(fs::exists(path));
    const auto others = dir.othersThan("settings.json");
    // An ASSERT, because the lines below read others[0], which does not exist when nothing was set
    // aside.
    ASSERT_EQ(others.size(), 1u);
    // rfind with position 0 can match only at the start, which makes it a test for a prefix. What
    // follows the prefix is left open.
    EXPECT_EQ(others[0].rfind("settings.json.corrupt-", 0), 0u) << others[0];
    EXPECT_EQ(slurp(dir.file(others[0])), c.content) << "the aside file keeps the bytes";
    EXPECT_TRUE(log.contains(path)) << "the report names the file";
    EXPECT_TRUE(log.contains(others[0])) << "and where it went";
    EXPECT_FALSE(store.hasKey("levelIsUnlocked"));
    // The store goes on: a write makes a good file again.
    EXPECT_TRUE(store.setInt("levelIsUnlocked", 2));
    EXPECT_EQ(SettingsStore(path).getInt("levelIsUnlocked", 0), 2);
  } else {
    EXPECT_TRUE(dir.othersThan("settings.json").empty()) << "a file with bad values is not set aside";
    // No case expects -999, so a key that failed to load cannot pass by way of its fallback.
    for (const auto& [key, value] : c.kept) EXPECT_EQ(store.getInt(key, -999), value) << key;
    for (const auto& key : c.skipped) {
      EXPECT_FALSE(store.hasKey(key)) << key;
      bool named = false;
      // Key and path must be on the same line. The key is searched with its quotes, so a short one
      // such as big is not found inside a longer word or in the path.
      for (const auto& line : log.lines())
        named |= line.find("\"" + key + "\"") != std::string::npos && line.find(path) != std::string::npos;
      EXPECT_TRUE(named) << "no log line names key " << key << " and the file";
    }
    // Exactly one line for each skipped key: WrongTypes must log five and Floats two. A report
    // about a key that loaded would make the count too high.
    EXPECT_EQ(log.lines().size(), c.skipped.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CorruptFile,
    ::testing::Values(
        CorruptCase{"Garbage",
                    "\x7f"
                    "ELF\x01\x02 not settings at all",
                    true,
                    {},
                    {}},
        CorruptCase{"Truncated", "{\"levelIsUnlocked\": 4, \"vol", true, {}, {}},
        CorruptCase{"TruncatedAfterValue", "{\"levelIsUnlocked\": 4", true, {}, {}},
        CorruptCase{"Empty", "", true, {}, {}},
        // Past the 1 MiB a settings file may have; its bytes would be a valid object.
        CorruptCase{"LargerThan1MiB", "{\"levelIsUnlocked\": 4}" + std::string(1u << 20, ' '), true, {}, {}},
        CorruptCase{"Array", "[1, 2, 3]", true, {}, {}}, CorruptCase{"BareNumber", "4", true, {}, {}},
        CorruptCase{"InvalidUtf8Key", "{\"a\xff\": 1}", true, {}, {}},
        CorruptCase{"WrongTypes",
                    R"({"levelIsUnlocked": "4", "flag": true, "none": null, "list": [1], "obj": {"a": 1}, "ok": 3})",
                    false,
                    {{"ok", 3}},
                    {"levelIsUnlocked", "flag", "none", "list", "obj"}},
        CorruptCase{"OutOfRange",
                    R"({"big": 2147483648, "small": -2147483649, "huge": 99999999999999999999,
                        "max": 2147483647, "min": -2147483648})",
                    false,
                    {{"max", 2147483647}, {"min", std::numeric_limits<int>::min()}},
                    {"big", "small", "huge"}},
        // Deep enough to overflow the stack of anything that recurses per level (the file is ~200 kB).
        CorruptCase{"DeeplyNestedValue",
                    "{\"deep\": " + std::string(100000, '[') + std::string(100000, ']') + ", \"ok\": 1}",
                    false,
                    {{"ok", 1}},
                    {"deep"}},
        CorruptCase{"DeeplyNestedUnclosed", "{\"deep\": " + std::string(100000, '['), true, {}, {}},
        CorruptCase{"Floats",
                    R"({"half": 1.5, "whole": 3.0, "exp": 1e2, "bigexp": 1e10, "levelIsUnlocked": 4})",
                    false,
                    {{"whole", 3}, {"exp", 100}, {"levelIsUnlocked", 4}},
                    {"half", "bigexp"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsStore, ASecondCorruptFileNeverReplacesAnEarlierAsideFile) {
  TempFolder dir;
  // Opening the store is enough to move the bad file aside, which frees the path for the second
  // one.
  spit(dir.file(), "first broken");
  { SettingsStore store(dir.file()); }
  spit(dir.file(), "second broken");  // within the same second: the same time stamp
  { SettingsStore store(dir.file()); }
  const auto others = dir.othersThan("settings.json");
  ASSERT_EQ(others.size(), 2u);
  // The names do not have to tell which file came first, so the contents are sorted and compared
  // as a set.
  std::vector<std::string> contents{slurp(dir.file(others[0])), slurp(dir.file(others[1]))};
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"first broken", "second broken"}));
}

TEST(SettingsStore, OpeningRemovesTemporariesOfDeadWritersOnly) {
  TempFolder dir;
  // Gets a process id that surely belongs to nobody running: the child exits at once and waitpid
  // reaps it. Until it is reaped, a finished child still counts as an existing process.
  const pid_t dead = ::fork();
  // _exit leaves without flushing output buffers copied from the parent, which would print text
  // twice.
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  // The three names differ in one respect each: this one has the store's file name and a dead
  // process, the next this running test's own id, and the third another file's name with the dead
  // id.
  const std::string stale = dir.file("settings.json.tmp-" + std::to_string(dead) + "-0");
  const std::string live = dir.file("settings.json.tmp-" + std::to_string(::getpid()) + "-999");
  const std::string foreign = dir.file("other.json.tmp-" + std::to_string(dead) + "-0");
  // Holds 9 while the real file holds 8, so the value read below also shows that the leftover was
  // not taken for the settings.
  spit(stale, "{\"levelIsUnlocked\": 9");
  spit(live, "{");
  spit(foreign, "{");
  spit(dir.file(), R"({"levelIsUnlocked": 8})");
  SettingsStore store(dir.file());
  EXPECT_EQ(store.getInt("levelIsUnlocked", 0), 8);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live)) << "a running writer's temporary file must stay";
  EXPECT_TRUE(fs::exists(foreign)) << "only this store's temporaries are touched";
}

// ---- Failing writes -------------------------------------------------------------------------

TEST(SettingsStore, AWriteIntoAMissingFolderFailsCleanly) {
  TempFolder dir;
  // Two ways for the parent folder to be unusable: it does not exist, which gives ENOENT, or it is
  // a regular file, which gives ENOTDIR. The check on the log accepts either text.
  for (const std::string& path : {dir.file("missing/settings.json"), dir.file("plain/settings.json")}) {
    SCOPED_TRACE(path);
    if (path.find("plain") != std::string::npos) spit(dir.file("plain"), "a regular file, not a folder");
    LogCapture log;
    SettingsStore store(path);
    EXPECT_FALSE(store.setInt("levelIsUnlocked", 3));
    EXPECT_EQ(store.getInt("levelIsUnlocked", 0), 3) << "play goes on with the value in memory";
    EXPECT_TRUE(log.contains(path));
    EXPECT_TRUE(log.contains(std::strerror(ENOENT)) || log.contains(std::strerror(ENOTDIR)));
  }
  EXPECT_FALSE(fs::exists(dir.file("missing"))) << "a write must not create folders";
}

namespace {

/// In the child: writes 3 over a file holding 2 where writes fail, and checks what must hold.
std::string failingWriteKeepsOldFile(const std::string& path, const char* expectedError) {
  const std::string before = slurp(path);
  LogCapture log;
  SettingsStore store(path);
  // Confirms the starting point. If the file could not even be read, the later checks would prove
  // nothing about writing.
  if (store.getInt("levelIsUnlocked", 0) != 2) return "the old value did not load";
  // A long key makes the new file larger than the old one, so a full disk cannot absorb it.
  if (store.setInt("levelIsUnlocked" + std::string(8192, 'x'), 3)) return "setInt reported success";
  if (store.getInt("levelIsUnlocked" + std::string(8192, 'x'), 0) != 3) return "the value was lost in memory";
  if (slurp(path) != before) return "the previous file changed";
  if (!log.contains(path)) return "the log does not name the file";
  if (!log.contains(expectedError)) return std::string("the log does not give the error ") + expectedError;
  // A failed write must clean up after itself, since a temporary left behind would take up room on
  // a disk that may already be full.
  const auto parent = fs::path(path).parent_path();
  for (const auto& e : fs::directory_iterator(parent))
    if (e.path().filename().string().find(".tmp-") != std::string::npos) return "temporary left: " + e.path().string();
  return "";
}

}  // namespace

TEST(SettingsStore, AWriteIntoAReadOnlyFolderKeepsTheOldFile) {
  TempFolder dir;
  const std::string path = dir.file();
  SettingsStore(path).setInt("levelIsUnlocked", 2);
  // 0555 still allows listing and reading, so the old value loads, but no file can be created or
  // renamed in the folder. The value 2 has to be stored before this.
  fs::permissions(dir.path(), fs::perms(0555));
  // Giving up root cannot be undone, so it happens in a child and the test process keeps its
  // rights. The group goes first, because after setuid the process may no longer change it.
  EXPECT_CHILD_OK(testing_support::runInChild([&]() -> std::string {
    // Root writes through any permission bits; as another user the folder is read-only.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
      return std::string("SKIP: running as root and cannot drop to another user: ") + std::strerror(errno);
    return failingWriteKeepsOldFile(path, std::strerror(EACCES));
  }));
}

TEST(SettingsStore, AWriteBeyondTheFileSizeLimitKeepsTheOldFile) {
  TempFolder dir;
  const std::string path = dir.file();
  SettingsStore(path).setInt("levelIsUnlocked", 2);
  EXPECT_CHILD_OK(testing_support::runInChild([&]() -> std::string {
    std::signal(SIGXFSZ, SIG_IGN);  // get EFBIG from write() instead of the signal
    // The new key alone has 15 + 8192 = 8207 characters, about twice this limit. The hard limit is
    // lowered too, which cannot be taken back without privileges, but it ends with the child.
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("SKIP: setrlimit: ") + std::strerror(errno);
    return failingWriteKeepsOldFile(path, std::strerror(EFBIG));
  }));
}

TEST(SettingsStore, AWriteOnAFullDiskKeepsTheOldFile) {
  TempFolder dir;
  const std::string path = dir.file();
  EXPECT_CHILD_OK(testing_support::runInChild([&]() -> std::string {
    // A tiny tmpfs in a mount namespace of the child's own, so nothing outside sees it.
    if (::unshare(CLONE_NEWNS) != 0) return std::string("SKIP: no mount namespace: ") + std::strerror(errno);
    // A new namespace may still share mount events with the one it was copied from. Making
    // everything private first keeps the tmpfs from appearing outside.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=64k") != 0)
      return std::string("SKIP: cannot mount a tmpfs: ") + std::strerror(errno);
    // The first value is stored only now, because the mount hides whatever the folder held before.
    if (!SettingsStore(path).setInt("levelIsUnlocked", 2)) return "the first write failed";
    // Fill the rest of the disk.
    std::ofstream filler(dir.file("filler"), std::ios::binary);
    // write() returns the stream, which turns false at the first write the disk refuses; that ends
    // the empty loop below with the tmpfs full.
    const std::string block(4096, 'f');
    while (filler.write(block.data(), block.size())) {
    }
    return failingWriteKeepsOldFile(path, std::strerror(ENOSPC));
  }));
}

TEST(SettingsStore, AChangeThatFailedToWriteGoesWithTheNextWrite) {
  TempFolder dir;
  const std::string path = dir.file();
  SettingsStore(path).setInt("levelIsUnlocked", 2);
  EXPECT_CHILD_OK(testing_support::runInChild([&]() -> std::string {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    if (::getrlimit(RLIMIT_FSIZE, &old) != 0) return std::string("SKIP: getrlimit: ") + std::strerror(errno);
    const rlimit small{4096, old.rlim_max};
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return std::string("SKIP: setrlimit: ") + std::strerror(errno);
    SettingsStore store(path);
    const std::string big = "levelIsUnlocked" + std::string(8192, 'x');
    if (store.setInt(big, 3)) return "the write beyond the limit reported success";
    if (::setrlimit(RLIMIT_FSIZE, &old) != 0)
      return std::string("SKIP: cannot lift the limit: ") + std::strerror(errno);
    if (!store.setInt("sound", 0)) return "the next write failed";
    SettingsStore again(path);
    if (again.getInt(big, 0) != 3) return "the change whose write failed was lost";
    if (again.getInt("sound", 1) != 0 || again.getInt("levelIsUnlocked", 0) != 2) return "a value was lost";
    return "";
  }));
}

// Two games on one settings file: neither undoes what the other stored.
TEST(SettingsStore, TwoGamesOnOneFileNeverUndoEachOthersWrites) {
  TempFolder dir;
  const std::string path = dir.file();
  SettingsStore behind(path);  // opened first, and never reads the file again by itself
  SettingsStore ahead(path);
  EXPECT_TRUE(ahead.raiseInt("levelIsUnlocked", 11));
  // This store opened before the 11 was written, so by its own memory 3 would be a raise. It must
  // find the 11 in the file and keep it, and the call still reports success.
  EXPECT_TRUE(behind.raiseInt("levelIsUnlocked", 3));
  EXPECT_TRUE(behind.setInt("sound", 0));
  // The same in the other direction: this store has not seen the sound value, and its write must
  // not drop it.
  EXPECT_TRUE(ahead.setInt("volume", 7));
  EXPECT_EQ(behind.getInt("levelIsUnlocked", 0), 11) << "a write reads what the other game stored";
  SettingsStore later(path);
  EXPECT_EQ(later.getInt("levelIsUnlocked", 0), 11);
  EXPECT_EQ(later.getInt("sound", 1), 0);
  EXPECT_EQ(later.getInt("volume", 0), 7);
  // Resetting is the player's own choice, and it lowers.
  EXPECT_TRUE(behind.deleteAll());
  EXPECT_FALSE(SettingsStore(path).hasKey("levelIsUnlocked"));
}

// The merge-write above rests on the write lock being one writer's at a time: while one holds
// it, another (each lock is an open of its own, as another game's is) waits and gives up,
// saying why; once it is let go, the next writer has it.
TEST(SettingsStore, TheWriteLockIsHeldByOneWriterAtATime) {
  TempFolder dir;
  const std::string path = dir.file();
  {
    engine::FileLock first(path);
    ASSERT_TRUE(first.held());
    engine::FileLock second(path, 20);
    EXPECT_FALSE(second.held()) << "two writers held the lock at once";
    EXPECT_NE(second.problem().find("another process has held the lock"), std::string::npos) << second.problem();
  }
  engine::FileLock after(path, 20);
  EXPECT_TRUE(after.held()) << "the lock was let go with its holder";
}

// A write that cannot take the lock does not write without it: another game's write may be
// stuck mid-way (an fsync of seconds on a busy SD card) and land an older value over this one.
// The change holds in memory and goes to the file with the lock at the next chance, raised over
// what is there by then, never lowering it.
struct LockCase {
  const char* name;
  /// Stands in the way of the lock beside `path`; returns what takes it away again.
  std::function<std::function<void()>(const std::string& lockPath)> block;
  const char* message;  // in the log line of the refused write
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class LockNotTaken : public testing::TestWithParam<LockCase> {};

TEST_P(LockNotTaken, KeepsTheChangeAndWritesItWithTheLockLater) {
  const LockCase& c = GetParam();
  TempFolder dir;
  const std::string path = dir.file();
  SettingsStore store(path);
  ASSERT_TRUE(store.raiseInt("levelIsUnlocked", 3));
  const std::string lockPath = path + ".lock";
  fs::remove(lockPath);
  const std::function<void()> unblock = c.block(lockPath);
  // Meanwhile the other game stores 10.
  spit(path, R"({"levelIsUnlocked": 10})");
  {
    LogCapture log;
    EXPECT_FALSE(store.raiseInt("levelIsUnlocked", 11));
    EXPECT_TRUE(log.contains(c.message)) << (log.lines().empty() ? "" : log.lines().back());
    EXPECT_TRUE(log.contains(lockPath)) << "the log names the lock";
  }
  EXPECT_EQ(slurp(path), R"({"levelIsUnlocked": 10})") << "nothing written without the lock";
  EXPECT_EQ(store.getInt("levelIsUnlocked", 0), 11) << "play goes on with the change";
  EXPECT_TRUE(store.hasUnsaved());
  unblock();
  // The other game got further meanwhile: the kept raise does not lower it, and a set of
  // another key written now carries the kept change with it.
  spit(path, R"({"levelIsUnlocked": 10, "volume": 4})");
  EXPECT_TRUE(store.setInt("sound", 0));
  SettingsStore after(path);
  EXPECT_EQ(after.getInt("levelIsUnlocked", 0), 11);
  EXPECT_EQ(after.getInt("volume", 0), 4);
  EXPECT_EQ(after.getInt("sound", 1), 0);
  EXPECT_FALSE(store.hasUnsaved());
  // Where the next chance is the end of the run, flush() takes it; it never lowers either.
  fs::remove(lockPath);
  const std::function<void()> unblockAgain = c.block(lockPath);
  EXPECT_FALSE(store.raiseInt("levelIsUnlocked", 12));
  unblockAgain();
  spit(path, R"({"levelIsUnlocked": 20})");
  EXPECT_TRUE(store.flush());
  EXPECT_EQ(SettingsStore(path).getInt("levelIsUnlocked", 0), 20);
  EXPECT_FALSE(store.hasUnsaved());
}

INSTANTIATE_TEST_SUITE_P(Table, LockNotTaken,
                         testing::Values(LockCase{"HeldByAnotherGame",
                                                  [](const std::string& lockPath) -> std::function<void()> {
                                                    // flock() locks per open file: a second open in this process is
                                                    // another holder.
                                                    auto held = std::make_shared<engine::FileLock>(
                                                        lockPath.substr(0, lockPath.size() - 5));
                                                    EXPECT_TRUE(held->held());
                                                    return [held]() mutable { held.reset(); };
                                                  },
                                                  "has held the lock"},
                                         LockCase{"AFolder",
                                                  [](const std::string& lockPath) -> std::function<void()> {
                                                    fs::create_directory(lockPath);
                                                    return [lockPath] { fs::remove(lockPath); };
                                                  },
                                                  "is a folder, not a lock file"},
                                         LockCase{"ALink",
                                                  [](const std::string& lockPath) -> std::function<void()> {
                                                    fs::create_symlink(lockPath + "-elsewhere", lockPath);
                                                    return [lockPath] { fs::remove(lockPath); };
                                                  },
                                                  "is a symbolic link, not a lock file"},
                                         LockCase{"ANamedPipe",
                                                  [](const std::string& lockPath) -> std::function<void()> {
                                                    EXPECT_EQ(::mkfifo(lockPath.c_str(), 0644), 0);
                                                    return [lockPath] { fs::remove(lockPath); };
                                                  },
                                                  "is a named pipe, not a lock file"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only a regular file is ever set aside as corrupt: a folder, a device or a pipe named as the
// settings file is left as it is (not renamed, not linked aside and removed), and the settings
// are kept in memory. Also when it takes the file's place while the game runs.
TEST(SettingsStore, OnlyARegularFileIsEverSetAside) {
  TempFolder dir;
  struct Node {
    const char* name;
    std::function<bool(const std::string&)> make;
    std::function<bool(const fs::path&)> is;
  };
  std::vector<Node> nodes = {
      {"a folder", [](const std::string& p) { return fs::create_directory(p); },
       [](const fs::path& p) { return fs::is_directory(p); }},
      {"a named pipe", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; },
       [](const fs::path& p) { return fs::is_fifo(p); }},
  };
  // A device node of the test's own (the same as /dev/null), where making one is allowed.
  if (::geteuid() == 0)
    nodes.push_back({"a device",
                     [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
                     [](const fs::path& p) { return fs::is_character_file(p); }});
  for (const Node& n : nodes) {
    SCOPED_TRACE(n.name);
    const std::string opened = dir.file(std::string("opened-") + n.name);
    ASSERT_TRUE(n.make(opened));
    LogCapture log;
    SettingsStore store(opened);
    EXPECT_TRUE(log.contains(std::string("is ") + n.name + ", not a settings file"))
        << (log.lines().empty() ? "" : log.lines()[0]);
    EXPECT_TRUE(store.setInt("levelIsUnlocked", 4));
    EXPECT_EQ(store.getInt("levelIsUnlocked", 0), 4) << "kept in memory";
    EXPECT_TRUE(n.is(opened));

    // In the file's place after the store opened it: the write is refused, the node stays.
    const std::string replaced = dir.file(std::string("replaced-") + n.name);
    SettingsStore running(replaced);
    ASSERT_TRUE(running.setInt("levelIsUnlocked", 2));
    fs::remove(replaced);
    ASSERT_TRUE(n.make(replaced));
    EXPECT_FALSE(running.raiseInt("levelIsUnlocked", 5));
    EXPECT_EQ(running.getInt("levelIsUnlocked", 0), 5);
    EXPECT_TRUE(n.is(replaced));
  }
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find("corrupt"), std::string::npos) << e.path();
}

// A run that is not the player's play (a replay, the autopilot) reads the player's file into
// memory: it writes nothing there, and a corrupt file is reported and left where it is.
TEST(SettingsStore, AnInMemoryCopyReadsTheFileAndNeverWritesIt) {
  TempFolder dir;
  const std::string path = dir.file();
  spit(path, R"({"levelIsUnlocked": 6})");
  SettingsStore copy = SettingsStore::inMemoryCopyOf(path);
  EXPECT_EQ(copy.getInt("levelIsUnlocked", 0), 6);
  EXPECT_TRUE(copy.deleteAll());
  EXPECT_TRUE(copy.raiseInt("levelIsUnlocked", 11));
  EXPECT_TRUE(copy.path().empty());
  EXPECT_EQ(slurp(path), R"({"levelIsUnlocked": 6})");
  EXPECT_EQ(dir.othersThan("settings.json"), std::vector<std::string>{}) << "no lock, no temporary";

  spit(path, R"({"levelIsUnl)");
  LogCapture log;
  SettingsStore broken = SettingsStore::inMemoryCopyOf(path);
  EXPECT_FALSE(broken.hasKey("levelIsUnlocked"));
  EXPECT_TRUE(log.contains("leaves the file as it is"));
  EXPECT_EQ(slurp(path), R"({"levelIsUnl)");
  EXPECT_EQ(dir.othersThan("settings.json"), std::vector<std::string>{}) << "not set aside";
}

TEST(SettingsStore, TheDevicesPreferencesLiveBesideTheSettings) {
  EXPECT_EQ(SettingsStore::devicePathFor("/a/settings.json"), "/a/settings.device.json");
  EXPECT_EQ(SettingsStore::devicePathFor("s.json"), "s.device.json");
  EXPECT_EQ(SettingsStore::devicePathFor("prefs"), "prefs.device");
  EXPECT_EQ(SettingsStore::devicePathFor(".json"), ".json.device");
}

TEST(SettingsStore, ASettingsFileThatIsALinkIsFollowedAndTheLinkStays) {
  TempFolder dir;
  const std::string target = dir.file("real.json");
  const std::string link = dir.file();
  spit(target, R"({"levelIsUnlocked": 4})");
  fs::create_symlink(target, link);
  SettingsStore store(link);
  EXPECT_EQ(store.getInt("levelIsUnlocked", 0), 4);
  EXPECT_TRUE(store.setInt("levelIsUnlocked", 5));
  EXPECT_TRUE(fs::is_symlink(link));
  // Reading through the target's own path shows that the bytes went into the linked file and not
  // into a new file beside it.
  EXPECT_EQ(SettingsStore(target).getInt("levelIsUnlocked", 0), 5);

  // A link to nothing is left alone; the settings live in memory and the log says so.
  const std::string dangling = dir.file("dangling.json");
  fs::create_symlink(dir.file("gone/settings.json"), dangling);
  LogCapture log;
  SettingsStore lost(dangling);
  // Reports success although the value is held only in memory, unlike a store whose folder is
  // missing, where setInt returns false.
  EXPECT_TRUE(lost.setInt("levelIsUnlocked", 2));
  EXPECT_EQ(lost.getInt("levelIsUnlocked", 0), 2);
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_TRUE(log.contains(dangling)) << "the log names the link";
}

TEST(SettingsStore, DefaultPathIsTheGamesPreferenceFolder) {
  TempFolder dir;
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied before setenv, which may invalidate the pointer getenv returned. Afterwards the pointer
  // serves only to tell an unset variable from an empty one.
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);  // SDL's preference folder on Linux lives under it
  const std::string path = SettingsStore::defaultPath();
  if (old)
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(fs::path(path), dir.path() / "boneyard-studio" / "boneyard" / "settings.json");
  EXPECT_TRUE(fs::is_directory(fs::path(path).parent_path())) << "SDL makes the folder";
  SettingsStore store(path);
  EXPECT_TRUE(store.setInt("levelIsUnlocked", 2));
}

// ---- The file calls under the store ---------------------------------------------------------

struct ReadCase {
  const char* name;
  // A function and not a ready path, because the folder exists only once the test body runs.
  std::function<std::string(const TempFolder&)> make;  // makes the thing to read, returns its path
  engine::UserFileRead result;
  std::string text;      // what is read (Read)
  const char* fragment;  // in the problem (otherwise)
};

class UserFileReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(UserFileReading, ReadsRegularFilesUpToTheLimitAndRefusesTheRestAtOnce) {
  // The table depends on this number: 1024 bytes must be read, 1025 refused, and the message must
  // say 1 KiB.
  constexpr std::size_t kLimit = 1024;
  const ReadCase& c = GetParam();
  TempFolder dir;
  const std::string path = c.make(dir);
  // Starts with text in it, so that a call which leaves the string untouched is noticed, both on
  // failure and for the empty file.
  std::string text = "left over", problem;
  EXPECT_EQ(engine::readUserFile(path, text, problem, kLimit), c.result) << problem;
  if (c.result == engine::UserFileRead::Read) {
    EXPECT_EQ(text, c.text);
  } else {
    EXPECT_TRUE(text.empty());
    EXPECT_NE(problem.find(c.fragment), std::string::npos) << problem;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, UserFileReading,
                         ::testing::Values(ReadCase{"AtTheLimit",
                                                    [](const TempFolder& d) {
                                                      spit(d.file("f"), std::string(1024, 'a'));
                                                      return d.file("f");
                                                    },
                                                    engine::UserFileRead::Read, std::string(1024, 'a'), ""},
                                           ReadCase{"Empty",
                                                    [](const TempFolder& d) {
                                                      spit(d.file("f"), "");
                                                      return d.file("f");
                                                    },
                                                    engine::UserFileRead::Read, "", ""},
                                           ReadCase{"OneByteOver",
                                                    [](const TempFolder& d) {
                                                      spit(d.file("f"), std::string(1025, 'a'));
                                                      return d.file("f");
                                                    },
                                                    engine::UserFileRead::Failed, "", "larger than 1 KiB"},
                                           ReadCase{"Missing", [](const TempFolder& d) { return d.file("absent"); },
                                                    engine::UserFileRead::Missing, "", "no such file"},
                                           ReadCase{"UnderAFileNotAFolder",
                                                    [](const TempFolder& d) {
                                                      spit(d.file("plain"), "x");
                                                      return d.file("plain/f");
                                                    },
                                                    engine::UserFileRead::Missing, "", "no such file"},
                                           ReadCase{"AFolder", [](const TempFolder& d) { return d.path().string(); },
                                                    engine::UserFileRead::Failed, "", "a folder"},
                                           // No writer: an open that waited for one would never return.
                                           ReadCase{"ANamedPipe",
                                                    [](const TempFolder& d) {
                                                      ::mkfifo(d.file("pipe").c_str(), 0600);
                                                      return d.file("pipe");
                                                    },
                                                    engine::UserFileRead::Failed, "", "not a regular file"},
                                           ReadCase{"ADeviceWithoutEnd",
                                                    [](const TempFolder&) { return std::string("/dev/zero"); },
                                                    engine::UserFileRead::Failed, "", "not a regular file"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A target that is not a regular file is never renamed over: that would replace the device,
// the pipe or the link itself (a screenshot onto /dev/full reported success, as root it could
// have replaced the device node).
TEST(AtomicWrite, ATargetThatIsNotARegularFileIsRefusedAndKept) {
  TempFolder dir;
  const std::string pipe = dir.file("pipe"), link = dir.file("link"), real = dir.file("real");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  spit(real, "old bytes");
  fs::create_symlink(real, link);
  // As root a regressed write would replace the device node itself: a node of the test's own
  // then (the same device as /dev/full), never the system's.
  std::string device = "/dev/full";
  if (::geteuid() == 0) {
    device = dir.file("full");
    ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0) << std::strerror(errno);
  }
  for (const std::string& target : {device, pipe, link, dir.path().string()}) {
    std::string problem;
    EXPECT_FALSE(engine::writeFileAtomically(target, "new bytes", problem)) << target;
    EXPECT_NE(problem.find("is not a regular file"), std::string::npos) << problem;
  }
  EXPECT_TRUE(fs::is_character_file(device));
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(slurp(real), "old bytes");
  EXPECT_EQ(dir.othersThan("real").size(), ::geteuid() == 0 ? 3u : 2u)
      << "nothing but the pipe, the link (and the node) beside it";
}

struct WriteFailure {
  const char* name;
  /// In the child: makes writes to `target` fail once it holds "old bytes"; "SKIP: why" when it cannot.
  std::function<std::string(const TempFolder&, std::string& target)> arrange;
  // The errno value expected; the test looks for its strerror text in the reported problem.
  int error;
};

class FailingAtomicWrite : public ::testing::TestWithParam<WriteFailure> {};

TEST_P(FailingAtomicWrite, ReportsTheFailureAndKeepsTheOldFile) {
  const WriteFailure& c = GetParam();
  TempFolder dir;
  EXPECT_CHILD_OK(testing_support::runInChild([&]() -> std::string {
    // Passed to arrange by reference, since a case may point it somewhere else, as MissingFolder
    // does.
    std::string target = dir.file("cache.rgba");
    const std::string arranged = c.arrange(dir, target);
    if (!arranged.empty()) return arranged;
    // Taken after arrange has run. MissingFolder has no old file, and there the rule becomes that
    // none may appear.
    const bool existed = fs::exists(target);
    const std::string before = existed ? slurp(target) : "";
    std::string problem;
    // Larger than any of the limits the cases set.
    if (engine::writeFileAtomically(target, std::string(256 * 1024, 'n'), problem)) return "reported success";
    if (problem.find(std::strerror(c.error)) == std::string::npos) return "the problem does not say why: " + problem;
    if (problem.find(".tmp-") == std::string::npos) return "the problem does not name the temporary: " + problem;
    if (fs::exists(target) != existed || (existed && slurp(target) != before)) return "the old file changed";
    std::error_code ec;
    // With the error_code forms a folder that does not exist just ends the loop; the throwing
    // forms would raise an exception in MissingFolder.
    for (fs::directory_iterator it(fs::path(target).parent_path(), ec), end; !ec && it != end; it.increment(ec))
      if (it->path().filename().string().find(".tmp-") != std::string::npos)
        return "temporary left: " + it->path().string();
    return "";
  }));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailingAtomicWrite,
    ::testing::Values(WriteFailure{"ReadOnlyFolder",
                                   [](const TempFolder& d, std::string& target) -> std::string {
                                     spit(target, "old bytes");
                                     fs::permissions(d.path(), fs::perms(0555));
                                     // Root writes through any permission bits; as another user the folder is
                                     // read-only.
                                     if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                                       return std::string("SKIP: running as root and cannot drop to another user: ") +
                                              std::strerror(errno);
                                     return "";
                                   },
                                   EACCES},
                      WriteFailure{"FileSizeLimit",
                                   [](const TempFolder&, std::string& target) -> std::string {
                                     spit(target, "old bytes");
                                     std::signal(SIGXFSZ, SIG_IGN);  // EFBIG from write() instead of the signal
                                     const rlimit limit{4096, 4096};
                                     if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                                       return std::string("SKIP: setrlimit: ") + std::strerror(errno);
                                     return "";
                                   },
                                   EFBIG},
                      WriteFailure{"FullDisk",
                                   [](const TempFolder& d, std::string& target) -> std::string {
                                     // A tiny tmpfs in a mount namespace of the child's own, filled up.
                                     if (::unshare(CLONE_NEWNS) != 0)
                                       return std::string("SKIP: no mount namespace: ") + std::strerror(errno);
                                     if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                                         ::mount("tmpfs", d.path().c_str(), "tmpfs", 0, "size=64k") != 0)
                                       return std::string("SKIP: cannot mount a tmpfs: ") + std::strerror(errno);
                                     spit(target, "old bytes");
                                     std::ofstream filler(d.file("filler"), std::ios::binary);
                                     const std::string block(4096, 'f');
                                     while (filler.write(block.data(), block.size())) {
                                     }
                                     return "";
                                   },
                                   ENOSPC},
                      WriteFailure{"MissingFolder",
                                   [](const TempFolder& d, std::string& target) -> std::string {
                                     target = d.file("missing/cache.rgba");
                                     return "";
                                   },
                                   ENOENT}),
    [](const auto& info) { return std::string(info.param.name); });
