#pragma once

#include "backend/http/HTTPTransport.h"

#include <QLoggingCategory>

#include <chrono>

namespace LensBackend {

// The application's log categories ("<subsystem>.http", ".auth", ".catalog", ".watch").
namespace Log {

// The product's fixed reverse-DNS name; also the start of the keychain service name.
#define OPTARIUM_REVERSE_DNS "app.optarium.Optarium"
inline constexpr const char *subsystem = OPTARIUM_REVERSE_DNS;

using TimePoint = std::chrono::system_clock::time_point;

const QLoggingCategory &http();
const QLoggingCategory &auth();
const QLoggingCategory &catalog();
const QLoggingCategory &watch();

// The timing line of one attempt on http(): method and path only (never the query, headers
// or body). Milliseconds from `start` to `now`, truncated.
void request(const HTTPRequest &request, int statusCode, bool failed, TimePoint start,
             TimePoint now = std::chrono::system_clock::now());

} // namespace Log

} // namespace LensBackend
