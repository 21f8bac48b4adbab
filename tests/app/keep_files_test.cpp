// SPDX-License-Identifier: GPL-3.0-or-later
// Saving as the user's system and other programs expect it: what the user
// set on a file (write protection, links, permission bits) holds through a
// save, a folder that takes no new file still lets the window save and
// close, two programs saving into one folder lose no drawing, and what a
// killed save leaves behind goes away at the next start or save.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <set>

#include "form_fixture.h"
#include "support/other_writers.h"

namespace kestrin::testing {
namespace {

constexpr uid_t kNobody = 65534;
constexpr uid_t kAnotherUser = 65533;

class KeepFilesTest : public FormTest {
 protected:
  // Runs `body` in a child process as an ordinary user (root may write
  // anything, so the case would prove nothing as root) owning the folder;
  // `as_root` first changes what only root may (other owners). The child's
  // complaints come back as text; "" when all held.
  std::string AsOrdinaryUser(const std::function<std::string()>& body,
                             const std::function<void(const fs::path&)>& as_root = nullptr) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return "no pipe";
    const pid_t child = fork();
    if (child < 0) return "no fork";
    if (child == 0) {
      close(pipe_fds[0]);
      if (geteuid() == 0) {
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
          if (lchown(entry.path().c_str(), kNobody, kNobody) != 0) _exit(3);
        }
        if (chown(dir_.c_str(), kNobody, kNobody) != 0) _exit(3);
        if (as_root) as_root(dir_);
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
      }
      const std::string complaints = body();
      const ssize_t written = write(pipe_fds[1], complaints.data(), complaints.size());
      _exit(written == static_cast<ssize_t>(complaints.size()) ? 0 : 4);
    }
    close(pipe_fds[1]);
    std::string complaints;
    char buffer[512];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
      complaints.append(buffer, n);
    close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) complaints += " [child failed]";
    return complaints;
  }

  mode_t ModeOf(const fs::path& path) const {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
};

// One row of the table: how the folder is laid out before, which save runs
// ("frame": Save of 000.bmp with "File Over Write" at "Yes"; "close": the
// window's close), the message it must show ("" for none), and what must be
// on disk afterwards.
struct KeepCase {
  const char* name;
  std::function<void(const fs::path& dir)> prepare;
  bool close;
  const char* message;
  std::function<std::string(const fs::path& dir, const std::string& before)> check;
  // Run as root before the user's part (cases that need other owners).
  std::function<void(const fs::path& dir)> as_root = nullptr;
  // What the start shows ("" for nothing).
  const char* start_message = "";
};

void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string ExpectMode(const fs::path& path, mode_t want) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return path.filename().string() + " is gone; ";
  if ((st.st_mode & 07777) != want) {
    return path.filename().string() + " has mode " + std::to_string(st.st_mode & 07777) + "; ";
  }
  return "";
}

std::string ExpectBytes(const fs::path& path, const std::string& want, bool same) {
  if ((Slurp(path) == want) != same) {
    return path.filename().string() + (same ? " changed; " : " was not written; ");
  }
  return "";
}

std::string NoLitter(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (IsTemporaryFileName(entry.path().filename().string())) return "a temporary file stayed; ";
  }
  return "";
}

std::string ExpectOwner(const fs::path& path, uid_t want) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || st.st_uid != want)
    return path.filename().string() + " changed owner; ";
  return "";
}

// A shared folder as /tmp is (mode 1777, root's), holding `name` that
// another user owns and lets everyone write.
std::function<void(const fs::path&)> SharedFolderWithAnothersFile(const std::string& name) {
  return [name](const fs::path& d) {
    if (chown(d.c_str(), 0, 0) != 0 || chmod(d.c_str(), 01777) != 0 ||
        chown((d / name).c_str(), kAnotherUser, kAnotherUser) != 0 ||
        chmod((d / name).c_str(), 0666) != 0) {
      _exit(3);
    }
  };
}

// A frame or settings file that is a loop of two symbolic links.
void MakeLinkLoop(const fs::path& d, const std::string& name) {
  fs::remove(d / name);
  fs::create_symlink("loop.lnk", d / name);
  fs::create_symlink(name, d / "loop.lnk");
}

std::string ExpectLoopKept(const fs::path& d, const std::string& name) {
  std::string complaints;
  for (const fs::path& link : {d / name, d / "loop.lnk"}) {
    if (!fs::is_symlink(link)) complaints += link.filename().string() + " is no link now; ";
  }
  return complaints + NoLitter(d);
}

const std::vector<KeepCase>& KeepCases() {
  static const auto* cases = new std::vector<KeepCase>{
      {"ReadOnlyFrame", [](const fs::path& d) { chmod((d / "000.bmp").c_str(), 0444); }, false,
       "ファイル 000.bmp を作成できません.",
       [](const fs::path& d, const std::string& before) {
         return ExpectBytes(d / "000.bmp", before, true) + ExpectMode(d / "000.bmp", 0444) +
                NoLitter(d);
       }},
      {"ReadOnlySettings", [](const fs::path& d) { chmod((d / "Kestrin.ini").c_str(), 0444); },
       true, "ファイル Kestrin.ini を作成できません.",
       [](const fs::path& d, const std::string&) {
         return ExpectBytes(d / "Kestrin.ini", "old settings", true) +
                ExpectMode(d / "Kestrin.ini", 0444) + NoLitter(d);
       }},
      {"FrameLinkedIntoAnotherFolder",
       [](const fs::path& d) {
         fs::create_directories(d / "elsewhere");
         fs::rename(d / "000.bmp", d / "elsewhere" / "real.bmp");
         fs::create_symlink("elsewhere/real.bmp", d / "000.bmp");
       },
       false, "",
       [](const fs::path& d, const std::string& before) {
         std::string complaints;
         if (!fs::is_symlink(d / "000.bmp")) complaints += "the link became a file; ";
         return complaints + ExpectBytes(d / "elsewhere" / "real.bmp", before, false) +
                ExpectMode(d / "elsewhere" / "real.bmp", 0644) + NoLitter(d / "elsewhere");
       }},
      {"SettingsLinkedIntoAnotherFolder",
       [](const fs::path& d) {
         fs::create_directories(d / "config");
         fs::rename(d / "Kestrin.ini", d / "config" / "kestrin.ini");
         fs::create_symlink(d / "config" / "kestrin.ini", d / "Kestrin.ini");  // absolute
       },
       true, "",
       [](const fs::path& d, const std::string&) {
         std::string complaints;
         if (!fs::is_symlink(d / "Kestrin.ini")) complaints += "the link became a file; ";
         const std::string text = Slurp(d / "config" / "kestrin.ini");
         if (text.rfind("1.2\r\n", 0) != 0) complaints += "the target was not written; ";
         return complaints;
       }},
      {"PrivateFrame", [](const fs::path& d) { chmod((d / "000.bmp").c_str(), 0600); }, false, "",
       [](const fs::path& d, const std::string& before) {
         return ExpectBytes(d / "000.bmp", before, false) + ExpectMode(d / "000.bmp", 0600);
       }},
      {"ReadOnlyFolderWritableSettings",
       [](const fs::path& d) {
         chmod((d / "Kestrin.ini").c_str(), 0666);
         chmod(d.c_str(), 0555);
       },
       true, "",
       [](const fs::path& d, const std::string&) {
         std::string complaints;
         if (Slurp(d / "Kestrin.ini").rfind("1.2\r\n", 0) != 0) complaints += "not written; ";
         return complaints + ExpectMode(d / "Kestrin.ini", 0666);
       }},
      {"ReadOnlyFolderWritableFrame", [](const fs::path& d) { chmod(d.c_str(), 0555); }, false, "",
       [](const fs::path& d, const std::string& before) {
         return ExpectBytes(d / "000.bmp", before, false) + ExpectMode(d / "000.bmp", 0644);
       }},
      // Only a file's owner may rename over it in a sticky folder: the
      // save writes the file in place instead.
      {"SharedFolderAnotherUsersFrame", [](const fs::path&) {}, false, "",
       [](const fs::path& d, const std::string& before) {
         return ExpectBytes(d / "000.bmp", before, false) + ExpectMode(d / "000.bmp", 0666) +
                ExpectOwner(d / "000.bmp", kAnotherUser) + NoLitter(d);
       },
       SharedFolderWithAnothersFile("000.bmp")},
      {"SharedFolderAnotherUsersSettings", [](const fs::path&) {}, true, "",
       [](const fs::path& d, const std::string&) {
         std::string complaints;
         if (Slurp(d / "Kestrin.ini").rfind("1.2\r\n", 0) != 0) complaints += "not written; ";
         return complaints + ExpectMode(d / "Kestrin.ini", 0666) +
                ExpectOwner(d / "Kestrin.ini", kAnotherUser) + NoLitter(d);
       },
       SharedFolderWithAnothersFile("Kestrin.ini")},
      // Another user's link in a shared folder leads the save nowhere: as
      // the kernel's protected_symlinks would, the save refuses it.
      {"SharedFolderAnotherUsersLinkToFrame", [](const fs::path&) {}, false,
       "ファイル 000.bmp を作成できません.",
       [](const fs::path& d, const std::string& before) {
         std::string complaints = ExpectBytes(d / "mine.bmp", before, true) + NoLitter(d);
         if (!fs::is_symlink(d / "000.bmp")) complaints += "the link became a file; ";
         return complaints;
       },
       [](const fs::path& d) {
         fs::rename(d / "000.bmp", d / "mine.bmp");
         fs::create_symlink("mine.bmp", d / "000.bmp");
         if (lchown((d / "000.bmp").c_str(), kAnotherUser, kAnotherUser) != 0 ||
             chown(d.c_str(), 0, 0) != 0 || chmod(d.c_str(), 01777) != 0) {
           _exit(3);
         }
       }},
      {"FrameLinkLoop", [](const fs::path& d) { MakeLinkLoop(d, "000.bmp"); }, false,
       "ファイル 000.bmp を作成できません.",
       [](const fs::path& d, const std::string&) { return ExpectLoopKept(d, "000.bmp"); }},
      // No settings can be read, nor the first ones written at the start.
      {"SettingsLinkLoop", [](const fs::path& d) { MakeLinkLoop(d, "Kestrin.ini"); }, true,
       "ファイル Kestrin.ini を作成できません.",
       [](const fs::path& d, const std::string&) { return ExpectLoopKept(d, "Kestrin.ini"); },
       nullptr, "ファイル Kestrin.ini を作成できません."},
      // Every name of a frame with two links sees the new picture.
      {"FrameWithTwoLinks",
       [](const fs::path& d) { fs::create_hard_link(d / "000.bmp", d / "keep" / "000.bmp"); },
       false, "",
       [](const fs::path& d, const std::string& before) {
         std::string complaints = ExpectBytes(d / "000.bmp", before, false) + NoLitter(d);
         if (Slurp(d / "000.bmp") != Slurp(d / "keep" / "000.bmp")) complaints += "links differ; ";
         if (!fs::equivalent(d / "000.bmp", d / "keep" / "000.bmp")) complaints += "split; ";
         return complaints;
       }},
  };
  return *cases;
}

class KeepTable : public KeepFilesTest, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(KeepTable, SaveKeepsWhatTheUserSet) {
  const KeepCase& c = GetParam();
  WriteFrame("000.bmp", 0x0000FF);
  chmod(P("000.bmp").c_str(), 0644);
  WriteText("Kestrin.ini", "old settings");  // another version: read as nothing, kept till close
  fs::create_directories(dir_ / "keep");
  const std::string before = ReadText("000.bmp");
  if (c.as_root && geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const std::string complaints = AsOrdinaryUser(
      [&] {
        c.prepare(dir_);
        TForm1& f = Start();
        std::string result;
        if (shown_ != (*c.start_message ? std::vector<std::string>{c.start_message}
                                        : std::vector<std::string>{})) {
          result += "start showed " + (shown_.empty() ? "nothing" : shown_.front()) + "; ";
        }
        shown_.clear();
        if (c.close) {
          const bool closed = f.FormClose();
          if (closed != (*c.message == '\0')) result += "the close went the wrong way; ";
        } else {
          f.RadioGroup5.SetItemIndex(0);
          f.SpinEdit1.SetValue(0);
          ClickAt(10, 10);
          ClickAt(300, 200);
          Do(&TForm1::Button2Click);
        }
        const std::vector<std::string> want =
            *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{};
        if (shown_ != want)
          result += "shown: " + (shown_.empty() ? "nothing" : shown_.front()) + "; ";
        return result + c.check(dir_, before);
      },
      c.as_root);
  EXPECT_EQ(complaints, "");
  chmod(dir_.c_str(), 0755);
}

INSTANTIATE_TEST_SUITE_P(Files, KeepTable, ::testing::ValuesIn(KeepCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Two programs saving new frames into one folder at once, each stepping to
// the next free number: every drawing must be there afterwards.
TEST_F(KeepFilesTest, TwoProgramsSavingIntoOneFolderLoseNoDrawing) {
  constexpr int kSaves = 150;
  WriteText("Kestrin.ini",
            "1.2\r\n5\r\n1\r\n2\r\n1\r\n0\r\n0\r\n1\r\n0\r\n1\r\n10\r\n30\r\n1\r\n10\r\n0\r\n");
  std::vector<pid_t> children;
  for (int program = 1; program <= 2; ++program) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TForm1& f = Start();
      for (int i = 0; i < kSaves; ++i) {
        // A small picture that says who drew it and which drawing it is.
        Raster r(4, 2);
        r.SetPixel(0, 0, static_cast<ColorWord>(program));
        r.SetPixel(1, 0, static_cast<ColorWord>(i));
        f.Image1.canvas.ReplacePicture(std::move(r));
        f.Image1.layout.reset();
        Do(&TForm1::Button2Click);
      }
      _exit(shown_.empty() ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::pair<ColorWord, ColorWord>> drawings;
  for (const std::string& name : FrameNames()) {
    const Raster r = ReadFrame(name);
    drawings.insert({r.Pixel(0, 0), r.Pixel(1, 0)});
  }
  EXPECT_EQ(FrameNames().size(), 2u * kSaves);
  EXPECT_EQ(drawings.size(), 2u * kSaves);
  EXPECT_EQ(NoLitter(dir_), "");
}

// A hidden temporary file of ours, named for `pid`.
std::string TemporaryName(const std::string& base, pid_t pid) {
  return "." + base + ".kestrin-" + std::to_string(pid) + "-AbC123";
}

// What nobody holds goes at the start and at every save, whatever process
// id its name carries; a live writer's, held by its lock, stays, even when
// its process id means nothing here (a writer in a container).
TEST_F(KeepFilesTest, StartAndSaveRemoveWhatNoWriterHoldsAndKeepTheLiving) {
  const std::string dead_frame = TemporaryName("000.bmp", DeadProcessId());
  const std::string dead_settings = TemporaryName("Kestrin.ini", DeadProcessId());
  const std::string our_id_unheld = TemporaryName("001.bmp", getpid());
  const std::string init_unheld = TemporaryName("002.bmp", 1);
  const std::string users_own = ".notes.kestrin-backup";  // not ours at all
  const std::string in_container = TemporaryName("004.bmp", DeadProcessId());
  for (const auto& name : {dead_frame, dead_settings, our_id_unheld, init_unheld, users_own})
    WriteText(name, "x");
  LockHolder container(P(in_container));
  ASSERT_TRUE(container.Locked());
  Start();
  for (const auto& name : {dead_frame, dead_settings, our_id_unheld, init_unheld}) {
    EXPECT_FALSE(Exists(name)) << name;
  }
  EXPECT_TRUE(Exists(users_own));
  EXPECT_TRUE(Exists(in_container));
  // A save removes them too, where it writes.
  const std::string later = TemporaryName("003.bmp", getpid());
  WriteText(later, "x");
  Do(&TForm1::Button2Click);
  EXPECT_TRUE(shown_.empty());
  EXPECT_FALSE(Exists(later));
  EXPECT_TRUE(Exists(in_container));
  container.Release();
  Do(&TForm1::Button2Click);
  EXPECT_FALSE(Exists(in_container));
}

}  // namespace
}  // namespace kestrin::testing
