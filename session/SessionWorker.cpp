// SPDX-License-Identifier: MIT
// While a file is open the worker looks at the ring every 20 ms, which costs the producers no system call
// per message; it is woken only to open or finish a file.
#include "session/SessionWorker.h"

#include "record/RecordingFile.h"
#include "session/ByteRing.h"
#include "session/SessionEntries.h"
#include "session/SessionTopics.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes queued session entries to MCAP files on one thread. Run drains the ring and Handle routes
// each entry: an open entry starts a file, a finish entry ends it, and the rest go to the channels
// of the robot they name. A null m_writer means that no file is open; a failed write also resets
// it through Check, after which messages are dropped until the next open entry. Results reach
// other threads through atomics and, under m_mutex, the path and the error.
constexpr const char* kExtension = ".mcap";
constexpr auto kChunkAge = std::chrono::seconds(1);
constexpr auto kPollPause = std::chrono::milliseconds(20);
constexpr int kWorkerNice = 10;
constexpr const char* kNotRegular = "A session is written only to a regular file, not to ";

// Non-blocking, so that a FIFO with no reader cannot hold the worker (and the program's end) in open(); only
// a regular file is taken, checked before anything is truncated. -1 with why otherwise.
int OpenRegularFile(const std::filesystem::path& path, std::string& why) {
    struct stat info {};
    // A path that does not exist yet passes, since open() creates it.
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        why = kNotRegular + path.string();
        return -1;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd == -1) {
        why = "Cannot create " + path.string() + ": " + std::strerror(errno);
        return -1;
    }
    // Checked again on the descriptor, because the path may have come to name something else
    // between stat() and open().
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        why = kNotRegular + path.string();
        return -1;
    }
    // Setting the flags to 0 drops O_NONBLOCK, which was wanted only for open(). The message is
    // built before close(), which could change errno.
    if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, 0) != 0) {
        why = "Cannot create " + path.string() + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

CSessionWorker::CSessionWorker(CByteRing& queue) : m_queue(queue), m_thread(&CSessionWorker::Run, this) {}

CSessionWorker::~CSessionWorker() {
    m_quit.store(true, std::memory_order_release);
    Wake();
    m_thread.join();
}

// The caller sets m_quit or publishes its entry first. Passing through the mutex keeps the
// notification from falling between the worker's test of its wait condition and its sleep, where
// it would be lost.
void CSessionWorker::Wake() {
    { const std::lock_guard lock(m_mutex); }
    m_wake.notify_one();
}

void CSessionWorker::Run() {
    // On Linux the nice value belongs to a thread, so this slows only the worker.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNice);
    for (;;) {
        // Read before the ring is drained: whatever was published before m_quit was set is then
        // still handled. Read afterwards, an entry arriving between the two steps could be left
        // behind.
        const bool quitting = m_quit.load(std::memory_order_acquire);
        for (auto entry = m_queue.Front(); !entry.empty(); entry = m_queue.Front()) {
            Handle(entry);
            m_queue.Pop();
            // Counted only after handling, so Idle means that the entries were dealt with, not
            // merely taken.
            m_done.fetch_add(1, std::memory_order_release);
        }
        if (m_writer)
            Check(m_writer->FlushIfDue(std::chrono::steady_clock::now(), kChunkAge));
        // What is on disk so far, for the status line: it grows with each chunk written.
        if (m_writer)
            m_bytes.store(m_writer->Bytes(), std::memory_order_relaxed);
        if (quitting)
            break;
        // With a file open, an early wake only means an early look at the ring, so that wait needs
        // no condition; with none open, the condition sends spurious wakes back to sleep.
        std::unique_lock lock(m_mutex);
        if (m_writer)
            m_wake.wait_for(lock, kPollPause);
        else
            m_wake.wait(lock, [this] { return m_quit.load() || !m_queue.Empty(); });
    }
    Finish();
}

// Keeps the first error until the next Open clears it. m_failed is set after the text, so a thread
// that sees Failed finds the reason in place.
void CSessionWorker::SetError(std::string why) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_error.empty())
            m_error = std::move(why);
    }
    m_failed.store(true, std::memory_order_release);
}

// Any call may leave m_writer null, so callers test it again before using it. The error is copied
// out before the writer that holds it is destroyed.
void CSessionWorker::Check(bool written) {
    if (written || !m_writer)
        return;
    SetError(m_writer->Error());
    m_writer.reset();
}

void CSessionWorker::Handle(std::span<const std::uint8_t> entry) {
    using namespace session;
    const EntryHead head = EntryHeadOf(entry);
    const auto payload = entry.subspan(kEntryHeadBytes);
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
    if (head.robot >= m_robots.size())
        return; // a robot the file was not opened for
    CSessionChannels& channels = m_robots[head.robot];
    // Steady time moved onto the system clock: with m_startNs 400 and m_wallNs 1000, an entry made
    // at 450 is stamped 1050. Setting the system clock during a recording thus cannot disturb the
    // stamps.
    const auto time = static_cast<std::uint64_t>(m_wallNs + (head.steadyNs - m_startNs));
    switch (head.kind) {
    case kReply:
        Check(channels.WriteReply(*m_writer, time, payload));
        break;
    case kAnswer:
        Check(channels.WriteAnswer(*m_writer, time, payload));
        break;
    case kText:
        Check(channels.WriteText(*m_writer, time, payload));
        break;
    default:
        break;
    }
}

void CSessionWorker::Open(const session::EntryHead& head, std::span<const std::uint8_t> payload,
                          bool inFolder) {
    // An open entry also ends a file that got no finish entry.
    Finish();
    {
        const std::lock_guard lock(m_mutex);
        m_error.clear();
        m_file.clear();
    }
    m_failed.store(false, std::memory_order_release);
    m_bytes.store(0, std::memory_order_relaxed);
    session::OpenEntry open = session::ReadOpen(payload);
    const std::filesystem::path where(open.where);

    std::filesystem::path path = where;
    if (inFolder) {
        const NewRecordingFile file =
            CreateRecordingFile(where, std::chrono::system_clock::now(), kExtension);
        if (file.path.empty()) {
            SetError(file.error);
            return;
        }
        path = file.path;
    }
    std::string why;
    const int fd = OpenRegularFile(path, why);
    if (fd == -1) {
        SetError(why);
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_file = path;
    }
    m_startNs = head.steadyNs;
    // The entry may have waited in the ring, so its age is taken off the current time: opened 30
    // ms late at 10:00:00.030, the recording still starts at 10:00:00.000.
    m_wallNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count() -
               (session::SteadyNs(std::chrono::steady_clock::now()) - m_startNs);

    m_writer = std::make_unique<CMcapWriter>();
    Check(m_writer->Begin(fd, session::kProfile, std::string("velkaro ") + VELKARO_VERSION));
    if (!m_writer)
        return;
    // Fresh channels for each file, so nothing carries over from the last one.
    m_robots.assign(static_cast<std::size_t>(open.robots), CSessionChannels());
    for (int robot = 0; robot < open.robots; ++robot)
        m_robots[static_cast<std::size_t>(robot)].Begin(*m_writer, open.viewable,
                                                        session::RobotPrefix(robot, open.robots));
    open.metadata.emplace_back("velkaro_version", VELKARO_VERSION);
    Check(m_writer->WriteMetadata(session::kSessionMetadata, open.metadata));
    if (m_writer)
        m_bytes.store(m_writer->Bytes(), std::memory_order_relaxed);
}

void CSessionWorker::Finish() {
    if (!m_writer)
        return;
    const int robots = static_cast<int>(m_robots.size());
    // Tests m_writer on each round, because a failed metadata write closes the file midway.
    for (int robot = 0; robot < robots && m_writer; ++robot) {
        const McapPairs& found = m_robots[static_cast<std::size_t>(robot)].Robot();
        // The metadata's name is the prefix without its slash: "/robot2" gives "robot2", while a
        // lone robot has no prefix and uses kRobotMetadata.
        const std::string prefix = session::RobotPrefix(robot, robots);
        if (!found.empty())
            Check(
                m_writer->WriteMetadata(prefix.empty() ? session::kRobotMetadata : prefix.substr(1), found));
    }
    if (m_writer)
        Check(m_writer->Finish());
    if (m_writer)
        m_bytes.store(m_writer->Bytes(), std::memory_order_relaxed);
    m_writer.reset();
}
