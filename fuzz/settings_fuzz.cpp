// SPDX-License-Identifier: GPL-3.0-or-later
// Starts the form over an arbitrary "Kestrin.ini": start-up must end (in an
// error message at worst), leave every control within its rules, and the
// next close must write a well-formed file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/form.h"
#include "platform/files.h"

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/kestrin-settings-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    return std::string(made);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = Folder() + "/Kestrin.ini";
  {
    // Truncating matters because runs share one file: a short input must not leave the tail of the
    // previous run's bytes behind it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // Messages the form would show are dropped; start-up must survive a damaged file without a
  // run-ending error.
  kestrin::TForm1 form(Folder(), [](const std::string&) {});
  form.Run([&] { form.FormCreate(); });
  const auto in_range = [](const kestrin::SpinEdit& s) {
    return s.Value() >= s.MinValue() && s.Value() <= s.MaxValue();
  };
  for (const kestrin::SpinEdit* s :
       {&form.SpinEdit2, &form.SpinEdit3, &form.SpinEdit4, &form.SpinEdit5, &form.SpinEdit6,
        &form.SpinEdit7, &form.SpinEdit8, &form.SpinEdit9}) {
    if (!in_range(*s)) std::abort();
  }
  // An ItemIndex of -1 means no item is chosen and is allowed; anything else must index an
  // existing item.
  for (const kestrin::RadioGroup* g : {&form.RadioGroup1, &form.RadioGroup2, &form.RadioGroup3,
                                       &form.RadioGroup4, &form.RadioGroup5, &form.RadioGroup7}) {
    if (g->ItemIndex() < -1 || g->ItemIndex() >= static_cast<int>(g->items.size())) std::abort();
  }
  // FormClose reports failure by returning false, and a failed write here is treated as a broken
  // run.
  if (!form.FormClose()) std::abort();
  const auto written = kestrin::ReadWholeFile(path, "Kestrin.ini");
  const std::string text(written.begin(), written.end());
  // rfind with a start position of 0 only tests whether the text begins with this first line.
  if (text.rfind("1.2\r\n", 0) != 0) std::abort();
  std::size_t lines = 0;
  // Only CRLF pairs are counted, each stepped past by two, so a bare "\n" adds nothing and the
  // file must hold exactly 15 such line ends.
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  if (lines != 15) std::abort();
  return 0;
}
