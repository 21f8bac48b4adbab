// SPDX-License-Identifier: GPL-3.0-or-later
// A form started in a temporary frame folder of its own, with the error
// box replaced by a list of the messages shown.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/form.h"
#include "frames/frames.h"
#include "platform/bmp.h"
#include "platform/files.h"
#include "render/surface.h"

namespace kestrin::testing {

namespace fs = std::filesystem;

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("kestrin-" + std::string(info->test_suite_name()) + "-" +
                                        info->name() + "-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    form_.reset();
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }

  // A new form over the folder, started as the program starts it.
  TForm1& Start() {
    form_ = std::make_unique<TForm1>(dir_.string(),
                                     [this](const std::string& m) { shown_.push_back(m); });
    form_->Run([this] { form_->FormCreate(); });
    return *form_;
  }
  TForm1& F() { return *form_; }

  std::string P(const std::string& name) const { return (dir_ / name).string(); }
  void WriteText(const std::string& name, const std::string& text) {
    std::ofstream(P(name), std::ios::binary) << text;
  }
  std::string ReadText(const std::string& name) const {
    std::ifstream in(P(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  bool Exists(const std::string& name) const { return fs::exists(dir_ / name); }

  // A frame file of the given size filled with one colour, one marker pixel
  // at (1, 1) so frames can be told apart.
  void WriteFrame(const std::string& name, ColorWord fill, ColorWord marker = 0x123456,
                  int width = 640, int height = 480) {
    Raster r(width, height);
    for (int y = 0; y < height; ++y) r.FillSpan(y, 0, width, fill);
    r.SetPixel(1, 1, marker);
    const auto bytes = EncodeBmp(r, DefaultBmpLayout());
    std::ofstream(P(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  Raster ReadFrame(const std::string& name) const {
    return DecodeBmp(ReadWholeFile(P(name), name)).raster;
  }
  std::vector<std::string> FrameNames() const { return ListFiles(dir_.string(), "*.bmp"); }

  // Runs a handler as the event loop does.
  void Do(void (TForm1::*handler)()) {
    form_->Run([this, handler] { (form_.get()->*handler)(); });
  }
  void MoveTo(int x, int y) {
    form_->Run([&] { form_->Image1MouseMove(x, y); });
  }
  void Press(MouseButton b) {
    form_->Run([&] { form_->Image1MouseDown(b); });
  }
  void ClickAt(int x, int y, MouseButton b = MouseButton::kLeft) {
    MoveTo(x, y);
    Press(b);
  }

  const Raster& Surface() { return form_->Image1.canvas.Picture(); }

  fs::path dir_;
  std::unique_ptr<TForm1> form_;
  std::vector<std::string> shown_;
};

}  // namespace kestrin::testing
