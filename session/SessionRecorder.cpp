// SPDX-License-Identifier: MIT
// The producer's side: entries (a kind, its steady-clock time, the bytes) copied into the ring and published;
// the worker is woken only to open or finish a file.
#include "session/SessionRecorder.h"

#include "session/ByteRing.h"
#include "session/SessionEntries.h"
#include "session/SessionWorker.h"

#include <cstring>

using namespace session;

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
        m_worker = std::make_unique<CSessionWorker>(*m_queue);
    }
    const std::string path = where.string();
    std::uint8_t* out = Reserve(inFolder ? kOpenFolder : kOpenFile, OpenEntryBytes(path, options.metadata));
    if (out == nullptr)
        return;
    PutOpen(out, options.viewableImages, path, options.metadata);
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
    std::uint8_t* entry = m_queue->Reserve(kEntryHeadBytes + count, message ? kFinishRoom : 0);
    if (entry == nullptr) {
        ++m_dropped;
        return nullptr;
    }
    PutEntryHead(entry, kind, SteadyNs(std::chrono::steady_clock::now()));
    return entry + kEntryHeadBytes;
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
    std::uint8_t* out = Reserve(kText, TextEntryBytes(text, source));
    if (out == nullptr)
        return;
    PutTextEntry(out, text, source, sent);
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
