// SPDX-License-Identifier: MIT
// Message maps: one static table per window class of {message, notification, control id, handler}, each
// chained to its base class's table, and tables of buttons routed whole to one handler each. A class declares
// ClassMessageMap() and overrides GetMessageMap(); the window layer looks messages up here and nowhere else.
#pragma once

#include "platform/WinTypes.h"

#include <algorithm>
#include <initializer_list>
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

// A table of buttons routed as one entry: a click on the control of any of its rows goes to the handler with
// that control's id, so that a row added to the table is a button routed.
template <class T> struct ButtonTableRoute {
    std::vector<int> ids;
    typename MessageMapEntry<T>::WithId handler;
};

// Rows are any table of structs with an int id, such as a panel's command buttons.
template <class T, class Rows> ButtonTableRoute<T> ButtonTable(const Rows& rows, void (T::*handler)(int)) {
    ButtonTableRoute<T> route{{}, handler};
    for (const auto& row : rows)
        route.ids.push_back(row.id);
    return route;
}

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
    MessageMap(std::span<const MessageMapEntry<T>> entries, std::initializer_list<ButtonTableRoute<T>> tables,
               const MessageMapBase* base)
        : MessageMapBase(base), m_entries(entries), m_tables(tables) {}

    bool Dispatch(CWnd& target, const Message& message, LRESULT& result) const override {
        for (const MessageMapEntry<T>& entry : m_entries) {
            if (entry.message != message.message)
                continue;
            if (message.message == WM_COMMAND && (entry.code != message.code || entry.id != message.id))
                continue;
            Invoke(static_cast<T&>(target), entry, message, result);
            return true;
        }
        if (message.message != WM_COMMAND || message.code != BN_CLICKED)
            return false;
        for (const ButtonTableRoute<T>& table : m_tables) {
            if (std::find(table.ids.begin(), table.ids.end(), message.id) == table.ids.end())
                continue;
            (static_cast<T&>(target).*table.handler)(message.id);
            return true;
        }
        return false;
    }

    void AppendControlIds(std::vector<int>& ids) const override {
        for (const MessageMapEntry<T>& entry : m_entries)
            if (entry.message == WM_COMMAND && entry.id != IDOK && entry.id != IDCANCEL)
                ids.push_back(entry.id);
        for (const ButtonTableRoute<T>& table : m_tables)
            ids.insert(ids.end(), table.ids.begin(), table.ids.end());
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
    std::vector<ButtonTableRoute<T>> m_tables;
};
