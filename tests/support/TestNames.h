#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <type_traits>

// Readable, stable names for the cases of a parameterised suite: the case's `name` when it
// has one, else its position followed by the value when that prints as plain text (numbers
// and strings), else the position alone. Never the bytes of a value, which change from
// build to build.
namespace TestNames {

inline std::string identifier(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            out += c;
        else if (!out.empty() && out.back() != '_')
            out += '_';
    }
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    return out.substr(0, 48);
}

struct Readable
{
    template <typename P>
    std::string operator()(const testing::TestParamInfo<P> &info) const
    {
        if constexpr (requires { std::string(info.param.name); }) {
            return identifier(std::string(info.param.name));
        } else {
            std::string name = std::to_string(info.index);
            if constexpr (std::is_arithmetic_v<P> || std::is_enum_v<P> ||
                          requires { PrintTo(info.param, static_cast<std::ostream *>(nullptr)); }) {
                const std::string value = identifier(testing::PrintToString(info.param));
                if (!value.empty())
                    name += '_' + value;
            }
            return name;
        }
    }
};

inline constexpr Readable readable;

} // namespace TestNames
