// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/recovery.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>

#include "platform/bmp.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/safe_output.h"

namespace kestrin {

namespace {

// Picks the folder for recovery pictures: an absolute XDG_STATE_HOME wins, otherwise HOME's
// .local/state. It returns "" when neither is usable, and every caller below treats "" as "keep
// nothing".
std::string StateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // A relative XDG_STATE_HOME is not to be trusted: it is ignored, as
  // other desktop programs ignore it.
  if (state != nullptr && state[0] == '/') return std::string(state) + "/kestrin";
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset, so no path is built relative to the current directory.
  if (home == nullptr || home[0] == '\0') return "";
  return std::string(home) + "/.local/state/kestrin";
}

// FNV-1a, 64 bits.
constexpr std::uint64_t kFnvStart = 14695981039346656037ULL;
// Each byte is folded into the running hash. A caller can feed several buffers in turn by passing
// the previous result back in, as PictureFingerprint does row by row.
std::uint64_t Fnv(std::uint64_t hash, const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 1099511628211ULL;
  return hash;
}

// The folder's absolute path hashed: the same folder, however it was named
// on the command line, has the same file.
std::string FolderKey(const std::string& directory) {
  std::error_code error;
  // weakly_canonical resolves "." and ".." and symbolic links, so "frames" and "./x/../frames"
  // give the same key. When it fails, the absolute path is used instead.
  std::filesystem::path path = std::filesystem::weakly_canonical(directory, error);
  if (error) path = std::filesystem::absolute(directory, error);
  const std::string name = path.string();
  const std::uint64_t hash =
      Fnv(kFnvStart, reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
  char text[17];
  // Sixteen lowercase hex digits, zero-padded, so every key has the same length; `text` holds the
  // 16 digits plus the terminator.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace

std::string RecoveryPathFor(const std::string& directory) {
  const std::string folder = StateFolder();
  if (folder.empty()) return "";
  // For example <state folder>/surface-<16 hex digits>.bmp. The "" of a missing state folder
  // passes straight through.
  return folder + "/surface-" + FolderKey(directory) + ".bmp";
}

void KeepRecovery(const std::string& directory, const Raster& picture) {
  const std::string path = RecoveryPathFor(directory);
  if (path.empty()) return;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code error;
  // The error_code overload does not throw, so a folder that exists already, or cannot be made,
  // does not stop the write from being tried.
  std::filesystem::create_directories(folder, error);
  // The user's drawings are theirs alone.
  ::chmod(folder.c_str(), 0700);
  // The surface is encoded with the default BMP layout and handed to WriteFileSafely as one whole
  // file.
  WriteFileSafely(path, std::filesystem::path(path).filename().string(),
                  EncodeBmp(picture, DefaultBmpLayout()));
}

bool HasRecovery(const std::string& directory) {
  const std::string path = RecoveryPathFor(directory);
  return !path.empty() && FileExists(path);
}

std::uint64_t PictureFingerprint(const Raster& picture) {
  std::uint64_t hash = kFnvStart;
  for (int y = 0; y < picture.Height(); ++y) {
    // Only the pixel bytes of each row enter the hash, three to a pixel. The rows chain through
    // one hash, so their order counts.
    hash = Fnv(hash, picture.Row(y), static_cast<std::size_t>(picture.Width()) * 3);
  }
  return hash;
}

void DropRecovery(const std::string& directory) {
  const std::string path = RecoveryPathFor(directory);
  // std::remove's result is not checked: with no file there is nothing to drop.
  if (!path.empty()) std::remove(path.c_str());
}

namespace {

// "surface-KEY.N.bmp" for N from 1.
std::string WaitingPath(const std::string& path, long long n) {
  // Cuts the four characters of ".bmp", so "surface-K.bmp" with n = 3 becomes "surface-K.3.bmp".
  // It needs a path ending in ".bmp", as RecoveryPathFor's always does.
  return path.substr(0, path.size() - 4) + "." + std::to_string(n) + ".bmp";
}

// The waiting drawings' numbers and names.
std::map<long long, std::string> Waiting(const std::string& path) {
  std::map<long long, std::string> waiting;
  const std::filesystem::path main(path);
  // The stem is "surface-KEY.", so only this folder's waiting files match, never another folder's
  // key or the recovery file itself.
  const std::string stem = main.stem().string() + ".";
  std::error_code error;
  for (std::filesystem::directory_iterator it(main.parent_path(), error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    // The size test demands at least one character between the stem and ".bmp", so `digits` below
    // is never empty and digits[0] can be read.
    if (name.size() <= stem.size() + 4 || name.compare(0, stem.size(), stem) != 0 ||
        name.compare(name.size() - 4, 4, ".bmp") != 0) {
      continue;
    }
    const std::string digits = name.substr(stem.size(), name.size() - stem.size() - 4);
    // Leading zeros are rejected, so each number has one name ("surface-K.07.bmp" is skipped). So
    // are more than nine digits, so stoll cannot overflow and n + 1 stays in range.
    if (digits.size() > 9 || digits[0] == '0' ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    // std::map keeps the numbers ascending, which KeptDrawings and SetRecoveryAside rely on.
    waiting[std::stoll(digits)] = it->path().string();
  }
  return waiting;
}

}  // namespace

std::vector<std::string> KeptDrawings(const std::string& directory) {
  std::vector<std::string> kept;
  const std::string path = RecoveryPathFor(directory);
  if (path.empty()) return kept;
  if (FileExists(path)) kept.push_back(path);
  const auto waiting = Waiting(path);
  // Walks backwards to put the newest first: with waiting 1, 2 and 5 the list is the recovery
  // file, then .5, .2, .1.
  for (auto it = waiting.rbegin(); it != waiting.rend(); ++it) kept.push_back(it->second);
  return kept;
}

std::string SetRecoveryAside(const std::string& directory) {
  const std::string path = RecoveryPathFor(directory);
  if (path.empty() || !FileExists(path)) return "";
  const auto waiting = Waiting(path);
  // Starts above the highest waiting number rather than at the first gap. With 1 and 3 waiting the
  // file becomes .4, so the numbers keep session order.
  for (long long n = waiting.empty() ? 1 : waiting.rbegin()->first + 1;; ++n) {
    std::string aside = WaitingPath(path, n);
    // The rename refuses to replace a file. EEXIST means the name was taken after the listing, so
    // the loop tries the next number; any other error throws.
    const int error_code = RenameNoReplaceError(path, aside);
    if (error_code == 0) return aside;
    if (error_code != EEXIST) throw Error(RenameErrorMessage(error_code, path, aside));
  }
}

}  // namespace kestrin
