// SPDX-License-Identifier: MIT
// A bounded queue of preallocated slots between one producer thread and one consumer thread, without locks:
// the producer fills slots in place and publishes them, the consumer reads the oldest in place and frees it.
// The slots are held inline: a ring of large slots belongs on the heap, with its owner.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

template <typename Slot, std::size_t Count> class CSlotRing {
  public:
    // Producer side.
    std::size_t FreeSlots() const { return Count - (m_head.load(std::memory_order_relaxed) - Tail()); }
    // The k-th slot after those published, to fill before Publish; k below FreeSlots().
    Slot& FreeSlot(std::size_t k) { return At(m_head.load(std::memory_order_relaxed) + k); }
    void Publish(std::size_t count) { m_head.fetch_add(count, std::memory_order_release); }

    // Consumer side: the oldest published slot, or nullptr while none is waiting.
    Slot* Front() {
        const std::uint64_t tail = m_tail.load(std::memory_order_relaxed);
        return tail == m_head.load(std::memory_order_acquire) ? nullptr : &At(tail);
    }
    void Pop() { m_tail.fetch_add(1, std::memory_order_release); }

    // Only while neither side is running.
    void Clear() { m_tail.store(m_head.load()); }

  private:
    std::uint64_t Tail() const { return m_tail.load(std::memory_order_acquire); }
    Slot& At(std::uint64_t index) { return m_slots[index % Count]; }

    std::array<Slot, Count> m_slots{};
    std::atomic<std::uint64_t> m_head{0}; // slots published, written by the producer
    std::atomic<std::uint64_t> m_tail{0}; // slots freed, written by the consumer
};
