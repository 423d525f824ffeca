// SPDX-License-Identifier: MIT
// One recording file: Matroska with H.264 video (yuv420p, the picture doubled) on a millisecond clock and,
// when asked, 16 kHz stereo FLAC. Used from one thread at a time; the first failure ends all writing.
#pragma once

#include "record/PictureScaler.h"
#include "vision/CameraFrame.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

class CMatroskaWriter {
  public:
    CMatroskaWriter();
    // Frees everything; a file not finished is left as far as it was written.
    ~CMatroskaWriter();
    CMatroskaWriter(const CMatroskaWriter&) = delete;
    CMatroskaWriter& operator=(const CMatroskaWriter&) = delete;

    // Opens the encoders and writes the file's header over whatever path holds.
    bool Open(const std::filesystem::path& path, bool withSound);
    // Pictures go in at increasing times; one that comes too soon is moved a millisecond on.
    bool WritePicture(const PhotoBuffer& picture, std::int64_t millis);
    // Stereo pairs of signed 16-bit little-endian samples; ignored when opened without sound.
    bool WriteSound(std::span<const std::uint8_t> pairs);
    bool WriteSilence(std::int64_t pairs);
    // Shows the last picture until endMillis, drains the encoders and completes the file.
    bool Finish(std::int64_t endMillis);

    std::int64_t Bytes() const { return m_bytes; }
    // Why the last operation that failed did so; empty while none has.
    const std::string& Error() const { return m_error; }

  private:
    bool OpenVideo();
    bool OpenSound();
    bool AddStream(AVCodecContext* codec, AVStream*& stream);
    bool SoundFrameReady();
    bool Encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame);
    // Each keeps the first failure's reason and returns false.
    bool Fail(std::string reason);
    bool Fail(const std::string& what, int code); // with FFmpeg's text for code
    bool WriteFailed(int code);                   // writing the file
    void UpdateBytes();

    std::string m_path;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_video = nullptr;
    AVCodecContext* m_sound = nullptr;
    AVStream* m_videoStream = nullptr;
    AVStream* m_soundStream = nullptr;
    AVFrame* m_picture = nullptr; // the last picture given, kept for Finish
    AVFrame* m_soundFrame = nullptr;
    AVPacket* m_packet = nullptr;
    CPictureScaler m_scaler;
    std::int64_t m_lastMillis = -1;
    int m_soundFill = 0; // pairs in m_soundFrame
    std::int64_t m_soundPts = 0;
    std::int64_t m_bytes = 0;
    bool m_failed = false;
    std::string m_error;
};
