#pragma once

#include "backend/account/AccountRecords.h"

#include <QString>

#include <variant>

namespace LensBackend {

// What the sign-in and registration screens know before any account exists.
struct BootstrapState
{
    struct Ready
    {
        AuthBootstrap bootstrap;
        bool operator==(const Ready &) const = default;
    };
    // The text to show.
    struct Failed
    {
        QString message;
        bool operator==(const Failed &) const = default;
    };
    // Never loaded.
    struct Idle
    {
        bool operator==(const Idle &) const = default;
    };
    struct Loading
    {
        bool operator==(const Loading &) const = default;
    };
    // The last load failed for want of a network connection.
    struct Offline
    {
        bool operator==(const Offline &) const = default;
    };

    std::variant<Ready, Failed, Idle, Loading, Offline> value = Idle{};

    static BootstrapState ready(AuthBootstrap bootstrap) { return {Ready{std::move(bootstrap)}}; }
    static BootstrapState failed(QString message) { return {Failed{std::move(message)}}; }
    static BootstrapState idle() { return {Idle{}}; }
    static BootstrapState loading() { return {Loading{}}; }
    static BootstrapState offline() { return {Offline{}}; }

    // The same queries as the other coordinator states, on purpose not in a shared base: an
    // aggregate with a base takes an extra pair of braces in every `{Case{…}}` above.
    template <typename T>
    bool is() const
    {
        return std::holds_alternative<T>(value);
    }
    template <typename T>
    const T *getIf() const
    {
        return std::get_if<T>(&value);
    }
    bool operator==(const BootstrapState &) const = default;
};

} // namespace LensBackend
