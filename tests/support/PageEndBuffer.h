// SPDX-License-Identifier: MIT
// A test buffer whose last byte is the last one before an inaccessible page, so that code reading or writing
// even one byte past its end crashes at once, with or without AddressSanitizer. Marked bytes run from another
// inaccessible page up to its first byte, so that a write before the start shows in FrontIntact.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <utility>

class PageEndBuffer {
  public:
    explicit PageEndBuffer(std::size_t size) : m_size(size) {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t usable = (size + page - 1) / page * page;
        m_mappedSize = page + usable + page;
        void* mapped =
            mmap(nullptr, m_mappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::runtime_error("mmap failed");
        m_mapping = static_cast<std::uint8_t*>(mapped);
        if (mprotect(m_mapping, page, PROT_NONE) != 0 ||
            mprotect(m_mapping + page + usable, page, PROT_NONE) != 0)
            throw std::runtime_error("mprotect failed");
        m_front = m_mapping + page;
        m_data = m_front + usable - size;
        std::fill(m_front, m_data, kFrontMark);
    }
    ~PageEndBuffer() {
        if (m_mapping != nullptr)
            munmap(m_mapping, m_mappedSize);
    }
    PageEndBuffer(PageEndBuffer&& other) noexcept
        : m_mapping(std::exchange(other.m_mapping, nullptr)), m_mappedSize(other.m_mappedSize),
          m_front(other.m_front), m_data(other.m_data), m_size(other.m_size) {}
    PageEndBuffer(const PageEndBuffer&) = delete;
    PageEndBuffer& operator=(const PageEndBuffer&) = delete;
    PageEndBuffer& operator=(PageEndBuffer&&) = delete;

    std::span<std::uint8_t> Bytes() const { return {m_data, m_size}; }

    // The whole buffer as a span of fixed extent; N must be the buffer's size.
    template <std::size_t N> std::span<std::uint8_t, N> Fixed() const {
        if (N != m_size)
            throw std::logic_error("PageEndBuffer::Fixed with a different size");
        return std::span<std::uint8_t, N>(m_data, N);
    }

    // Whether the marked bytes before the buffer's start are untouched.
    bool FrontIntact() const {
        return std::all_of(m_front, m_data, [](std::uint8_t byte) { return byte == kFrontMark; });
    }

  private:
    static constexpr std::uint8_t kFrontMark = 0xCD;

    std::uint8_t* m_mapping = nullptr;
    std::size_t m_mappedSize = 0;
    std::uint8_t* m_front = nullptr;
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};
