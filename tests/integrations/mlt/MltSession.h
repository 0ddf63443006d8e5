/*
 * Runs MLT inside the test program and wraps its C handles for the tests. The Mlt environment
 * builds a module folder in the process's own folder, installs the log callback and starts the
 * factory before the tests run, then undoes this afterwards. A test makes a Profile, opens a
 * Producer with it, takes a Frame at a position, and reads picture or sound from that frame.
 * Picture and Sound borrow the frame's memory, so the Frame must outlive them, as the Profile must
 * outlive its producers.
 */
#pragma once
// MLT in the test process, as a host application has it: a module folder holding the
// veyra module and MLT's core module (links), the build's data folder, MLT's log
// captured, and small handles for profiles, producers and frames.
#include <framework/mlt.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "FrameCode.h"
#include "MltProjects.h"

namespace mlttest {

// Everything MLT logs while the process runs, one entry per call.
class Log {
 public:
  // A local static, because MLT's callback is a plain function and needs a log it can reach
  // without an argument; the mutex lets several threads write to it.
  static Log& Instance() {
    static Log log;
    return log;
  }
  void Add(const std::string& text) {
    const std::lock_guard lock(mMutex);
    mText += text;
  }
  std::string Text() {
    const std::lock_guard lock(mMutex);
    return mText;
  }
  void Clear() {
    const std::lock_guard lock(mMutex);
    mText.clear();
  }

 private:
  std::mutex mMutex;
  std::string mText;
};

inline void CaptureLog(void*, int level, const char* format, va_list arguments) {
  // MLT's levels grow with verbosity, so errors and warnings pass and informational or debug
  // messages are dropped.
  if (level > MLT_LOG_WARNING) return;
  char line[4096];
  // Longer messages are cut to 4095 characters and a terminator.
  std::vsnprintf(line, sizeof line, format, arguments);
  Log::Instance().Add(line);
}

class Mlt : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::filesystem::path modules = ProcessFolder() / "modules";
    std::filesystem::create_directories(modules);
    std::filesystem::create_symlink(VEYRA_MLT_MODULE, modules / "libmltveyra.so");
    std::filesystem::create_symlink(std::filesystem::path(VEYRA_MLT_SYSTEM_MODULE_DIR) / "libmltcore.so",
                                    modules / "libmltcore.so");
    ::setenv("MLT_DATA", VEYRA_MLT_DATA_DIR, 1);
    // Set before the factory starts, so that warnings logged while modules load are captured too.
    mlt_log_set_callback(CaptureLog);
    mlt_factory_init(modules.c_str());
  }
  void TearDown() override {
    // The factory closes while the module links still exist. Removing the folder then deletes the
    // links, not the modules they point to, and an error there is ignored.
    mlt_factory_close();
    std::error_code ignored;
    std::filesystem::remove_all(ProcessFolder(), ignored);
  }
};

struct ProfileCloser {
  void operator()(mlt_profile profile) const { mlt_profile_close(profile); }
};
using Profile = std::unique_ptr<mlt_profile_s, ProfileCloser>;

// A progressive, square-pixel profile of the size and rate given.
inline Profile MakeProfile(int num, int den, int width = 64, int height = 36) {
  Profile profile(mlt_profile_init(nullptr));
  profile->frame_rate_num = num;
  profile->frame_rate_den = den;
  profile->width = width;
  profile->height = height;
  profile->progressive = 1;
  profile->sample_aspect_num = profile->sample_aspect_den = 1;
  // With square pixels the display aspect equals width to height; 64:36 is 16:9 left unreduced.
  profile->display_aspect_num = width;
  profile->display_aspect_den = height;
  profile->is_explicit = 1;
  return profile;
}

struct ProducerCloser {
  void operator()(mlt_producer producer) const { mlt_producer_close(producer); }
};
using Producer = std::unique_ptr<mlt_producer_s, ProducerCloser>;

struct FrameCloser {
  void operator()(mlt_frame frame) const { mlt_frame_close(frame); }
};
using Frame = std::unique_ptr<mlt_frame_s, FrameCloser>;

// A failed opening gives an empty handle, which tests check as false; unique_ptr does not call its
// closer on null.
inline Producer OpenVeyra(const Profile& profile, const std::string& resource) {
  return Producer(mlt_factory_producer(profile.get(), "veyra", resource.c_str()));
}

inline mlt_properties Properties(const Producer& producer) { return MLT_PRODUCER_PROPERTIES(producer.get()); }

// The position counts from the producer's in point: with in at 30, position 17 shows clip frame
// 47. The returned handle owns the frame.
inline Frame FrameAt(const Producer& producer, int position) {
  mlt_producer_seek(producer.get(), position);
  mlt_frame frame = nullptr;
  mlt_service_get_frame(MLT_PRODUCER_SERVICE(producer.get()), &frame, 0);
  return Frame(frame);
}

// A frame's picture as MLT hands it over.
struct Picture {
  int error = -1;
  mlt_image_format format = mlt_image_none;
  int width = 0;
  int height = 0;
  const std::uint8_t* pixels = nullptr;

  // The frame index pixel (0,0) codes (RGBA: red, green, blue bytes).
  std::int64_t Code() const { return framecode::DecodeFrameIndex(pixels[2], pixels[1], pixels[0]); }
  std::vector<std::uint8_t> Bytes() const {
    // Four bytes a pixel holds for RGBA only: 64 x 36 gives 9216 bytes.
    return pixels ? std::vector<std::uint8_t>(pixels, pixels + std::size_t(width) * height * 4)
                  : std::vector<std::uint8_t>();
  }
};

inline Picture PictureOf(mlt_frame frame, mlt_image_format format = mlt_image_rgba, int width = 0, int height = 0) {
  Picture picture;
  picture.format = format;
  picture.width = width;
  picture.height = height;
  std::uint8_t* pixels = nullptr;
  // Format and size go in as the request and come back as what was delivered, so callers must
  // check them.
  picture.error = mlt_frame_get_image(frame, &pixels, &picture.format, &picture.width, &picture.height, 0);
  picture.pixels = pixels;
  return picture;
}

// A frame's sound as MLT hands it over: interleaved floats.
struct Sound {
  int error = -1;
  mlt_audio_format format = mlt_audio_none;
  int frequency = 0;
  int channels = 0;
  int samples = 0;
  const float* data = nullptr;
};

// Zero samples leaves the count to the producer, such as 1920 at 25 frames a second and 48 kHz.
inline Sound SoundOf(mlt_frame frame, int frequency = 48000, int channels = 2, int samples = 0) {
  Sound sound;
  sound.format = mlt_audio_f32le;
  sound.frequency = frequency;
  sound.channels = channels;
  sound.samples = samples;
  void* data = nullptr;
  sound.error = mlt_frame_get_audio(frame, &data, &sound.format, &sound.frequency, &sound.channels, &sound.samples);
  sound.data = static_cast<const float*>(data);
  return sound;
}

}  // namespace mlttest
