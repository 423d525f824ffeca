// SPDX-License-Identifier: MIT
// A bounded queue of variable-sized entries between one producer thread and one consumer thread, without
// locks: the producer reserves room, copies in place and publishes; the consumer reads the oldest entry in
// place and frees it. An entry that does not fit before the end of the buffer starts again at its front.
// Entries are never empty: an empty span means none is waiting.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

class CByteRing {
  public:
    // capacity: a multiple of 8.
    explicit CByteRing(std::size_t capacity)
        : m_capacity(capacity), m_bytes(std::make_unique<std::uint8_t[]>(capacity)) {}

    // Producer side: room for count bytes, or nullptr when the queue is too full; then Publish. keep bytes
    // must stay free besides, for the entries that may not be refused.
    std::uint8_t* Reserve(std::size_t count, std::size_t keep = 0) {
        const std::uint64_t head = m_head.load(std::memory_order_relaxed);
        const std::size_t at = static_cast<std::size_t>(head % m_capacity);
        const std::size_t total = Rounded(count);
        const std::size_t contiguous = m_capacity - at;
        m_skip = total > contiguous ? contiguous : 0;
        const std::uint64_t used = head - m_tail.load(std::memory_order_acquire);
        if (total > m_capacity || m_skip + total + keep > m_capacity - used)
            return nullptr;
        if (m_skip != 0)
            WriteLength(at, kWrapMark);
        const std::size_t start = m_skip != 0 ? 0 : at;
        WriteLength(start, static_cast<std::uint32_t>(count));
        m_reserved = total;
        return m_bytes.get() + start + kLengthBytes;
    }
    void Publish() { m_head.fetch_add(m_skip + m_reserved, std::memory_order_release); }

    // Consumer side: the oldest entry, or empty while none is waiting.
    std::span<const std::uint8_t> Front() {
        std::uint64_t tail = m_tail.load(std::memory_order_relaxed);
        if (tail == m_head.load(std::memory_order_acquire))
            return {};
        std::size_t at = static_cast<std::size_t>(tail % m_capacity);
        std::uint32_t length = ReadLength(at);
        if (length == kWrapMark) {
            m_tail.store(tail + (m_capacity - at), std::memory_order_release);
            at = 0;
            length = ReadLength(0);
        }
        m_front = Rounded(length);
        return {m_bytes.get() + at + kLengthBytes, length};
    }
    void Pop() { m_tail.fetch_add(m_front, std::memory_order_release); }
    bool Empty() const {
        return m_tail.load(std::memory_order_acquire) == m_head.load(std::memory_order_acquire);
    }

  private:
    static constexpr std::size_t kLengthBytes = 8;
    static constexpr std::uint32_t kWrapMark = 0xFFFFFFFFu;
    static std::size_t Rounded(std::size_t count) { return (kLengthBytes + count + 7) & ~std::size_t{7}; }
    void WriteLength(std::size_t at, std::uint32_t length) { std::memcpy(m_bytes.get() + at, &length, 4); }
    std::uint32_t ReadLength(std::size_t at) const {
        std::uint32_t length;
        std::memcpy(&length, m_bytes.get() + at, 4);
        return length;
    }

    const std::size_t m_capacity;
    std::unique_ptr<std::uint8_t[]> m_bytes;
    std::atomic<std::uint64_t> m_head{0};   // bytes published, written by the producer
    std::atomic<std::uint64_t> m_tail{0};   // bytes freed, written by the consumer
    std::size_t m_skip = 0, m_reserved = 0; // the producer's
    std::size_t m_front = 0;                // the consumer's
};
