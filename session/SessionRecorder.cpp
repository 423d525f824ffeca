// SPDX-License-Identifier: MIT
// The UI thread writes entries (a kind, its steady-clock time, the bytes) into the ring and moves a counter;
// it wakes the worker only to open or finish a file. While a file is open the worker looks at the ring every
// 20 ms, which costs the UI thread no system call per message.
#include "session/SessionRecorder.h"

#include "link/WireFormat.h"
#include "platform/PictureFile.h"
#include "record/RecordingFile.h"
#include "session/ByteRing.h"
#include "session/McapWriter.h"
#include "session/SessionJson.h"
#include "session/SessionTopics.h"
#include "session/TelemetryReadout.h"
#include "vision/CameraFrame.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr const char* kExtension = ".mcap";
constexpr auto kChunkAge = std::chrono::seconds(1);
constexpr auto kPollPause = std::chrono::milliseconds(20);
// The viewable picture is for looking at: the exact one is the raw frame. At 176x144 this keeps it near a
// fifth of the raw frame's bytes.
constexpr int kJpegQuality = 75;
constexpr int kWorkerNice = 10;

enum EntryKind : std::uint8_t { kOpenFolder, kOpenFile, kReply, kText, kAnswer, kFinish };

struct EntryHead {
    std::uint8_t kind;
    std::int64_t steadyNs;
};
constexpr std::size_t kHeadBytes = 16;

std::int64_t SteadyNs(std::chrono::steady_clock::time_point when) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
}

void PutU16(std::uint8_t*& out, std::size_t value) {
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
    out += 2;
}

// An empty span's data may be null, which memcpy must not see.
void CopyIn(std::uint8_t* out, const void* bytes, std::size_t count) {
    if (count != 0)
        std::memcpy(out, bytes, count);
}

void PutText(std::uint8_t*& out, std::string_view text) {
    PutU16(out, text.size());
    CopyIn(out, text.data(), text.size());
    out += text.size();
}

std::string_view NextText(std::span<const std::uint8_t>& in) {
    if (in.size() < 2)
        return {};
    const std::size_t length = std::min<std::size_t>(in[0] | in[1] << 8, in.size() - 2);
    const std::string_view text(reinterpret_cast<const char*>(in.data() + 2), length);
    in = in.subspan(2 + length);
    return text;
}

// Texts longer than this are kept cut: a command text is far shorter.
constexpr std::size_t kMostTextBytes = 4096;
// Room that messages leave free, so that finishing a file is never refused (an entry's head, rounded, and
// the wrap at the end of the ring).
constexpr std::size_t kFinishRoom = 64;

std::string_view Cut(std::string_view text) {
    return text.substr(0, kMostTextBytes);
}

} // namespace

class CSessionRecorder::CWorker {
  public:
    explicit CWorker(CByteRing& queue) : m_queue(queue), m_thread(&CWorker::Run, this) {}
    ~CWorker() {
        m_quit.store(true, std::memory_order_release);
        Wake();
        m_thread.join();
    }
    void Wake() {
        { const std::lock_guard lock(m_mutex); }
        m_wake.notify_one();
    }
    void Published() { m_published.fetch_add(1, std::memory_order_release); }
    bool Idle() const {
        return m_done.load(std::memory_order_acquire) == m_published.load(std::memory_order_acquire);
    }
    std::int64_t Bytes() const { return m_bytes.load(std::memory_order_relaxed); }
    std::pair<std::filesystem::path, std::string> FileAndError() const {
        const std::lock_guard lock(m_mutex);
        return {m_file, m_error};
    }
    bool Failed() const { return m_failed.load(std::memory_order_acquire); }

  private:
    void Run();
    void Handle(std::span<const std::uint8_t> entry);
    void Open(const EntryHead& head, std::span<const std::uint8_t> payload, bool inFolder);
    void Finish();
    void WriteReply(std::uint64_t time, std::span<const std::uint8_t> raw);
    void WriteAnswer(std::uint64_t time, std::span<const std::uint8_t> raw);
    void WriteText(std::uint64_t time, std::span<const std::uint8_t> payload);
    void WriteJson(std::uint16_t channel, std::uint64_t time, std::string_view json);
    void Check(bool written);
    void SetError(std::string why);
    void SetRobot(const char* key, std::string value);

    CByteRing& m_queue;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_quit{false};
    std::atomic<std::uint64_t> m_published{0};
    std::atomic<std::uint64_t> m_done{0};
    std::atomic<std::int64_t> m_bytes{0};
    std::atomic<bool> m_failed{false};
    std::filesystem::path m_file; // under m_mutex
    std::string m_error;          // under m_mutex

    // The worker's own.
    std::unique_ptr<CMcapWriter> m_writer;
    std::int64_t m_startNs = 0; // the recording's start on the steady clock
    std::int64_t m_wallNs = 0;  // the same moment on the system clock
    bool m_viewable = true;
    CTelemetryReadout m_readout;
    McapPairs m_robot;
    std::uint16_t m_hello = 0, m_camera = 0, m_colorMap = 0, m_audio = 0, m_block = 0, m_other = 0,
                  m_answer = 0, m_command = 0, m_image = 0, m_telemetry = 0;
    PhotoBuffer m_picture{};
    std::vector<std::uint8_t> m_jpeg;
    std::thread m_thread; // last: started once everything above is ready
};

void CSessionRecorder::CWorker::Run() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNice);
    for (;;) {
        const bool quitting = m_quit.load(std::memory_order_acquire);
        for (auto entry = m_queue.Front(); !entry.empty(); entry = m_queue.Front()) {
            Handle(entry);
            m_queue.Pop();
            m_done.fetch_add(1, std::memory_order_release);
        }
        if (m_writer)
            Check(m_writer->FlushIfDue(std::chrono::steady_clock::now(), kChunkAge));
        if (quitting)
            break;
        std::unique_lock lock(m_mutex);
        if (m_writer)
            m_wake.wait_for(lock, kPollPause);
        else
            m_wake.wait(lock, [this] { return m_quit.load() || !m_queue.Empty(); });
    }
    Finish();
}

void CSessionRecorder::CWorker::SetError(std::string why) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_error.empty())
            m_error = std::move(why);
    }
    m_failed.store(true, std::memory_order_release);
}

void CSessionRecorder::CWorker::SetRobot(const char* key, std::string value) {
    for (auto& [name, known] : m_robot)
        if (name == key) {
            known = std::move(value);
            return;
        }
    m_robot.emplace_back(key, std::move(value));
}

void CSessionRecorder::CWorker::Check(bool written) {
    if (written || !m_writer)
        return;
    SetError(m_writer->Error());
    m_writer.reset();
}

void CSessionRecorder::CWorker::Handle(std::span<const std::uint8_t> entry) {
    EntryHead head{};
    head.kind = entry[0];
    std::memcpy(&head.steadyNs, entry.data() + 8, sizeof head.steadyNs);
    const auto payload = entry.subspan(kHeadBytes);
    if (head.kind == kOpenFolder || head.kind == kOpenFile) {
        Open(head, payload, head.kind == kOpenFolder);
        return;
    }
    if (head.kind == kFinish) {
        Finish();
        return;
    }
    if (!m_writer)
        return;
    const auto time = static_cast<std::uint64_t>(m_wallNs + (head.steadyNs - m_startNs));
    switch (head.kind) {
    case kReply:
        WriteReply(time, payload);
        break;
    case kAnswer:
        WriteAnswer(time, payload);
        break;
    case kText:
        WriteText(time, payload);
        break;
    default:
        break;
    }
}

void CSessionRecorder::CWorker::Open(const EntryHead& head, std::span<const std::uint8_t> payload,
                                     bool inFolder) {
    Finish();
    {
        const std::lock_guard lock(m_mutex);
        m_error.clear();
        m_file.clear();
    }
    m_failed.store(false, std::memory_order_release);
    m_bytes.store(0, std::memory_order_relaxed);
    m_viewable = !payload.empty() && payload[0] != 0;
    payload = payload.subspan(payload.empty() ? 0 : 1);
    const std::filesystem::path where(std::string(NextText(payload)));
    McapPairs metadata;
    while (payload.size() >= 4) {
        std::string key(NextText(payload));
        std::string value(NextText(payload));
        metadata.emplace_back(std::move(key), std::move(value));
    }

    std::filesystem::path path = where;
    int fd = -1;
    if (inFolder) {
        const NewRecordingFile file =
            CreateRecordingFile(where, std::chrono::system_clock::now(), kExtension);
        if (file.path.empty()) {
            SetError(file.error);
            return;
        }
        path = file.path;
        fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    } else {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    }
    if (fd == -1) {
        SetError("Cannot create " + path.string() + ": " + std::strerror(errno));
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_file = path;
    }
    m_startNs = head.steadyNs;
    m_wallNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count() -
               (SteadyNs(std::chrono::steady_clock::now()) - m_startNs);
    m_readout = CTelemetryReadout();
    m_robot.clear();

    m_writer = std::make_unique<CMcapWriter>();
    Check(m_writer->Begin(fd, session::kProfile, std::string("velkaro ") + VELKARO_VERSION));
    if (!m_writer)
        return;
    using namespace session;
    m_hello = m_writer->AddChannel(0, kHelloTopic, kRawEncoding);
    m_camera = m_writer->AddChannel(0, kCameraTopic, kRawEncoding);
    m_colorMap = m_writer->AddChannel(0, kColorMapTopic, kRawEncoding);
    m_audio = m_writer->AddChannel(0, kAudioTopic, kRawEncoding);
    m_block = m_writer->AddChannel(0, kTelemetryBlockTopic, kRawEncoding);
    m_other = m_writer->AddChannel(0, kOtherReplyTopic, kRawEncoding);
    m_answer = m_writer->AddChannel(0, kAnswerTopic, kRawEncoding);
    m_command =
        m_writer->AddChannel(m_writer->AddSchema(kCommandSchemaName, kJsonSchemaEncoding, kCommandSchema),
                             kCommandTopic, kJsonEncoding);
    m_image =
        m_viewable
            ? m_writer->AddChannel(m_writer->AddSchema(kImageSchemaName, kJsonSchemaEncoding, kImageSchema),
                                   kImageTopic, kJsonEncoding)
            : 0;
    m_telemetry =
        m_writer->AddChannel(m_writer->AddSchema(kTelemetrySchemaName, kJsonSchemaEncoding, kTelemetrySchema),
                             kTelemetryTopic, kJsonEncoding);
    metadata.emplace_back("velkaro_version", VELKARO_VERSION);
    Check(m_writer->WriteMetadata(kSessionMetadata, metadata));
    if (m_writer)
        m_bytes.store(m_writer->Bytes(), std::memory_order_relaxed);
}

void CSessionRecorder::CWorker::Finish() {
    if (!m_writer)
        return;
    if (!m_robot.empty())
        Check(m_writer->WriteMetadata(session::kRobotMetadata, m_robot));
    if (m_writer)
        Check(m_writer->Finish());
    if (m_writer)
        m_bytes.store(m_writer->Bytes(), std::memory_order_relaxed);
    m_writer.reset();
}

void CSessionRecorder::CWorker::WriteJson(std::uint16_t channel, std::uint64_t time, std::string_view json) {
    Check(m_writer->WriteMessage(channel, time,
                                 {reinterpret_cast<const std::uint8_t*>(json.data()), json.size()}));
}

void CSessionRecorder::CWorker::WriteReply(std::uint64_t time, std::span<const std::uint8_t> raw) {
    const std::optional<session::RawReply> parts = session::SplitRaw(raw);
    if (!parts)
        return; // not as TakeReply wrote it
    const auto request = parts->request, reply = parts->reply;
    const bool whole = parts->end == static_cast<std::uint8_t>(ReplyEnd::Whole);
    const std::uint8_t code = request.empty() ? 0 : request[0];
    std::uint16_t channel = m_other;
    switch (code) {
    case kHandshakeByte:
        channel = m_hello;
        break;
    case kCameraFrameRequest:
        channel = m_camera;
        break;
    case kColorMapRequest:
        channel = m_colorMap;
        break;
    case kAudioRequest:
        channel = m_audio;
        break;
    case kTelemetryBlockRequest:
        channel = m_block;
        break;
    default:
        break;
    }
    Check(m_writer->WriteMessage(channel, time, raw));
    if (!m_writer || !whole)
        return;

    const auto body = reply.size() > kReplyLengthSize ? reply.subspan(kReplyLengthSize) : reply.subspan(0, 0);
    if (channel == m_hello && reply.size() == kHelloReplyLength) {
        SetRobot("hello_version", std::to_string(reply[kMajorVersionOffset]) + "." +
                                      std::to_string(reply[kMinorVersionOffset]));
    } else if (channel == m_camera && m_viewable && body.size() == kCameraFrameSize) {
        DecodeCameraFrame(m_picture, body.first<kCameraFrameSize>());
        if (EncodeBitmapAsJpeg(kPictureWidth, kPictureHeight, m_picture, kJpegQuality, m_jpeg))
            WriteJson(m_image, time, session::CompressedImageJson(time, m_jpeg));
    } else if (channel == m_block && request.size() == 2 && m_readout.TakeBlock(request[1], body)) {
        WriteJson(m_telemetry, time, m_readout.Json());
    }
}

void CSessionRecorder::CWorker::WriteAnswer(std::uint64_t time, std::span<const std::uint8_t> raw) {
    Check(m_writer->WriteMessage(m_answer, time, raw));
    const std::optional<session::RawReply> parts = session::SplitRaw(raw);
    if (!m_writer || !parts || parts->end != static_cast<std::uint8_t>(ReplyEnd::Whole))
        return;
    const std::string_view query(reinterpret_cast<const char*>(parts->request.data()), parts->request.size());
    const auto answer = parts->reply;
    if (m_readout.TakeAnswer(query, answer))
        WriteJson(m_telemetry, time, m_readout.Json());
    // The robot's version and model, for the file's metadata.
    for (const char* variable : {kVersionVariable, kModelVariable}) {
        if (query.find(std::string(":") + variable) == std::string_view::npos)
            continue;
        if (const std::optional<std::string_view> value = AnswerValue(answer))
            SetRobot(variable, std::string(*value));
    }
}

void CSessionRecorder::CWorker::WriteText(std::uint64_t time, std::span<const std::uint8_t> payload) {
    if (payload.empty())
        return;
    const bool sent = payload[0] != 0;
    payload = payload.subspan(1);
    const std::string_view source = NextText(payload);
    const std::string_view text = NextText(payload);
    m_readout.TakeText(text);
    WriteJson(m_command, time, session::CommandJson(text, source, sent));
}

CSessionRecorder::CSessionRecorder() = default;

CSessionRecorder::~CSessionRecorder() {
    Stop();
    m_worker.reset();
}

void CSessionRecorder::StartInFolder(const std::filesystem::path& folder, const SessionOptions& options) {
    Start(folder, true, options);
}

void CSessionRecorder::StartFile(const std::filesystem::path& path, const SessionOptions& options) {
    Start(path, false, options);
}

void CSessionRecorder::Start(const std::filesystem::path& where, bool inFolder,
                             const SessionOptions& options) {
    if (!m_queue) {
        m_queue = std::make_unique<CByteRing>(kSessionQueueBytes);
        m_worker = std::make_unique<CWorker>(*m_queue);
    }
    const std::string path = where.string();
    std::size_t bytes = 1 + 2 + std::min(path.size(), kMostTextBytes);
    for (const auto& [key, value] : options.metadata)
        bytes += 4 + std::min(key.size(), kMostTextBytes) + std::min(value.size(), kMostTextBytes);
    std::uint8_t* out = Reserve(inFolder ? kOpenFolder : kOpenFile, bytes);
    if (out == nullptr)
        return;
    *out++ = options.viewableImages ? 1 : 0;
    PutText(out, Cut(path));
    for (const auto& [key, value] : options.metadata) {
        PutText(out, Cut(key));
        PutText(out, Cut(value));
    }
    Publish();
    m_worker->Wake();
    m_recording = true;
    m_start = std::chrono::steady_clock::now();
    m_dropped = 0;
}

void CSessionRecorder::Stop() {
    if (!m_recording)
        return;
    m_recording = false;
    // Messages leave room for it: a full queue never loses the finish.
    if (Reserve(kFinish, 0) != nullptr)
        Publish();
    m_worker->Wake();
}

void CSessionRecorder::WaitIdle() {
    while (m_worker && !m_worker->Idle())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

SessionStatus CSessionRecorder::Status() const {
    SessionStatus status;
    if (!m_worker)
        return status;
    auto [file, error] = m_worker->FileAndError();
    status.recording = m_recording && !m_worker->Failed();
    status.elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start);
    status.bytes = m_worker->Bytes();
    status.dropped = m_dropped;
    status.file = std::move(file);
    status.error = std::move(error);
    return status;
}

std::uint8_t* CSessionRecorder::Reserve(std::uint8_t kind, std::size_t count) {
    const bool message = kind == kReply || kind == kText || kind == kAnswer;
    std::uint8_t* entry = m_queue->Reserve(kHeadBytes + count, message ? kFinishRoom : 0);
    if (entry == nullptr) {
        ++m_dropped;
        return nullptr;
    }
    entry[0] = kind;
    const std::int64_t now = SteadyNs(std::chrono::steady_clock::now());
    std::memcpy(entry + 8, &now, sizeof now);
    return entry + kHeadBytes;
}

void CSessionRecorder::Publish() {
    m_queue->Publish();
    m_worker->Published();
}

void CSessionRecorder::TakeReply(std::span<const std::uint8_t> request, std::span<const std::uint8_t> head,
                                 std::span<const std::uint8_t> body, ReplyEnd end) {
    if (!m_recording)
        return;
    const std::size_t requestBytes = std::min<std::size_t>(request.size(), 255);
    std::uint8_t* out = Reserve(kReply, 2 + requestBytes + head.size() + body.size());
    if (out == nullptr)
        return;
    out[0] = static_cast<std::uint8_t>(end);
    out[1] = static_cast<std::uint8_t>(requestBytes);
    CopyIn(out + 2, request.data(), requestBytes);
    CopyIn(out + 2 + requestBytes, head.data(), head.size());
    CopyIn(out + 2 + requestBytes + head.size(), body.data(), body.size());
    Publish();
}

void CSessionRecorder::TakeText(std::string_view text, std::string_view source, bool sent) {
    if (!m_recording)
        return;
    text = Cut(text);
    source = Cut(source);
    std::uint8_t* out = Reserve(kText, 1 + 4 + text.size() + source.size());
    if (out == nullptr)
        return;
    *out++ = sent ? 1 : 0;
    PutText(out, source);
    PutText(out, text);
    Publish();
}

void CSessionRecorder::TakeAnswer(std::string_view query, std::span<const std::uint8_t> answer,
                                  ReplyEnd end) {
    if (!m_recording)
        return;
    // The query as it went out, with its zero.
    const std::size_t queryBytes = std::min<std::size_t>(query.size() + 1, 255);
    std::uint8_t* out = Reserve(kAnswer, 2 + queryBytes + answer.size());
    if (out == nullptr)
        return;
    out[0] = static_cast<std::uint8_t>(end);
    out[1] = static_cast<std::uint8_t>(queryBytes);
    CopyIn(out + 2, query.data(), queryBytes - 1);
    out[1 + queryBytes] = 0;
    CopyIn(out + 2 + queryBytes, answer.data(), answer.size());
    Publish();
}
