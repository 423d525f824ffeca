// SPDX-License-Identifier: MIT
// libavformat's Matroska muxer fed by libavcodec's libx264 and FLAC encoders. FFmpeg's own log is silenced:
// every failure comes back as a result with its reason.
#include "record/MatroskaWriter.h"

#include "platform/TickClock.h"
#include "record/AudioTimeline.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kVideoEncoder = "libx264";
// Visually lossless at the picture's size; a fast preset keeps the encoder's share of a core small.
constexpr const char* kVideoQuality = "18";
constexpr const char* kVideoPreset = "veryfast";
// A key picture every 5 s at a picture a tick, for seeking.
constexpr int kKeyPictureInterval = 5 * kTicksPerSecond;
// Clusters of at most a second, each written through to the file as it closes (flush_packets): the size
// shown is what is on disk, a full disk is reported within a second, and a crash loses at most a second.
constexpr const char* kClusterMillis = "1000";

constexpr const char* kNoVideoEncoder = "This FFmpeg has no H.264 encoder (libx264)";
constexpr const char* kNoSoundEncoder = "This FFmpeg has no FLAC encoder";
constexpr const char* kVideoEncoderFailed = "Cannot start the H.264 encoder";
constexpr const char* kSoundEncoderFailed = "Cannot start the FLAC encoder";
constexpr const char* kCannotWrite = "Cannot write ";

std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

CMatroskaWriter::CMatroskaWriter() = default;

CMatroskaWriter::~CMatroskaWriter() {
    if (m_format && m_format->pb)
        avio_closep(&m_format->pb);
    avformat_free_context(m_format);
    avcodec_free_context(&m_video);
    avcodec_free_context(&m_sound);
    av_frame_free(&m_picture);
    av_frame_free(&m_soundFrame);
    av_packet_free(&m_packet);
}

bool CMatroskaWriter::Open(const std::filesystem::path& path, bool withSound) {
    av_log_set_level(AV_LOG_QUIET);
    m_path = path.string();
    if (int code = avformat_alloc_output_context2(&m_format, nullptr, "matroska", nullptr); code < 0)
        return WriteFailed(code);
    m_packet = av_packet_alloc();
    if (!m_packet)
        return WriteFailed(AVERROR(ENOMEM));
    if (!OpenVideo() || (withSound && !OpenSound()))
        return false;
    // "file:" keeps a colon in the folder's name from being read as a protocol.
    if (int code = avio_open(&m_format->pb, ("file:" + m_path).c_str(), AVIO_FLAG_WRITE); code < 0)
        return WriteFailed(code);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "cluster_time_limit", kClusterMillis, 0);
    m_format->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    const int code = avformat_write_header(m_format, &options);
    av_dict_free(&options);
    if (code < 0)
        return WriteFailed(code);
    UpdateBytes();
    return true;
}

bool CMatroskaWriter::OpenVideo() {
    const AVCodec* codec = avcodec_find_encoder_by_name(kVideoEncoder);
    if (!codec)
        return Fail(kNoVideoEncoder);
    m_video = avcodec_alloc_context3(codec);
    m_picture = av_frame_alloc();
    if (!m_video || !m_picture || !m_scaler.Open())
        return Fail(kVideoEncoderFailed, AVERROR(ENOMEM));
    m_video->width = kRecordWidth;
    m_video->height = kRecordHeight;
    m_video->pix_fmt = AV_PIX_FMT_YUV420P;
    m_video->time_base = {1, 1000};
    m_video->gop_size = kKeyPictureInterval;
    // Without reordered pictures each packet's decoding time is its own picture's: Matroska stores no
    // decoding times, and a reader that has to guess them finds equal or falling ones.
    m_video->max_b_frames = 0;
    // The picture is small: one thread keeps the encoder from competing with the panel for the cores.
    m_video->thread_count = 1;
    // What libswscale's RGB to YUV conversion produces.
    m_video->colorspace = AVCOL_SPC_SMPTE170M;
    m_video->color_range = AVCOL_RANGE_MPEG;
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        m_video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(m_video->priv_data, "preset", kVideoPreset, 0);
    av_opt_set(m_video->priv_data, "crf", kVideoQuality, 0);
    if (int code = avcodec_open2(m_video, codec, nullptr); code < 0)
        return Fail(kVideoEncoderFailed, code);
    m_picture->format = m_video->pix_fmt;
    m_picture->width = kRecordWidth;
    m_picture->height = kRecordHeight;
    if (int code = av_frame_get_buffer(m_picture, 0); code < 0)
        return Fail(kVideoEncoderFailed, code);
    return AddStream(m_video, m_videoStream);
}

bool CMatroskaWriter::OpenSound() {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FLAC);
    if (!codec)
        return Fail(kNoSoundEncoder);
    m_sound = avcodec_alloc_context3(codec);
    m_soundFrame = av_frame_alloc();
    if (!m_sound || !m_soundFrame)
        return Fail(kSoundEncoderFailed, AVERROR(ENOMEM));
    m_sound->sample_fmt = AV_SAMPLE_FMT_S16;
    m_sound->sample_rate = kAudioSampleRate;
    av_channel_layout_default(&m_sound->ch_layout, kAudioChannels);
    m_sound->time_base = {1, kAudioSampleRate};
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        m_sound->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int code = avcodec_open2(m_sound, codec, nullptr); code < 0)
        return Fail(kSoundEncoderFailed, code);
    m_soundFrame->format = m_sound->sample_fmt;
    m_soundFrame->sample_rate = m_sound->sample_rate;
    m_soundFrame->nb_samples = m_sound->frame_size;
    if (int code = av_channel_layout_copy(&m_soundFrame->ch_layout, &m_sound->ch_layout); code < 0)
        return Fail(kSoundEncoderFailed, code);
    if (int code = av_frame_get_buffer(m_soundFrame, 0); code < 0)
        return Fail(kSoundEncoderFailed, code);
    return AddStream(m_sound, m_soundStream);
}

bool CMatroskaWriter::AddStream(AVCodecContext* codec, AVStream*& stream) {
    stream = avformat_new_stream(m_format, nullptr);
    if (!stream)
        return WriteFailed(AVERROR(ENOMEM));
    stream->time_base = codec->time_base;
    if (int code = avcodec_parameters_from_context(stream->codecpar, codec); code < 0)
        return WriteFailed(code);
    return true;
}

bool CMatroskaWriter::WritePicture(const PhotoBuffer& picture, std::int64_t millis) {
    if (m_failed)
        return false;
    if (int code = av_frame_make_writable(m_picture); code < 0)
        return Fail(kVideoEncoderFailed, code);
    m_scaler.Convert(picture, *m_picture);
    // Two pictures may arrive within one millisecond; the muxer needs increasing times.
    m_lastMillis = std::max(millis, m_lastMillis + 1);
    m_picture->pts = m_lastMillis;
    return Encode(m_video, m_videoStream, m_picture);
}

bool CMatroskaWriter::WriteSound(std::span<const std::uint8_t> pairs) {
    if (!m_sound)
        return !m_failed;
    std::size_t offset = 0;
    while (offset + kPairBytes <= pairs.size()) {
        if (!SoundFrameReady())
            return false;
        const std::size_t take =
            std::min<std::size_t>((pairs.size() - offset) / kPairBytes, m_sound->frame_size - m_soundFill);
        std::memcpy(m_soundFrame->data[0] + m_soundFill * kPairBytes, pairs.data() + offset,
                    take * kPairBytes);
        m_soundFill += static_cast<int>(take);
        offset += take * kPairBytes;
    }
    return SoundFrameReady();
}

bool CMatroskaWriter::WriteSilence(std::int64_t pairs) {
    if (!m_sound)
        return !m_failed;
    while (pairs > 0) {
        if (!SoundFrameReady())
            return false;
        const int take = static_cast<int>(std::min<std::int64_t>(pairs, m_sound->frame_size - m_soundFill));
        std::memset(m_soundFrame->data[0] + m_soundFill * kPairBytes, 0, take * kPairBytes);
        m_soundFill += take;
        pairs -= take;
    }
    return SoundFrameReady();
}

// Encodes the sound frame once it is full and makes it writable again.
bool CMatroskaWriter::SoundFrameReady() {
    if (m_failed)
        return false;
    if (m_soundFill == m_sound->frame_size) {
        m_soundFrame->pts = m_soundPts;
        m_soundPts += m_soundFill;
        m_soundFill = 0;
        if (!Encode(m_sound, m_soundStream, m_soundFrame))
            return false;
    }
    if (m_soundFill == 0)
        if (int code = av_frame_make_writable(m_soundFrame); code < 0)
            return Fail(kSoundEncoderFailed, code);
    return true;
}

bool CMatroskaWriter::Finish(std::int64_t endMillis) {
    if (m_failed)
        return false;
    if (m_lastMillis >= 0 && endMillis > m_lastMillis) {
        m_picture->pts = m_lastMillis = endMillis;
        if (!Encode(m_video, m_videoStream, m_picture))
            return false;
    }
    if (!Encode(m_video, m_videoStream, nullptr))
        return false;
    if (m_sound) {
        if (m_soundFill > 0) {
            // A short last frame: libavcodec pads it where the encoder needs a whole one.
            m_soundFrame->nb_samples = m_soundFill;
            m_soundFrame->pts = m_soundPts;
            m_soundPts += m_soundFill;
            m_soundFill = 0;
            if (!Encode(m_sound, m_soundStream, m_soundFrame))
                return false;
        }
        if (!Encode(m_sound, m_soundStream, nullptr))
            return false;
    }
    if (int code = av_write_trailer(m_format); code < 0)
        return WriteFailed(code);
    if (int code = avio_closep(&m_format->pb); code < 0)
        return WriteFailed(code);
    // The trailer seeks back into the header, so the last position is not the size.
    std::error_code error;
    if (const auto size = std::filesystem::file_size(m_path, error); !error)
        m_bytes = static_cast<std::int64_t>(size);
    return true;
}

// Sends one frame (nullptr drains the encoder) and writes every packet that comes out.
bool CMatroskaWriter::Encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame) {
    if (int code = avcodec_send_frame(codec, frame); code < 0)
        return WriteFailed(code);
    for (;;) {
        const int code = avcodec_receive_packet(codec, m_packet);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return true;
        if (code < 0)
            return WriteFailed(code);
        av_packet_rescale_ts(m_packet, codec->time_base, stream->time_base);
        m_packet->stream_index = stream->index;
        const int written = av_interleaved_write_frame(m_format, m_packet);
        if (written < 0)
            return WriteFailed(written);
        UpdateBytes();
    }
}

bool CMatroskaWriter::Fail(std::string reason) {
    if (!m_failed) {
        m_failed = true;
        m_error = std::move(reason);
    }
    return false;
}

bool CMatroskaWriter::Fail(const std::string& what, int code) {
    return Fail(what + ": " + ErrorText(code));
}

bool CMatroskaWriter::WriteFailed(int code) {
    return Fail(kCannotWrite + m_path, code);
}

void CMatroskaWriter::UpdateBytes() {
    if (m_format->pb)
        m_bytes = std::max(m_bytes, avio_tell(m_format->pb));
}
