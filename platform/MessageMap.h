// SPDX-License-Identifier: MIT
// Message maps: one static table per window class of {message, notification, control id, handler}, each
// chained to its base class's table. A class declares ClassMessageMap() and overrides GetMessageMap();
// the window layer looks messages up here and nowhere else.
#pragma once

#include "platform/WinTypes.h"

#include <span>
#include <variant>
#include <vector>

class CWnd;

struct Message {
    unsigned message = 0;
    int code = 0; // notification code of WM_COMMAND, icon kind of WM_SETICON
    int id = 0;   // control id of WM_COMMAND, timer id of WM_TIMER
    std::intptr_t param = 0;
};

template <class T> struct MessageMapEntry {
    using Plain = void (T::*)();
    using WithId = void (T::*)(int);
    using ReturnsIcon = HICON (T::*)();

    unsigned message;
    int code;
    int id;
    std::variant<Plain, WithId, ReturnsIcon> handler;
};

class MessageMapBase {
  public:
    explicit constexpr MessageMapBase(const MessageMapBase* base) : m_base(base) {}
    const MessageMapBase* Base() const { return m_base; }
    virtual bool Dispatch(CWnd& target, const Message& message, LRESULT& result) const = 0;
    virtual void AppendControlIds(std::vector<int>& ids) const = 0;

  protected:
    ~MessageMapBase() = default;

  private:
    const MessageMapBase* m_base;
};

template <class T> class MessageMap final : public MessageMapBase {
  public:
    MessageMap(std::span<const MessageMapEntry<T>> entries, const MessageMapBase* base)
        : MessageMapBase(base), m_entries(entries) {}

    bool Dispatch(CWnd& target, const Message& message, LRESULT& result) const override {
        for (const MessageMapEntry<T>& entry : m_entries) {
            if (entry.message != message.message)
                continue;
            if (message.message == WM_COMMAND && (entry.code != message.code || entry.id != message.id))
                continue;
            Invoke(static_cast<T&>(target), entry, message, result);
            return true;
        }
        return false;
    }

    void AppendControlIds(std::vector<int>& ids) const override {
        for (const MessageMapEntry<T>& entry : m_entries)
            if (entry.message == WM_COMMAND && entry.id != IDOK && entry.id != IDCANCEL)
                ids.push_back(entry.id);
    }

  private:
    static void Invoke(T& target, const MessageMapEntry<T>& entry, const Message& message, LRESULT& result) {
        if (auto plain = std::get_if<typename MessageMapEntry<T>::Plain>(&entry.handler))
            (target.**plain)();
        else if (auto withId = std::get_if<typename MessageMapEntry<T>::WithId>(&entry.handler))
            (target.**withId)(message.id);
        else if (auto icon = std::get_if<typename MessageMapEntry<T>::ReturnsIcon>(&entry.handler))
            result = reinterpret_cast<LRESULT>((target.**icon)());
    }

    std::span<const MessageMapEntry<T>> m_entries;
};
