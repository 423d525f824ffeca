// SPDX-License-Identifier: MIT
#include "tests/support/RecordingReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Demuxes and decodes a whole media file into a Recording, and measures the result against what
// was put in. ReadRecording makes one RecordingReader per file; its Read opens a Decoder for the
// video and the sound stream, feeds packets to them in file order, then drains both. Decoded
// frames become BGR pictures or are appended to the sound. The free functions at the end compare
// pictures, measure loudness and locate a stretch of sound.
struct Decoder {
    AVCodecContext* codec = nullptr;
    int stream = -1;
    ~Decoder() { avcodec_free_context(&codec); }
    // Copies the stream's parameters into the context before opening it, since the codec needs its
    // size, format and extra data by then. An unknown codec leaves found null, which the return
    // expression tests before using it.
    bool Open(AVFormatContext* format, int index) {
        const AVCodec* found = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
        codec = avcodec_alloc_context3(found);
        stream = index;
        return found && codec &&
               avcodec_parameters_to_context(codec, format->streams[index]->codecpar) >= 0 &&
               avcodec_open2(codec, found, nullptr) >= 0;
    }
};

class RecordingReader {
  public:
    // Each pointer starts null and these calls accept null, so Read can return early at any point
    // and leave the clean-up to this.
    ~RecordingReader() {
        sws_freeContext(m_sws);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avformat_close_input(&m_format);
    }

    std::optional<Recording> Read(const std::filesystem::path& path) {
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        if (avformat_open_input(&m_format, path.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(m_format, nullptr) < 0)
            return std::nullopt;
        m_recording.streams = static_cast<int>(m_format->nb_streams);
        // The duration counts in units of 1/AV_TIME_BASE second: 2,500,000 becomes 2.5. A file
        // without one keeps the -1 default.
        if (m_format->duration != AV_NOPTS_VALUE)
            m_recording.seconds = static_cast<double>(m_format->duration) / AV_TIME_BASE;
        for (unsigned i = 0; i < m_format->nb_streams; ++i) {
            const AVCodecParameters* p = m_format->streams[i]->codecpar;
            if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
                m_recording.videoCodec = p->codec_id;
                m_recording.width = p->width;
                m_recording.height = p->height;
                if (!m_video.Open(m_format, static_cast<int>(i)))
                    return std::nullopt;
            } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
                m_recording.soundCodec = p->codec_id;
                m_recording.sampleRate = p->sample_rate;
                m_recording.channels = p->ch_layout.nb_channels;
                if (!m_sound.Open(m_format, static_cast<int>(i)))
                    return std::nullopt;
            }
        }
        while (av_read_frame(m_format, m_packet) >= 0) {
            // A stream that was not found keeps index -1, which no packet carries. Packets of
            // other streams get no decoder and are skipped.
            Decoder* decoder = m_packet->stream_index == m_video.stream   ? &m_video
                               : m_packet->stream_index == m_sound.stream ? &m_sound
                                                                          : nullptr;
            // Stamps are taken before decoding because the packet is unreferenced right after it.
            if (decoder != nullptr)
                (decoder == &m_video ? m_recording.videoStamps : m_recording.soundStamps)
                    .push_back(m_packet->dts);
            bool taken = !decoder || Decode(*decoder, m_packet);
            av_packet_unref(m_packet);
            if (!taken)
                return std::nullopt;
        }
        // A null packet tells the decoder that the input has ended, so it hands out frames it
        // still holds back. Without this the last pictures or sounds could be missing.
        for (Decoder* decoder : {&m_video, &m_sound})
            if (decoder->codec && !Decode(*decoder, nullptr))
                return std::nullopt;
        return m_recording;
    }

  private:
    // One packet can yield no frame, one or several, so frames are taken until the decoder asks
    // for more input (EAGAIN) or is drained (EOF). Both count as success. Emptying it each time
    // also means the next send finds room.
    bool Decode(Decoder& decoder, const AVPacket* packet) {
        if (avcodec_send_packet(decoder.codec, packet) < 0)
            return false;
        for (;;) {
            const int code = avcodec_receive_frame(decoder.codec, m_frame);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return true;
            if (code < 0)
                return false;
            // The decoder is told apart by its address, so callers must pass m_video or m_sound
            // itself, not a copy.
            bool kept = &decoder == &m_video ? KeepPicture() : KeepSound();
            av_frame_unref(m_frame);
            if (!kept)
                return false;
        }
    }

    // Refuses a picture of any size but the recorded one, which makes the whole read fail.
    bool KeepPicture() {
        if (m_frame->width != kRecordedWidth || m_frame->height != kRecordedHeight)
            return false;
        // Source and target sizes are equal, so this converts the pixel format without scaling.
        // The context is reused while the frame format stays the same.
        m_sws =
            sws_getCachedContext(m_sws, kRecordedWidth, kRecordedHeight,
                                 static_cast<AVPixelFormat>(m_frame->format), kRecordedWidth, kRecordedHeight,
                                 AV_PIX_FMT_BGR24, SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        std::vector<std::uint8_t> bgr(static_cast<std::size_t>(kRecordedWidth * kRecordedHeight * 3));
        std::uint8_t* target[] = {bgr.data()};
        const int stride[] = {kRecordedWidth * 3};
        sws_scale(m_sws, m_frame->data, m_frame->linesize, 0, kRecordedHeight, target, stride);
        // The first picture is copied because the same buffer then moves into last. With a single
        // picture, both hold it.
        if (m_recording.pictures++ == 0)
            m_recording.first = bgr;
        m_recording.last = std::move(bgr);
        return true;
    }

    // Accepts packed 16-bit stereo only, where data[0] holds both channels interleaved. nb_samples
    // counts per channel, so 1024 samples add 2048 values.
    bool KeepSound() {
        if (m_frame->format != AV_SAMPLE_FMT_S16 || m_frame->ch_layout.nb_channels != 2)
            return false;
        const auto* samples = reinterpret_cast<const std::int16_t*>(m_frame->data[0]);
        m_recording.sound.insert(m_recording.sound.end(), samples, samples + m_frame->nb_samples * 2);
        return true;
    }

    AVFormatContext* m_format = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_sws = nullptr;
    Decoder m_video, m_sound;
    Recording m_recording;
};

} // namespace

std::optional<Recording> ReadRecording(const std::filesystem::path& path) {
    RecordingReader reader;
    return reader.Read(path);
}

double MeanDifference(const std::vector<std::uint8_t>& decoded, const PhotoBuffer& pushed, Reading reading) {
    double sum = 0;
    for (int y = 0; y < kRecordedHeight; ++y)
        for (int x = 0; x < kRecordedWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                // The pushed picture is stored bottom row first, so the decoded top row matches
                // its last row. Halving undoes the doubling: y = 4 and y = 5 both read row
                // kPictureHeight - 3. Flipped reads from the top instead.
                const int row = reading == Reading::Flipped ? y / 2 : kPictureHeight - 1 - y / 2;
                // Swapped exchanges bytes 0 and 2 of the pixel and leaves green in place.
                const int channel = reading == Reading::Swapped ? 2 - c : c;
                const int source =
                    pushed[static_cast<std::size_t>(row * kPictureRowBytes + x / 2 * 3 + channel)];
                sum += std::abs(decoded[static_cast<std::size_t>((y * kRecordedWidth + x) * 3 + c)] - source);
            }
    return sum / (kRecordedWidth * kRecordedHeight * 3);
}

double Rms(std::span<const std::int16_t> samples) {
    double sum = 0;
    // Squares are summed as double, as a few loud samples would overflow an int. Samples 3 and -4
    // give sqrt(25 / 2), about 3.54.
    for (std::int16_t s : samples)
        sum += static_cast<double>(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

std::optional<std::size_t> FindLastPairs(const std::vector<std::int16_t>& haystack,
                                         const std::vector<std::int16_t>& needle) {
    auto at = std::find_end(haystack.begin(), haystack.end(), needle.begin(), needle.end());
    // An empty needle also ends here, because find_end returns the end for it.
    if (at == haystack.end())
        return std::nullopt;
    // Values become pairs: a match at value 8 is pair 4.
    return static_cast<std::size_t>(at - haystack.begin()) / 2;
}
