// SPDX-License-Identifier: MIT
// The producers' side: entries (a kind, its steady-clock time, the bytes) copied into the ring and published
// under one mutex, held for the copy only; the worker is woken only to open or finish a file.
#include "session/SessionRecorder.h"

#include "session/ByteRing.h"
#include "session/SessionEntries.h"
#include "session/SessionTopics.h"
#include "session/SessionWorker.h"

#include <algorithm>
#include <cstring>

using namespace session;

// Turns calls from the link's taps and from the program into queue entries for the worker. A start
// makes the ring and the worker if there are none yet, then queues an open entry; replies, texts
// and answers follow while the recording flag is set, and a stop queues the finish. Reserve, fill
// and Publish must run in that order under one hold of m_produce, since the ring takes one
// producer at a time. The constructor makes the robot taps at once, so a reference from RobotTap
// stays good for the recorder's life, across recordings.
CSessionRecorder::CSessionRecorder() {
    for (int robot = 0; robot < kMostSessionRobots; ++robot)
        m_robotTaps.push_back(std::make_unique<CRobotTap>(*this, static_cast<std::uint8_t>(robot)));
}

CLinkTap& CSessionRecorder::RobotTap(int robot) {
    // A number out of range gets the nearest tap: -1 gives robot 0.
    return *m_robotTaps[static_cast<std::size_t>(std::clamp(robot, 0, kMostSessionRobots - 1))];
}

CSessionRecorder::~CSessionRecorder() {
    Stop();
    // The worker holds a reference to the ring, so it has to go before the ring does.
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
    const std::lock_guard lock(m_produce);
    if (!m_queue) {
        m_queue = std::make_unique<CByteRing>(kSessionQueueBytes);
        m_worker = std::make_unique<CSessionWorker>(*m_queue);
    }
    const std::string path = where.string();
    // No address or a single one counts as one robot, and then no address is added below. With
    // more, the prefix loses its leading slash: "/robot1" becomes the key "robot1_address".
    const int robots = std::clamp(static_cast<int>(options.robots.size()), 1, kMostSessionRobots);
    McapPairs metadata = options.metadata;
    for (int robot = 0; robots > 1 && robot < robots; ++robot)
        metadata.emplace_back(RobotPrefix(robot, robots).substr(1) + "_address",
                              options.robots[static_cast<std::size_t>(robot)]);
    // On a full queue the start is given up with the flag, the start time and the name of the file
    // untouched, so a recording already running goes on.
    std::uint8_t* out = Reserve(inFolder ? kOpenFolder : kOpenFile, OpenEntryBytes(path, metadata));
    if (out == nullptr)
        return;
    PutOpen(out, options.viewableImages, robots, path, metadata);
    Publish();
    m_worker->Wake();
    // Set after the open entry is published and before the lock is released, so messages of this
    // recording queue up behind it.
    m_recording.store(true, std::memory_order_release);
    m_start = std::chrono::steady_clock::now();
    m_dropped = 0;
}

void CSessionRecorder::Stop() {
    const std::lock_guard lock(m_produce);
    // A second stop ends here and queues no second finish. Before the first start the flag is
    // false too, so the missing queue and worker are not touched.
    if (!m_recording.load(std::memory_order_relaxed))
        return;
    // Cleared under the same lock that messages take, so none can follow the finish entry.
    m_recording.store(false, std::memory_order_release);
    // Messages leave room for it: a full queue never loses the finish.
    if (Reserve(kFinish, 0) != nullptr)
        Publish();
    m_worker->Wake();
}

void CSessionRecorder::WaitIdle() {
    CSessionWorker* worker = nullptr;
    {
        // The lock covers just the reading of the pointer: holding it through the wait would block
        // the producers. The pointer stays good because the worker is made once and kept until the
        // destructor.
        const std::lock_guard lock(m_produce);
        worker = m_worker.get();
    }
    while (worker != nullptr && !worker->Idle())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

SessionStatus CSessionRecorder::Status() const {
    SessionStatus status;
    const std::lock_guard lock(m_produce);
    if (!m_worker)
        return status;
    auto [file, error] = m_worker->FileAndError();
    // A worker that has failed makes this false even though the flag, and with it Recording(),
    // stays true until Stop.
    status.recording = m_recording.load(std::memory_order_relaxed) && !m_worker->Failed();
    status.elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start);
    status.bytes = m_worker->Bytes();
    status.dropped = m_dropped;
    status.file = std::move(file);
    status.error = std::move(error);
    return status;
}

std::uint8_t* CSessionRecorder::Reserve(std::uint8_t kind, std::size_t count, std::uint8_t robot) {
    const bool message = kind == kReply || kind == kText || kind == kAnswer;
    if (message && !m_recording.load(std::memory_order_relaxed))
        return nullptr; // stopped between the caller's first look and its turn
    // Messages must leave kFinishRoom free, while opening and finishing may use it. The text hi
    // without a source asks for 16 + 7 = 23 bytes.
    std::uint8_t* entry = m_queue->Reserve(kEntryHeadBytes + count, message ? kFinishRoom : 0);
    if (entry == nullptr) {
        ++m_dropped;
        return nullptr;
    }
    // Stamped under the lock, so the times in the queue do not run backwards even with several
    // producers.
    PutEntryHead(entry, kind, robot, SteadyNs(std::chrono::steady_clock::now()));
    return entry + kEntryHeadBytes;
}

void CSessionRecorder::Publish() {
    m_queue->Publish();
    m_worker->Published();
}

void CSessionRecorder::TakeReply(std::span<const std::uint8_t> request, std::span<const std::uint8_t> head,
                                 std::span<const std::uint8_t> body, ReplyEnd end) {
    Reply(0, request, head, body, end);
}

void CSessionRecorder::TakeText(std::string_view text, std::string_view source, bool sent) {
    Text(0, text, source, sent);
}

void CSessionRecorder::TakeAnswer(std::string_view query, std::span<const std::uint8_t> answer,
                                  ReplyEnd end) {
    Answer(0, query, answer, end);
}

void CSessionRecorder::Reply(std::uint8_t robot, std::span<const std::uint8_t> request,
                             std::span<const std::uint8_t> head, std::span<const std::uint8_t> body,
                             ReplyEnd end) {
    // A first look without the lock, so that a tap call outside a recording costs no wait; Reserve
    // looks again under the lock, as a stop may come in between.
    if (!m_recording.load(std::memory_order_relaxed))
        return;
    const std::lock_guard lock(m_produce);
    std::uint8_t* out = Reserve(kReply, ReplyEntryBytes(request, head, body), robot);
    if (out == nullptr)
        return;
    PutReplyEntry(out, request, head, body, static_cast<std::uint8_t>(end));
    Publish();
}

void CSessionRecorder::Text(std::uint8_t robot, std::string_view text, std::string_view source, bool sent) {
    if (!m_recording.load(std::memory_order_relaxed))
        return;
    const std::lock_guard lock(m_produce);
    // Sized by TextEntryBytes with the cuts PutTextEntry makes; nothing may return between a
    // successful Reserve and Publish, or the entry would not be handed on.
    std::uint8_t* out = Reserve(kText, TextEntryBytes(text, source), robot);
    if (out == nullptr)
        return;
    PutTextEntry(out, text, source, sent);
    Publish();
}

void CSessionRecorder::Answer(std::uint8_t robot, std::string_view query,
                              std::span<const std::uint8_t> answer, ReplyEnd end) {
    if (!m_recording.load(std::memory_order_relaxed))
        return;
    const std::lock_guard lock(m_produce);
    std::uint8_t* out = Reserve(kAnswer, AnswerEntryBytes(query, answer), robot);
    if (out == nullptr)
        return;
    // Copied out before returning, so the caller's query and answer need to last no longer than
    // this call.
    PutAnswerEntry(out, query, answer, static_cast<std::uint8_t>(end));
    Publish();
}
