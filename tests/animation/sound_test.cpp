// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/sound.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <tuple>

#include "cli/command_line.h"
#include "support/decoders.h"
#include "support/frame_folder.h"
#include "support/sound_encoder.h"
#include "support/sound_file.h"

namespace kestrin::animation {
namespace {

using testing::DecodeAudio;
using testing::DecodedAudio;
using testing::DecodeVideo;
using testing::SilenceThenTone;
using testing::WavBytes;

std::shared_ptr<const Sound> ToneSound(double silence, double tone, int channels = 1) {
  return std::make_shared<Sound>(channels, SilenceThenTone(kSoundRate, channels, silence, tone));
}

// Frame number `frame`'s slice of a waveform that starts at frame `offset`.
WaveSlice SliceAt(const std::vector<WaveSlice>& wave, long long offset, long long frame) {
  const long long k = frame - offset;
  return k >= 0 && k < static_cast<long long>(wave.size()) ? wave[static_cast<std::size_t>(k)]
                                                           : WaveSlice{};
}

std::vector<std::int16_t> ReadAll(SoundReader& reader, long long at, long long count) {
  std::vector<std::int16_t> out(static_cast<std::size_t>(count * reader.Channels()));
  reader.Read(at, count, out.data());
  return out;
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
  const std::vector<WaveSlice> slices = Waveform(ToneSound(0.5, 1.0), 24);
  ASSERT_EQ(slices.size(), 36U);
  for (int f = 0; f < 14; ++f) EXPECT_EQ(SliceAt(slices, 2, f), WaveSlice{}) << "frame " << f;
  for (int f = 14; f < 38; ++f) {
    EXPECT_NEAR(SliceAt(slices, 2, f).high, 0.5, 0.01) << "frame " << f;
    EXPECT_NEAR(SliceAt(slices, 2, f).low, -0.5, 0.01) << "frame " << f;
    EXPECT_NEAR(SliceAt(slices, 2, f).loudness, 0.5 / std::sqrt(2.0), 0.01) << "frame " << f;
  }
  for (int f = 38; f < 40; ++f) EXPECT_EQ(SliceAt(slices, 2, f), WaveSlice{}) << "after, " << f;
}

TEST(WaveformTest, StereoSlicesTakeBothChannelsAndTheLastIsWhatIsLeft) {
  std::vector<std::int16_t> samples(2 * kSoundRate + 2 * 100, 0);
  for (std::size_t i = 0; i < samples.size(); i += 2) samples[i + 1] = -16384;
  samples[samples.size() - 2] = 8192;  // in the last, short slice
  const std::vector<WaveSlice> slices = Waveform(std::make_shared<Sound>(2, samples), 1);
  ASSERT_EQ(slices.size(), 2U);
  EXPECT_FLOAT_EQ(slices[0].low, -0.5F);
  EXPECT_FLOAT_EQ(slices[0].high, 0.0F);
  EXPECT_FLOAT_EQ(slices[1].high, 0.25F);
}

TEST(MixChannelsTest, MonoIsDoubledAndStereoMixedDown) {
  const std::int16_t mono[] = {100, 200};
  std::int16_t out[4] = {};
  MixChannels(mono, 1, 2, 2, out);
  EXPECT_EQ(std::vector<std::int16_t>(out, out + 4),
            (std::vector<std::int16_t>{100, 100, 200, 200}));
  const std::int16_t stereo[] = {100, 300, -4, 2};
  MixChannels(stereo, 2, 2, 1, out);
  EXPECT_EQ(std::vector<std::int16_t>(out, out + 2), (std::vector<std::int16_t>{200, -1}));
}

TEST(SoundReaderTest, AHeldSoundIsSilenceOutsideIt) {
  SoundReader reader(std::make_shared<Sound>(1, std::vector<std::int16_t>{100, 200}));
  EXPECT_EQ(ReadAll(reader, -1, 4), (std::vector<std::int16_t>{0, 100, 200, 0}));
}

TEST(SoundPathTest, RelativeToTheFramesFolder) {
  EXPECT_EQ(SoundPathIn("/a/frames", "voice.wav"), "/a/frames/voice.wav");
  EXPECT_EQ(SoundPathIn("/a/frames", "/b/voice.wav"), "/b/voice.wav");
  EXPECT_EQ(SoundPathFor("/a/frames", "/a/frames/voice.wav"), "voice.wav");
  EXPECT_EQ(SoundPathFor("/a/frames", "/a/sound/voice.wav"), "../sound/voice.wav");
}

class SoundFileTest : public testing::FrameFolderTest {};

TEST_F(SoundFileTest, AWavIsResampledToTheFixedRateAndItsWaveformMadeOnTheWay) {
  // 44.1 kHz stereo, 0.25 s of silence and 0.5 s of tone.
  Write("voice.wav", WavBytes(44100, 2, SilenceThenTone(44100, 2, 0.25, 0.5)));
  const OpenedSound opened = OpenSound(P("voice.wav"), "voice.wav", 4);
  EXPECT_EQ(opened.sound->Channels(), 2);
  EXPECT_NEAR(static_cast<double>(opened.sound->Length()), 0.75 * kSoundRate, 64);
  const std::vector<WaveSlice>& slices = opened.waveform;
  ASSERT_EQ(slices.size(), 3U);
  EXPECT_LT(slices[0].high, 0.01);
  EXPECT_NEAR(slices[1].high, 0.5, 0.02);
  EXPECT_NEAR(slices[2].high, 0.5, 0.02);
  // The same as a waveform made from the samples read back.
  EXPECT_EQ(Waveform(opened.sound, 4), slices);
}

TEST_F(SoundFileTest, FilesThatAreNoSoundSayWhyInOneLine) {
  Write("text.wav", {'h', 'e', 'l', 'l', 'o', '\n'});
  std::vector<std::uint8_t> cut = WavBytes(48000, 1, SilenceThenTone(48000, 1, 0, 0.1));
  cut.resize(30);
  Write("cut.wav", cut);
  Frame("000.bmp", 4, 4, 0);
  std::filesystem::create_directory(P("folder.wav"));
  // Headers a fuzzer made: a rate of 1.8 GHz, and 56,257 channels; FFmpeg
  // runs out of memory for either, yet the file is what is wrong.
  std::vector<std::uint8_t> fast = WavBytes(44100, 2, SilenceThenTone(44100, 2, 0, 0.1));
  fast[24] = 0x44, fast[25] = 0xAC, fast[26] = 0x00, fast[27] = 0x6F;
  Write("fast.wav", fast);
  std::vector<std::uint8_t> wide = WavBytes(44100, 2, SilenceThenTone(44100, 2, 0, 0.1));
  wide[22] = 0xC1, wide[23] = 0xDB;
  Write("wide.wav", wide);
  struct Case {
    const char* name;
    SoundError::Kind kind;
  };
  for (const Case& c :
       {Case{"none.wav", SoundError::Kind::kMissing},
        Case{"text.wav", SoundError::Kind::kUnreadable},
        Case{"cut.wav", SoundError::Kind::kUnreadable}, Case{"000.bmp", SoundError::Kind::kNoSound},
        Case{"folder.wav", SoundError::Kind::kUnreadable},
        Case{"fast.wav", SoundError::Kind::kUnreadable},
        Case{"wide.wav", SoundError::Kind::kUnreadable}}) {
    try {
      OpenSound(P(c.name), c.name);
      ADD_FAILURE() << c.name << " was taken";
    } catch (const std::bad_alloc&) {
      ADD_FAILURE() << c.name << ": out of memory";
    } catch (const SoundError& e) {
      EXPECT_EQ(e.What(), c.kind) << c.name << ": " << e.what();
      const std::string line = e.what();
      EXPECT_NE(line.find(c.name), std::string::npos) << line;
      EXPECT_EQ(line.find('\n'), std::string::npos) << line;
      EXPECT_EQ(e.Said().values.at(0), c.name);
    }
  }
}

// Runs `body` in a child process that SIGALRM ends after 10 s, so a call
// that waits for ever fails the test instead of hanging it; passes when the
// body returns true.
void ExpectPromptly(const std::function<bool()>& body, const std::string& what) {
  EXPECT_EXIT(
      {
        alarm(10);
        std::exit(body() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "")
      << what;
}

TEST_F(SoundFileTest, AFifoOrADeviceIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo(P("pipe.wav").c_str(), 0644), 0);  // opening it to read would wait
  std::filesystem::create_symlink(P("pipe.wav"), P("link.wav"));
  for (const std::string& path : {P("pipe.wav"), P("link.wav"), std::string("/dev/zero")}) {
    ExpectPromptly(
        [&path] {
          try {
            OpenSound(path, "x.wav");
          } catch (const SoundError& e) {
            return e.What() == SoundError::Kind::kUnreadable &&
                   std::string(e.what()) ==
                       "cannot read the sound x.wav: it is not a regular file" &&
                   // A line of its own, which a window words whole.
                   std::string(e.Said().text) ==
                       "cannot read the sound %1: it is not a regular file" &&
                   e.Said().values.at(0) == "x.wav";
          }
          return false;
        },
        path);
  }
}

TEST_F(SoundFileTest, TheFileIsReadThroughWhatWasOpenedEvenWhenAFifoTakesItsName) {
  Write("tone.wav", WavBytes(kSoundRate, 1, SilenceThenTone(kSoundRate, 1, 0.1, 1.0)));
  const std::shared_ptr<const Sound> sound = OpenSound(P("tone.wav")).sound;
  SoundReader first(sound);
  const std::vector<std::int16_t> before = ReadAll(first, 0, sound->Length());
  ASSERT_EQ(mkfifo(P("pipe").c_str(), 0644), 0);
  std::filesystem::rename(P("pipe"), P("tone.wav"));
  ExpectPromptly(
      [&] {
        SoundReader again(sound);
        return ReadAll(again, 0, sound->Length()) == before;
      },
      "read after the swap");
}

TEST_F(SoundFileTest, NoOtherFileIsOpenedForIt) {
  // A playlist naming a sound beside it: FFmpeg's concat demuxer would
  // read that file (or any it names), but only the file chosen is read.
  Write("tone.wav", WavBytes(kSoundRate, 1, SilenceThenTone(kSoundRate, 1, 0.1, 1.0)));
  const std::string list = "ffconcat version 1.0\nfile tone.wav\n";
  Write("list.wav", std::vector<std::uint8_t>(list.begin(), list.end()));
  try {
    OpenSound(P("list.wav"), "list.wav");
    ADD_FAILURE() << "the list was taken as a sound";
  } catch (const SoundError& e) {
    EXPECT_EQ(e.What(), SoundError::Kind::kUnreadable) << e.what();
  }
}

TEST_F(SoundFileTest, ReadingStopsWhenCancelled) {
  Write("tone.wav", WavBytes(kSoundRate, 2, SilenceThenTone(kSoundRate, 2, 0, 20.0)));
  int asked = 0;
  EXPECT_THROW(OpenSound(P("tone.wav"), "tone.wav", 24, [&asked] { return ++asked > 20; }),
               SoundCancelled);
  EXPECT_LT(asked, 40);
  std::atomic<bool> stop{true};
  const FolderSound loaded =
      LoadFolderSound(Dir(), "tone.wav", 24, [&stop] { return stop.load(); });
  EXPECT_EQ(loaded.sound, nullptr);
  EXPECT_FALSE(loaded.problem.has_value()) << loaded.problem->InEnglish();
}

// A sound in each format the tests can write, 6 s of noise under a gliding
// tone, read anywhere: a reader that starts again in the middle of the
// file gives the samples one decode from the start gives, at the same
// places. Opus's decoder settles to within one step of 32768; FFmpeg's AAC
// coder fills some bands with noise the decoder makes up afresh (perceptual
// noise substitution), so there the samples are only nearly the same, and
// in place: far closer than one sample off.
struct RestartCase {
  testing::SoundFormat format;
  int rate = 0;
  int channels = 0;
  int off_by = 0;  // at most, in any sample
  bool exact = true;
};

class SoundRestartTest : public testing::FrameFolderTest,
                         public ::testing::WithParamInterface<RestartCase> {};

// The energy of got - all[at + lag ...] against that of all's.
double Misfit(const std::vector<std::int16_t>& got, const std::vector<std::int16_t>& all,
              long long at, long long lag, int channels) {
  double misfit = 0;
  double energy = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    const double x = all[static_cast<std::size_t>((at + lag) * channels) + i];
    misfit += (got[i] - x) * (got[i] - x);
    energy += x * x;
  }
  return misfit / energy;
}

TEST_P(SoundRestartTest, ReadsAnywhereGiveTheSamplesOfOneDecodeFromTheStart) {
  const RestartCase& c = GetParam();
  const std::vector<std::int16_t> made = testing::GlideAndNoise(c.rate, c.channels, 6.0);
  if (std::string(c.format.encoder) == "pcm_s16le") {
    Write(c.format.file, WavBytes(c.rate, c.channels, made));
  } else {
    testing::EncodeSoundFile(P(c.format.file), c.format, c.rate, c.channels, made);
  }
  const std::shared_ptr<const Sound> sound = OpenSound(P(c.format.file)).sound;
  const long long length = sound->Length();
  const int ch = sound->Channels();
  EXPECT_NEAR(static_cast<double>(length), 6.0 * kSoundRate, 0.1 * kSoundRate);
  SoundReader whole(sound, SoundReader::Mode::kFromStart);
  std::vector<std::int16_t> all(static_cast<std::size_t>(length * ch));
  for (long long at = 0; at < length; at += 4096) {
    whole.Read(at, std::min<long long>(4096, length - at), all.data() + at * ch);
  }
  EXPECT_EQ(whole.Moved().from_start, 1);
  SoundReader reader(sound);
  for (const double seconds : {4.3, 1.1, 5.0, 2.713, 0.01, 5.5}) {
    SCOPED_TRACE("at " + std::to_string(seconds) + " s");
    const auto at = static_cast<long long>(seconds * kSoundRate);
    const std::vector<std::int16_t> got = ReadAll(reader, at, kSoundRate / 10);
    if (c.exact) {
      int worst = 0;
      for (std::size_t i = 0; i < got.size(); ++i) {
        worst = std::max(worst, std::abs(got[i] - all[static_cast<std::size_t>(at * ch) + i]));
      }
      EXPECT_LE(worst, c.off_by);
    } else {
      const double in_place = Misfit(got, all, at, 0, ch);
      EXPECT_LT(in_place, 0.5 * Misfit(got, all, at, 1, ch));
      EXPECT_LT(in_place, 0.5 * Misfit(got, all, at, -1, ch));
    }
  }
  // Every read far from the last one started at a restart point; only the
  // one near the start decoded the file from there.
  EXPECT_EQ(reader.Moved().from_start, 1);
  EXPECT_EQ(reader.Moved().restarts, 5);
}

INSTANTIATE_TEST_SUITE_P(Formats, SoundRestartTest,
                         ::testing::Values(RestartCase{{"wav", "pcm_s16le", "a.wav"}, 44100, 2},
                                           RestartCase{{"wav", "pcm_s16le", "a.wav"}, 48000, 1},
                                           RestartCase{{"wav", "pcm_s16le", "a.wav"}, 22050, 1},
                                           RestartCase{{"flac", "flac", "a.flac"}, 96000, 2},
                                           RestartCase{{"ogg", "libopus", "a.opus"}, 48000, 2, 1},
                                           RestartCase{{"ogg", "libvorbis", "a.ogg"}, 44100, 2},
                                           RestartCase{{"mp3", "libmp3lame", "a.mp3"}, 44100, 2},
                                           RestartCase{
                                               {"mp4", "aac", "a.m4a"}, 48000, 1, 0, false}),
                         // Named by encoder, rate and channels: the same on every run.
                         [](const ::testing::TestParamInfo<RestartCase>& info) {
                           return std::string(info.param.format.encoder) + "_" +
                                  std::to_string(info.param.rate) + "_" +
                                  std::to_string(info.param.channels);
                         });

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
  long Lines() const {
    const std::string said = err_.str();
    return std::count(said.begin(), said.end(), '\n');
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

TEST_F(SoundExportTest, AFifoAsTheSoundIsOneLineAtOnce) {
  ASSERT_EQ(mkfifo(P("pipe.wav").c_str(), 0644), 0);  // opening it to read would wait
  const std::string settings = "sound=../pipe.wav\n";
  Write("frames/Kestrin-animation.ini",
        std::vector<std::uint8_t>(settings.begin(), settings.end()));
  const auto said = [this](const std::string& words) {
    const std::string text = err_.str();
    return text.find(words) != std::string::npos;
  };
  // --audio's file must be read: an error, nothing written.
  ExpectPromptly(
      [&] {
        return Run({"--export", P("a.mp4"), "--audio", P("pipe.wav"), P("frames")}) ==
                   kExitFailed &&
               said("pipe.wav: it is not a regular file\n") && Lines() == 1 &&
               !std::filesystem::exists(P("a.mp4"));
      },
      "--audio");
  // The settings' sound: one line, and the video without it.
  ExpectPromptly(
      [&] {
        return Run({"--export", P("b.mp4"), P("frames")}) == kExitOk &&
               said("../pipe.wav: it is not a regular file; the video is written without it") &&
               std::filesystem::exists(P("b.mp4"));
      },
      "sound=");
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
