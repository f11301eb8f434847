#pragma once

#include <QString>

#include <optional>

namespace LensBackend {

// The client-side password rule of the registration form.
struct RegistrationPasswordPolicy
{
    struct Requirements
    {
        bool hasMinimumLength;
        bool hasLetter;
        bool operator==(const Requirements &) const = default;
    };

    static constexpr int minimumLength = 8; // UTF-16 code units

    static Requirements requirements(const QString &password);
    // The message to show when the password breaks the rule; absent when it passes.
    static std::optional<QString> error(const QString &password);
};

} // namespace LensBackend
