// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "cli/command_line.h"
#include "support/decoders.h"
#include "support/frame_folder.h"
#include "support/sound_file.h"

namespace kestrin::animation {
namespace {

using testing::DecodeAudio;
using testing::DecodedAudio;
using testing::DecodeVideo;
using testing::SilenceThenTone;
using testing::WavBytes;

Sound ToneSound(double silence, double tone, int channels = 1) {
  Sound sound;
  sound.channels = channels;
  sound.samples = SilenceThenTone(kSoundRate, channels, silence, tone);
  return sound;
}

TEST(SampleAtFrameTest, FrameTimesFromTheOffsetFloorBeforeIt) {
  EXPECT_EQ(SampleAtFrame(0, 0, 24), 0);
  EXPECT_EQ(SampleAtFrame(1, 0, 24), 2000);
  EXPECT_EQ(SampleAtFrame(10, 4, 24), 12000);
  EXPECT_EQ(SampleAtFrame(3, 4, 24), -2000);
  EXPECT_EQ(SampleAtFrame(0, 1, 7), -6858);  // -6857.14 rounds down
}

TEST(WaveformTest, AToneFillsItsSlicesAndSilenceIsFlat) {
  // 0.5 s silence, then 1 s of a half-loud tone, from frame 2 at 24 fps:
  // silence is frames 2-13, the tone 14-37.
  const Sound sound = ToneSound(0.5, 1.0);
  const std::vector<WaveSlice> slices = Waveform(sound, 2, 24, 0, 40);
  ASSERT_EQ(slices.size(), 40U);
  for (int f = 0; f < 14; ++f) EXPECT_EQ(slices[f], WaveSlice{}) << "frame " << f;
  for (int f = 14; f < 38; ++f) {
    EXPECT_NEAR(slices[f].high, 0.5, 0.01) << "frame " << f;
    EXPECT_NEAR(slices[f].low, -0.5, 0.01) << "frame " << f;
    EXPECT_NEAR(slices[f].loudness, 0.5 / std::sqrt(2.0), 0.01) << "frame " << f;
  }
  for (int f = 38; f < 40; ++f) EXPECT_EQ(slices[f], WaveSlice{}) << "after the end, " << f;
}

TEST(WaveformTest, StereoSlicesTakeBothChannels) {
  Sound sound;
  sound.channels = 2;
  sound.samples.assign(2 * kSoundRate, 0);
  for (std::size_t i = 0; i < sound.samples.size(); i += 2) sound.samples[i + 1] = -16384;
  const std::vector<WaveSlice> slices = Waveform(sound, 0, 12, 0, 1);
  EXPECT_FLOAT_EQ(slices[0].low, -0.5F);
  EXPECT_FLOAT_EQ(slices[0].high, 0.0F);
}

TEST(CopySamplesTest, MonoIsDoubledAndOutsideIsSilence) {
  Sound sound;
  sound.channels = 1;
  sound.samples = {100, 200};
  std::int16_t out[8] = {};
  CopySamples(sound, -1, 4, 2, out);
  EXPECT_EQ(std::vector<std::int16_t>(out, out + 8),
            (std::vector<std::int16_t>{0, 0, 100, 100, 200, 200, 0, 0}));
}

TEST(SoundPathTest, RelativeToTheFramesFolder) {
  EXPECT_EQ(SoundPathIn("/a/frames", "voice.wav"), "/a/frames/voice.wav");
  EXPECT_EQ(SoundPathIn("/a/frames", "/b/voice.wav"), "/b/voice.wav");
  EXPECT_EQ(SoundPathFor("/a/frames", "/a/frames/voice.wav"), "voice.wav");
  EXPECT_EQ(SoundPathFor("/a/frames", "/a/sound/voice.wav"), "../sound/voice.wav");
}

class SoundFileTest : public testing::FrameFolderTest {};

TEST_F(SoundFileTest, AWavIsResampledToTheFixedRate) {
  // 44.1 kHz stereo, 0.25 s of silence and 0.5 s of tone.
  Write("voice.wav", WavBytes(44100, 2, SilenceThenTone(44100, 2, 0.25, 0.5)));
  const Sound sound = DecodeSound(P("voice.wav"));
  EXPECT_EQ(sound.channels, 2);
  EXPECT_NEAR(static_cast<double>(sound.Length()), 0.75 * kSoundRate, 64);
  const std::vector<WaveSlice> slices = Waveform(sound, 0, 4, 0, 3);
  EXPECT_LT(slices[0].high, 0.01);
  EXPECT_NEAR(slices[1].high, 0.5, 0.02);
  EXPECT_NEAR(slices[2].high, 0.5, 0.02);
}

TEST_F(SoundFileTest, FilesThatAreNoSoundSayWhyInOneLine) {
  Write("text.wav", {'h', 'e', 'l', 'l', 'o', '\n'});
  std::vector<std::uint8_t> cut = WavBytes(48000, 1, SilenceThenTone(48000, 1, 0, 0.1));
  cut.resize(30);
  Write("cut.wav", cut);
  Frame("000.bmp", 4, 4, 0);
  std::filesystem::create_directory(P("folder.wav"));
  struct Case {
    const char* name;
    SoundError::Kind kind;
  };
  for (const Case& c :
       {Case{"none.wav", SoundError::Kind::kMissing},
        Case{"text.wav", SoundError::Kind::kUnreadable},
        Case{"cut.wav", SoundError::Kind::kUnreadable}, Case{"000.bmp", SoundError::Kind::kNoSound},
        Case{"folder.wav", SoundError::Kind::kUnreadable}}) {
    try {
      DecodeSound(P(c.name), c.name);
      ADD_FAILURE() << c.name << " was taken";
    } catch (const SoundError& e) {
      EXPECT_EQ(e.What(), c.kind) << c.name << ": " << e.what();
      const std::string line = e.what();
      EXPECT_NE(line.find(c.name), std::string::npos) << line;
      EXPECT_EQ(line.find('\n'), std::string::npos) << line;
      EXPECT_EQ(e.Said().values.at(0), c.name);
    }
  }
}

// A folder of 48 frames and a sound of 0.25 s silence then a tone: the
// tone's onset is frame offset + 6 at 24 fps.
class SoundExportTest : public testing::FrameFolderTest {
 protected:
  void SetUp() override {
    FrameFolderTest::SetUp();
    std::filesystem::create_directory(P("frames"));
    for (int i = 0; i < 48; ++i) Frame("frames/" + PadNumber(i) + ".bmp", 16, 16, 0x102030);
    Write("tone.wav", WavBytes(kSoundRate, 1, SilenceThenTone(kSoundRate, 1, 0.25, 3.0)));
  }
  static std::string PadNumber(int n) {
    std::string s = std::to_string(n);
    return std::string(3 - s.size(), '0') + s;
  }
  int Run(std::vector<std::string> args) {
    err_.str("");
    std::ostringstream out;
    return RunCommandLine(args, out, err_);
  }
  std::ostringstream err_;
};

double OnsetSeconds(const DecodedAudio& audio) {
  for (std::size_t i = 0; i < audio.first_channel.size(); ++i) {
    if (std::fabs(audio.first_channel[i]) > 0.1F) return audio.start + double(i) / audio.rate;
  }
  return -1;
}

TEST_F(SoundExportTest, TheVideosSoundIsCutToTheRangeAndAligned) {
  struct Case {
    long long from;
    long long offset;
    double onset;  // seconds into the video; 0: sounding from the start
  };
  for (const Case& c : {Case{0, 0, 6 / 24.0}, Case{0, 4, 10 / 24.0}, Case{3, 4, 7 / 24.0},
                        Case{20, 4, 0}, Case{2, 30, 34 / 24.0}}) {
    SCOPED_TRACE("from " + std::to_string(c.from) + " offset " + std::to_string(c.offset));
    const std::string out = P("out.mp4");
    ASSERT_EQ(
        Run({"--export", out, "--force", "--fps", "24", "--from", std::to_string(c.from), "--audio",
             P("tone.wav"), "--audio-offset", std::to_string(c.offset), P("frames")}),
        kExitOk)
        << err_.str();
    const DecodedAudio audio = DecodeAudio(out);
    EXPECT_EQ(audio.codec, "aac");
    EXPECT_EQ(audio.rate, kSoundRate);
    const double video = (48.0 - double(c.from)) / 24;
    const double length = audio.start + double(audio.first_channel.size()) / audio.rate;
    EXPECT_NEAR(length, video, 1 / 24.0);
    EXPECT_NEAR(OnsetSeconds(audio), c.onset, 0.003);
    EXPECT_EQ(DecodeVideo(out).frames.size(), std::size_t(48 - c.from));
  }
}

TEST_F(SoundExportTest, ASoundFileThatCannotBeReadWritesNothing) {
  Write("broken.wav", {'R', 'I', 'F', 'F', 0, 0});
  for (const char* sound : {"missing.wav", "broken.wav"}) {
    EXPECT_EQ(Run({"--export", P("out.mp4"), "--audio", P(sound), P("frames")}), kExitFailed);
    const std::string said = err_.str();
    EXPECT_NE(said.find(sound), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_FALSE(std::filesystem::exists(P("out.mp4")));
  }
  EXPECT_EQ(Run({"--export", P("out.gif"), "--audio", P("missing.wav"), P("frames")}), kExitFailed);
  EXPECT_FALSE(std::filesystem::exists(P("out.gif")));
}

TEST_F(SoundExportTest, PicturesLeaveTheSoundOutAndSaySoOnce) {
  for (const char* out : {"out.gif", "out.webp"}) {
    ASSERT_EQ(Run({"--export", P(out), "--audio", P("tone.wav"), P("frames")}), kExitOk);
    const std::string said = err_.str();
    std::size_t count = 0;
    for (std::size_t at = said.find("no sound"); at != std::string::npos;
         at = said.find("no sound", at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, 1U) << said;
  }
}

TEST_F(SoundExportTest, TheSettingsSoundIsCarriedAndAMissingOneOnlyWarns) {
  Write("frames/Kestrin-animation.ini", {'s', 'o', 'u', 'n', 'd', '=', '.', '.', '/', 't', 'o', 'n',
                                         'e', '.', 'w', 'a', 'v', '\n'});
  ASSERT_EQ(Run({"--export", P("a.mp4"), "--fps", "24", P("frames")}), kExitOk) << err_.str();
  EXPECT_NEAR(OnsetSeconds(DecodeAudio(P("a.mp4"))), 6 / 24.0, 0.003);
  std::filesystem::remove(P("tone.wav"));
  ASSERT_EQ(Run({"--export", P("b.mp4"), "--fps", "24", P("frames")}), kExitOk);
  EXPECT_NE(err_.str().find("without it"), std::string::npos) << err_.str();
  EXPECT_THROW(DecodeAudio(P("b.mp4")), std::runtime_error);
}

// 48 frames at 24 fps are 2 s of a 3.25 s sound: one line says the sound
// is cut and how long a scene would hold the last drawing to its end; that
// scene length in the folder's settings ends the picture with the sound.
TEST_F(SoundExportTest, APictureShorterThanItsSoundIsSaidAndTheSceneLengthHoldsIt) {
  const auto lines = [](const std::string& said, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = said.find(part); at != std::string::npos; at = said.find(part, at + 1)) {
      ++count;
    }
    return count;
  };
  ASSERT_EQ(Run({"--export", P("a.mp4"), "--fps", "24", "--audio", P("tone.wav"), P("frames")}),
            kExitOk);
  EXPECT_EQ(lines(err_.str(),
                  "kestrin: The picture (2.00 s) is shorter than the sound (3.25 s): the sound is "
                  "cut where the picture ends. A scene length of 78 frames"),
            1U)
      << err_.str();
  const std::string settings = "rate=24\nscene_length=78\n";
  Write("frames/Kestrin-animation.ini",
        std::vector<std::uint8_t>(settings.begin(), settings.end()));
  ASSERT_EQ(Run({"--export", P("b.mp4"), "--audio", P("tone.wav"), P("frames")}), kExitOk);
  EXPECT_EQ(lines(err_.str(), "shorter than the sound"), 0U) << err_.str();
  EXPECT_EQ(DecodeVideo(P("b.mp4")).frames.size(), 78U);
  const DecodedAudio audio = DecodeAudio(P("b.mp4"));
  EXPECT_NEAR(audio.start + double(audio.first_channel.size()) / audio.rate, 3.25, 1 / 24.0);
  // A folder that chose skip keeps it: the scene length holds nothing.
  const std::string skip = "rate=24\ntiming=skip\nscene_length=78\n";
  Write("frames/Kestrin-animation.ini", std::vector<std::uint8_t>(skip.begin(), skip.end()));
  ASSERT_EQ(Run({"--export", P("c.mp4"), "--audio", P("tone.wav"), P("frames")}), kExitOk);
  EXPECT_EQ(lines(err_.str(), "Hold timing and a scene length of 78 frames"), 1U) << err_.str();
  EXPECT_EQ(DecodeVideo(P("c.mp4")).frames.size(), 48U);
}

}  // namespace
}  // namespace kestrin::animation
