#pragma once

#include <QString>

#include <fido.h>

namespace Optarium::Platform {

// The libfido2 functions the authenticator calls, as `fido.dev_open` for `fido_dev_open`.
#define OPTARIUM_FIDO2_FUNCTIONS(X)                                                                \
    X(init)                                                                                        \
    X(strerr)                                                                                      \
    X(dev_info_new)                                                                                \
    X(dev_info_manifest)                                                                           \
    X(dev_info_ptr)                                                                                \
    X(dev_info_path)                                                                               \
    X(dev_info_free)                                                                               \
    X(dev_new)                                                                                     \
    X(dev_open)                                                                                    \
    X(dev_close)                                                                                   \
    X(dev_free)                                                                                    \
    X(dev_cancel)                                                                                  \
    X(dev_get_touch_begin)                                                                         \
    X(dev_get_touch_status)                                                                        \
    X(dev_has_pin)                                                                                 \
    X(dev_has_uv)                                                                                  \
    X(dev_get_assert)                                                                              \
    X(dev_get_retry_count)                                                                         \
    X(assert_new)                                                                                  \
    X(assert_free)                                                                                 \
    X(assert_set_rp)                                                                               \
    X(assert_set_clientdata_hash)                                                                  \
    X(assert_set_up)                                                                               \
    X(assert_set_uv)                                                                               \
    X(assert_count)                                                                                \
    X(assert_id_ptr)                                                                               \
    X(assert_id_len)                                                                               \
    X(assert_authdata_ptr)                                                                         \
    X(assert_authdata_len)                                                                         \
    X(assert_sig_ptr)                                                                              \
    X(assert_sig_len)                                                                              \
    X(assert_user_id_ptr)                                                                          \
    X(assert_user_id_len)                                                                          \
    X(assert_user_name)                                                                            \
    X(assert_user_display_name)

struct Fido2Functions
{
#define OPTARIUM_FIDO2_MEMBER(name) decltype(&::fido_##name) name = nullptr;
    OPTARIUM_FIDO2_FUNCTIONS(OPTARIUM_FIDO2_MEMBER)
#undef OPTARIUM_FIDO2_MEMBER
};

// Opens libfido2 the first time a security key is asked for. The program does not link it:
// with libcbor, libudev and libcrypto it cost every start its loading, and few starts use a
// key. Its headers give the types and constants only. Any thread.
namespace Fido2Library {

inline constexpr const char *name = "fido2";
inline constexpr int majorVersion = 1; // libfido2.so.1

// The resolved functions, or null when the library or one of its functions is missing; the
// reason is logged the first time and the answer stays for the process.
const Fido2Functions *functions();
// Why the library could not be used; empty while it could (or was not tried).
QString failure();
// Tests open another library (a missing one, one without these functions); forgets an earlier
// answer, which nothing may still be using. An empty name is libfido2 again.
void setLibraryForTesting(const QString &name, int majorVersion);

} // namespace Fido2Library

} // namespace Optarium::Platform
