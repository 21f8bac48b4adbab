// SPDX-License-Identifier: GPL-3.0-or-later
// The exposure sheet's journal as someone else could leave it in a folder:
// whatever it says, the start's recovery changes nothing outside the folder
// but the user's trash, and inside the folder nothing but frame files and
// the program's own names. A run that breaks that aborts.
//
// The input is the journal's text. A crafted journal can know what a
// fuzzer cannot guess, so a few bytes stand for it: \x01 and a digit, the
// inode of that file of the folder (kFiles, and 6: the trashed drawing);
// \x02, the scratch folder's path; \x03, the trash's path.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "frames/sheet.h"
#include "frames/sheet_journal.h"

namespace {

namespace fs = std::filesystem;

fs::path g_root;
constexpr const char* kFiles[] = {"000.bmp", "002.bmp",   "003.bmp",
                                  "005.bmp", "notes.txt", "950.bmp"};

fs::path Frames() { return g_root / "frames"; }
fs::path Trash() { return g_root / "data" / "Trash"; }

void Put(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// The folder and the trash as every run starts: four drawings, a file that
// is no frame, a frame that is a link out, a drawing already trashed.
void Reset() {
  fs::remove_all(Frames());
  fs::remove_all(g_root / "data");
  fs::create_directories(Frames());
  for (const char* name : kFiles) {
    if (std::string(name) != "950.bmp") Put(Frames() / name, name);
  }
  fs::create_symlink(g_root / "outside" / "secret", Frames() / "950.bmp");
  fs::create_directories(Trash() / "files");
  fs::create_directories(Trash() / "info");
  Put(Trash() / "files" / "004.bmp", "trashed");
  Put(Trash() / "info" / "004.bmp.trashinfo", "[Trash Info]\nPath=/x/004.bmp\n");
}

// Every file outside the frames folder and the trash, with its bytes.
std::map<std::string, std::string> Outside() {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(g_root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = fs::relative(it->path(), g_root).string();
    if (name.rfind("frames", 0) == 0 || name.rfind("data", 0) == 0) continue;
    std::stringstream text;
    if (it->is_symlink()) {
      text << "-> " << fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      text << std::ifstream(it->path()).rdbuf();
    }
    files[name] = text.str();
  }
  return files;
}

std::string Filled(const std::uint8_t* data, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 1 && i + 1 < size) {
      const std::size_t which = data[++i] % (std::size(kFiles) + 1);
      const fs::path file =
          which == std::size(kFiles) ? Trash() / "files" / "004.bmp" : Frames() / kFiles[which];
      struct stat st {};
      lstat(file.c_str(), &st);
      text += std::to_string(st.st_ino);
    } else if (data[i] == 2) {
      text += g_root.string();
    } else if (data[i] == 3) {
      text += Trash().string();
    } else {
      text += static_cast<char>(data[i]);
    }
  }
  return text;
}

// A name the frames folder may hold after any recovery.
bool Allowed(const std::string& name) {
  for (const char* file : kFiles) {
    if (name == file) return true;
  }
  return kestrin::journal::IsStepName(name) ||
         name.rfind(std::string(kestrin::kSheetJournalName), 0) == 0;
}

std::map<std::string, std::string> g_outside;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // In memory where it can be: recovery flushes the disk at every step.
  char in_memory[] = "/dev/shm/kestrin-journal-fuzz-XXXXXX";
  char on_disk[] = "/tmp/kestrin-journal-fuzz-XXXXXX";
  char* pattern = mkdtemp(in_memory) != nullptr ? in_memory : mkdtemp(on_disk);
  if (pattern == nullptr) abort();
  g_root = pattern;
  setenv("XDG_DATA_HOME", (g_root / "data").c_str(), 1);
  fs::create_directories(g_root / "outside");
  fs::create_directories(g_root / "home");
  Put(g_root / "outside" / "secret", "s3cret");
  Put(g_root / "outside" / "thesis.odt", "four years");
  g_outside = Outside();
  std::atexit([] { fs::remove_all(g_root); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reset();
  Put(Frames() / kestrin::kSheetJournalName, Filled(data, size));
  kestrin::RecoverSheetJournal(Frames().string());
  if (Outside() != g_outside) {
    std::fprintf(stderr, "a file outside the frames folder changed\n");
    abort();
  }
  for (const auto& entry : fs::directory_iterator(Frames())) {
    if (!Allowed(entry.path().filename().string())) {
      std::fprintf(stderr, "the frames folder holds %s\n", entry.path().filename().c_str());
      abort();
    }
  }
  return 0;
}
