/*
 * Carries out the account operations by sending requests through a tRPC client and a SuperTokens
 * client, then checking the answers. A typical operation awaits its request inside
 * mapBackendError(), which turns BackendError into AuthFailure, and then tests the status or the
 * decoded record. Sign-ins go one step further and require that the shared session object holds a
 * session afterwards. OAuth and passkey sign-ins come in two halves, where the finishing call
 * needs values handed out by the starting one. bootstrap() and me() differ most: the first gathers
 * four queries, the second may refresh the session and ask again.
 */
#include "backend/account/LiveAuthAPI.h"

#include "backend/http/AbortSignal.h"
#include "backend/http/BackendError.h"
#include "backend/http/ISO8601Date.h"
#include "core/JsonReader.h"

#include <QJsonValue>

#include <exception>
#include <type_traits>

using namespace Qt::Literals::StringLiterals;
using LensCore::JsonReader;

namespace LensBackend {

namespace {

constexpr auto none = AuthorizationMode::none;
constexpr auto session = AuthorizationMode::session;

AuthFailure serverFailure()
{
    return AuthFailure::of(AuthFailure::Kind::server);
}

// Turns the BackendError of a request into the operation's AuthFailure.
template <typename T>
QCoro::Task<T> mapBackendError(QCoro::Task<T> task)
{
    // The task is a by-value parameter, so it lives in this coroutine's frame until it has
    // finished. Only BackendError is translated; other exceptions pass through as they are. The
    // void case needs its own branch because there is no value to return.
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            co_return co_await std::move(task);
    } catch (const BackendError &error) {
        throw AuthFailure::backend(error);
    }
}

// Throws the failure that a SuperTokens status other than "OK" stands for.
void requireOK(const SuperTokensResponse &response)
{
    // superTokens() gives no failure for "OK" alone, so statuses with a special meaning must be
    // handled before this call.
    if (std::optional<AuthFailure> failure = AuthFailure::superTokens(response))
        throw *std::move(failure);
}

// Readers of the tRPC output under "json" of the result's "data" object.
template <typename T>
auto output()
{
    return [](const JsonReader &data) { return data.object(TRPCClient::outputKey, T::read); };
}

const auto meOutput = [](const JsonReader &data) -> std::optional<MeResponse> {
    // A null output is a valid answer meaning that there is no account; me() relies on telling it
    // apart from a failure.
    if (data.isNull(TRPCClient::outputKey))
        return std::nullopt;
    return data.object(TRPCClient::outputKey, MeResponse::read);
};

std::optional<QDateTime> optionalDate(const JsonReader &reader, QLatin1StringView key)
{
    // An absent date gives nullopt, while one that is present goes through the same decoder as a
    // required date.
    if (!reader.optText(key))
        return std::nullopt;
    return decodeISO8601Date(reader, key);
}

// Hands every request an abort signal, so that the requests still running can be ended
// together once their answers are no longer wanted.
class AbortableTransport final : public HTTPTransport
{
public:
    explicit AbortableTransport(std::shared_ptr<HTTPTransport> inner) : m_inner(std::move(inner)) {}

    void abortAll() { m_signal.abort(); }

    QCoro::Task<HTTPResult> send(HTTPRequest request) override
    {
        // A request that reaches the transport after abortAll() ends here as cancelled and is
        // never passed to the inner transport.
        if (m_signal.isAborted())
            throw URLError{URLError::Code::cancelled};
        // The request holds a plain pointer to a member, so this transport must outlive the
        // requests it has passed on. bootstrap() ensures that by keeping its shared pointer until
        // the four queries have been awaited.
        request.abort = &m_signal;
        // The local copy keeps the inner transport alive in the coroutine frame while the request
        // is suspended.
        const std::shared_ptr<HTTPTransport> inner = m_inner;
        co_return co_await inner->send(std::move(request));
    }

private:
    const std::shared_ptr<HTTPTransport> m_inner;
    AbortSignal m_signal;
};

} // namespace

LiveAuthAPI::Enabled LiveAuthAPI::Enabled::read(const JsonReader &r)
{
    return {r.boolean("enabled"_L1)};
}

LiveAuthAPI::Active LiveAuthAPI::Active::read(const JsonReader &r)
{
    return {r.boolean("active"_L1)};
}

LiveAuthAPI::Success LiveAuthAPI::Success::read(const JsonReader &r)
{
    return {r.boolean("success"_L1)};
}

QJsonObject LiveAuthAPI::PrepareConsentInput::toJson() const
{
    // returnPath is sent as an explicit JSON null, so the key is present in the request.
    return {{u"method"_s, u"email_password"_s},
            {u"termsVersionId"_s, termsVersionId},
            {u"privacyVersionId"_s, privacyVersionId},
            {u"returnPath"_s, QJsonValue(QJsonValue::Null)}};
}

LiveAuthAPI::PreparedConsent LiveAuthAPI::PreparedConsent::read(const JsonReader &r)
{
    // intentId is optional here so that an answer without one reaches
    // prepareEmailPasswordConsent(), which reports it as a server failure.
    return {r.optText("intentId"_L1), decodeISO8601Date(r, "expiresAt"_L1)};
}

QJsonObject LiveAuthAPI::CompleteInput::toJson() const
{
    return {{u"consentIntentId"_s, consentIntentId}};
}

LiveAuthAPI::RegistrationState LiveAuthAPI::RegistrationState::read(const JsonReader &r)
{
    return {readEmailPasswordRegistrationState(r, "status"_L1), r.optText("email"_L1)};
}

QJsonObject LiveAuthAPI::OriginInput::toJson() const
{
    return {{u"origin"_s, origin}};
}

LiveAuthAPI::PasskeyOptions::Options LiveAuthAPI::PasskeyOptions::Options::read(const JsonReader &r)
{
    return {r.text("challenge"_L1)};
}

LiveAuthAPI::PasskeyOptions LiveAuthAPI::PasskeyOptions::read(const JsonReader &r)
{
    return {r.object("options"_L1, Options::read), r.text("challengeKey"_L1), r.text("rpId"_L1)};
}

QJsonObject LiveAuthAPI::FinishPasskeyInput::toJson() const
{
    return {{u"challengeKey"_s, challengeKey},
            {u"credential"_s, credential.toJson()},
            {u"origin"_s, origin}};
}

QJsonObject LiveAuthAPI::DeleteConfirmation::toJson() const
{
    return {{u"confirmation"_s, confirmation}};
}

LiveAuthAPI::DeletionResult LiveAuthAPI::DeletionResult::read(const JsonReader &r)
{
    return {r.boolean("success"_L1), optionalDate(r, "scheduledFor"_L1), r.optText("error"_L1)};
}

LiveAuthAPI::LiveAuthAPI(const BackendClient &client)
    : m_config(client.config()), m_session(client.session()), m_trpc(client), m_superTokens(client)
{}

QCoro::Task<void> LiveAuthAPI::requireStoredSession()
{
    // An accepted sign-in is of use only if its session was stored. Without one, later calls that
    // need a session would fail, so the sign-in itself is reported as failed.
    const bool stored = co_await m_session->hasSession();
    if (!stored)
        throw serverFailure();
}

QCoro::Task<AuthBootstrap> LiveAuthAPI::bootstrap()
{
    // The four queries run together over a transport that can end the others once one
    // has failed; every one is awaited before the operation ends.
    const BackendClient &base = m_trpc.client();
    const auto transport = std::make_shared<AbortableTransport>(base.transport());
    // A client for this call alone, with the same configuration, session and header as the regular
    // one. Aborting its transport therefore ends only these queries and leaves other operations
    // running.
    const TRPCClient trpc(BackendClient(m_config, transport, m_session, base.clientHeader()));

    // QCoro tasks start running when they are called, so the four queries are under way before the
    // first await below.
    auto providers = trpc.query(u"auth.socialProviders"_s, none, [](const JsonReader &data) {
        return data.objectList(TRPCClient::outputKey, SocialProvider::read);
    });
    auto passkeys = trpc.query(u"auth.passkeysEnabled"_s, none, output<Enabled>());
    auto turnstile = trpc.query(u"auth.turnstileActive"_s, none, output<Active>());
    auto legal = trpc.query(u"auth.registrationLegal"_s, none, output<RegistrationLegal>());

    AuthBootstrap result;
    std::exception_ptr failure;
    // Keeps the first failure in the order of the awaits. Aborting makes the remaining queries end
    // as cancelled, and those errors must not replace the cause: if the passkey query times out
    // and the legal one is then cancelled, the time-out is reported.
    const auto fail = [&](std::exception_ptr error) {
        if (failure)
            return;
        failure = std::move(error);
        transport->abortAll();
    };
    // Each await has its own try block so that a failure does not skip the awaits after it. The
    // remaining tasks thus finish while the transport and the client in this frame still exist.
    try {
        result.providers = co_await std::move(providers);
    } catch (...) {
        fail(std::current_exception());
    }
    try {
        const Enabled availability = co_await std::move(passkeys);
        result.passkeysEnabled = availability.enabled;
    } catch (...) {
        fail(std::current_exception());
    }
    try {
        const Active status = co_await std::move(turnstile);
        result.turnstileActive = status.active;
    } catch (...) {
        fail(std::current_exception());
    }
    try {
        result.legal = co_await std::move(legal);
    } catch (...) {
        fail(std::current_exception());
    }
    // The blocks above catch any exception type, so the kept one is first wrapped as a
    // BackendError to go through the usual mapping. A partly filled result is dropped.
    if (failure)
        throw AuthFailure::backend(BackendError::transport(failure));
    co_return result;
}

QCoro::Task<void> LiveAuthAPI::signIn(QString email, QString password,
                                      std::optional<QString> turnstileToken)
{
    const SuperTokensResponse response = co_await mapBackendError(
        m_superTokens.signIn(std::move(email), std::move(password), std::move(turnstileToken)));
    // The status is checked before the session, so wrong credentials are reported as such and not
    // as a missing session.
    requireOK(response);
    co_await requireStoredSession();
}

QCoro::Task<ConsentIntent> LiveAuthAPI::prepareEmailPasswordConsent(RegistrationLegal legal)
{
    // Only the version ids are sent, which ties the consent to the exact versions of the two
    // documents passed in.
    const PrepareConsentInput input{legal.terms.versionId, legal.privacy.versionId};
    const PreparedConsent prepared = co_await mapBackendError(m_trpc.mutation(
        u"auth.prepareRegistrationConsent"_s, input.toJson(), none, output<PreparedConsent>()));
    if (!prepared.intentId)
        throw serverFailure();
    co_return ConsentIntent{*prepared.intentId, prepared.expiresAt};
}

QCoro::Task<SignUpOutcome> LiveAuthAPI::signUp(QString email, QString password,
                                               QString consentIntentId,
                                               std::optional<QString> turnstileToken)
{
    const SuperTokensResponse response = co_await mapBackendError(
        m_superTokens.signUp(std::move(email), std::move(password), std::move(consentIntentId),
                             std::move(turnstileToken)));
    // There is no requireOK() here, because a refusal is returned as an outcome and only a failed
    // request throws. The session is looked up after the call, since its presence decides whether
    // a taken address means alreadyCreated or a failure.
    const bool hasSession = co_await m_session->hasSession();
    co_return AuthFailure::signUp(response, hasSession);
}

QCoro::Task<void> LiveAuthAPI::completeEmailPasswordRegistration(QString consentIntentId)
{
    const CompleteInput input{std::move(consentIntentId)};
    co_await mapBackendError(m_trpc.mutation(u"auth.completeEmailPasswordRegistration"_s,
                                             input.toJson(), session, output<Success>()));
}

QCoro::Task<EmailPasswordRegistration> LiveAuthAPI::emailPasswordRegistrationState()
{
    const RegistrationState state = co_await mapBackendError(m_trpc.mutation(
        u"auth.emailPasswordRegistrationState"_s, session, output<RegistrationState>()));
    co_return EmailPasswordRegistration{state.status, state.email};
}

QCoro::Task<bool> LiveAuthAPI::sendVerificationEmail(std::optional<QString> turnstileToken)
{
    const SuperTokensResponse response =
        co_await mapBackendError(m_superTokens.sendVerificationEmail(std::move(turnstileToken)));
    // This must come before requireOK(), which does not know the status and would turn it into a
    // server failure.
    if (response.status == "EMAIL_ALREADY_VERIFIED_ERROR"_L1)
        co_return true;
    requireOK(response);
    co_return false;
}

QCoro::Task<void> LiveAuthAPI::sendPasswordResetEmail(QString email,
                                                      std::optional<QString> turnstileToken)
{
    const SuperTokensResponse response = co_await mapBackendError(
        m_superTokens.sendPasswordResetEmail(std::move(email), std::move(turnstileToken)));
    // The backend does not tell whether the address may reset its password.
    if (response.status == "PASSWORD_RESET_NOT_ALLOWED"_L1)
        co_return;
    // Other refusals still fail, such as FIELD_ERROR with the texts of its fields.
    requireOK(response);
}

QCoro::Task<bool> LiveAuthAPI::isEmailVerified()
{
    const SuperTokensResponse response = co_await mapBackendError(m_superTokens.isEmailVerified());
    requireOK(response);
    // An "OK" answer that lacks the flag counts as not verified.
    co_return response.isVerified.value_or(false);
}

QCoro::Task<OAuthStart> LiveAuthAPI::oauthStart(QString providerId)
{
    // Two addresses are in play: dashboard is sent to the backend as the redirect address, and
    // callback goes with it into the state. Both are kept in OAuthStart, because oauthFinish()
    // must send the same redirect address again when the sign-in is completed.
    const QUrl callback = OAuthFlow::callbackURL(m_config, providerId);
    const QUrl dashboard = OAuthFlow::redirectURIOnProviderDashboard(m_config, providerId);
    const SuperTokensResponse response =
        co_await mapBackendError(m_superTokens.authorisationURL(providerId, dashboard));
    requireOK(response);
    // Even an "OK" answer is useless without the provider's address.
    if (!response.urlWithQueryParams)
        throw serverFailure();
    // A sign-in never runs without a state: an empty one would match an empty callback state.
    const QString state = OAuthFlow::makeState(OAuthFlow::makeNonce(), dashboard, callback);
    if (state.isEmpty())
        throw serverFailure();
    // The same state goes into the address and into OAuthStart, which is how the callback can
    // later be matched to this start.
    QString authorizationURL = OAuthFlow::authorizationURL(*response.urlWithQueryParams, state);
    co_return OAuthStart{std::move(providerId),
                         std::move(authorizationURL),
                         state,
                         response.pkceCodeVerifier,
                         dashboard,
                         callback};
}

QCoro::Task<void> LiveAuthAPI::oauthFinish(OAuthStart start, QString callbackURL)
{
    // Runs before the request, so the callback is checked against its start before its parameters
    // go to the backend. The code verifier must come from that same start, as PKCE pairs it with
    // the challenge used there.
    QMap<QString, QString> params = OAuthFlow::validateCallback(callbackURL, start, m_config);
    const SuperTokensResponse response = co_await mapBackendError(
        m_superTokens.signInUp(start.providerId, start.redirectURIOnProviderDashboard,
                               std::move(params), start.pkceCodeVerifier));
    requireOK(response);
    co_await requireStoredSession();
}

std::optional<QByteArray> LiveAuthAPI::challengeBytes(const QString &challenge)
{
    // Converts the URL-safe Base64 alphabet to the standard one and restores the padding. For
    // example "-_8" becomes "+/8", has a remainder of 3, gets one "=" and decodes to the bytes FB
    // FF. Text whose length is already a multiple of four is not padded.
    QByteArray text = challenge.toUtf8();
    text.replace('-', '+').replace('_', '/');
    if (const qsizetype rest = text.size() % 4)
        text.append(4 - rest, '=');
    // Without the abort option Qt would skip invalid characters and return other bytes than the
    // challenge. A remainder of 1 would get three "=", which Qt rejects, so such text ends as
    // nullopt.
    QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

QCoro::Task<PasskeyChallenge> LiveAuthAPI::startPasskey()
{
    const OriginInput input{m_config.origin};
    const PasskeyOptions options = co_await mapBackendError(m_trpc.mutation(
        u"auth.startPasskeyAuth"_s, input.toJson(), none, output<PasskeyOptions>()));
    std::optional<QByteArray> challenge = challengeBytes(options.options.challenge);
    // An unreadable challenge cannot be signed, so the user gets the passkey text with its advice
    // to use another method.
    if (!challenge)
        throw AuthFailure::of(AuthFailure::Kind::passkeyFailed);
    co_return PasskeyChallenge{options.challengeKey, options.rpId, std::move(*challenge)};
}

AuthFailure LiveAuthAPI::finishPasskeyFailure(const BackendError &error)
{
    // Replaces AuthFailure::backend() for this one step. A FORBIDDEN answer shows the backend's
    // own message, a lost connection reads as offline, and the rest, an unauthenticated answer
    // included, becomes passkeyFailed.
    if (const auto *trpc = std::get_if<BackendError::Trpc>(&error.value);
        trpc && trpc->code == "FORBIDDEN"_L1)
        return AuthFailure::general(trpc->message);
    if (error.isConnectivity())
        return AuthFailure::of(AuthFailure::Kind::offline);
    return AuthFailure::of(AuthFailure::Kind::passkeyFailed);
}

QCoro::Task<void> LiveAuthAPI::finishPasskey(QString challengeKey, PasskeyAssertion assertion)
{
    // The origin comes from the same configuration value that startPasskey() sent, so both halves
    // name the same one.
    const FinishPasskeyInput input{std::move(challengeKey),
                                   PasskeyAssertionEncoder::json(assertion), m_config.origin};
    try {
        co_await m_trpc.mutation(u"auth.finishPasskeyAuth"_s, input.toJson(), none,
                                 output<Success>());
    } catch (const BackendError &error) {
        throw finishPasskeyFailure(error);
    }
    // Outside the try block, because its failure is already an AuthFailure and needs no mapping.
    co_await requireStoredSession();
}

QCoro::Task<std::optional<MeResponse>> LiveAuthAPI::me()
{
    // Without a stored session the answer is known, so no request is made.
    const bool stored = co_await m_session->hasSession();
    if (!stored)
        co_return std::nullopt;

    // An ended session (unauthenticated) means "no account", not a failure.
    bool ended = false;
    // An ended session and a null answer both leave account empty. The flag tells them apart,
    // because only the null answer is worth a refresh.
    std::optional<MeResponse> account;
    try {
        account = co_await m_trpc.query(u"auth.me"_s, session, meOutput);
    } catch (const BackendError &error) {
        if (!error.is<BackendError::Unauthenticated>())
            throw AuthFailure::backend(error);
        ended = true;
    }
    if (ended || account)
        co_return account;

    // The backend had no account for this session: refresh once and ask once more.
    try {
        co_await m_session->refresh();
    } catch (const BackendError &error) {
        // A refresh refused as unauthenticated means the session is over and gives "no account".
        // Other errors, such as a lost connection, are thrown so that they do not look like a
        // missing account.
        if (!error.is<BackendError::Unauthenticated>())
            throw AuthFailure::backend(error);
        ended = true;
    }
    if (ended)
        co_return std::nullopt;

    // The second answer is final: a null output or an unauthenticated error leaves account empty,
    // and there is no further refresh, so the operation cannot loop.
    try {
        account = co_await m_trpc.query(u"auth.me"_s, session, meOutput);
    } catch (const BackendError &error) {
        if (!error.is<BackendError::Unauthenticated>())
            throw AuthFailure::backend(error);
    }
    co_return account;
}

QCoro::Task<void> LiveAuthAPI::acceptInitialProviderLegal()
{
    co_await mapBackendError(
        m_trpc.mutation(u"auth.acceptInitialProviderLegal"_s, session, output<Success>()));
}

QCoro::Task<void> LiveAuthAPI::deleteUnconsentedProviderAccount()
{
    const DeleteConfirmation input{u"DELETE"_s};
    const Success answer = co_await mapBackendError(m_trpc.mutation(
        u"auth.deleteUnconsentedProviderAccount"_s, input.toJson(), session, output<Success>()));
    // A deletion the backend did not carry out must not read as done.
    if (!answer.success)
        throw serverFailure();
}

QCoro::Task<DeletionScheduled> LiveAuthAPI::requestAccountDeletion()
{
    const DeletionResult result = co_await mapBackendError(
        m_trpc.mutation(u"accountDeletion.requestDeletion"_s, session, output<DeletionResult>()));
    // The date decides whether a deletion is scheduled, not the success flag. Success with a date
    // gives alreadyRequested false, no success with a date gives true, and no date at all is a
    // server failure.
    if (!result.scheduledFor)
        throw serverFailure();
    // An earlier request answers "success": false together with its date.
    co_return DeletionScheduled{*result.scheduledFor, !result.success};
}

QCoro::Task<void> LiveAuthAPI::signOut()
{
    try {
        // The answer is not looked at either, so a status other than "OK" ends the operation just
        // as quietly as an exception.
        co_await m_superTokens.signOut();
    } catch (...) {
        // Signing out never fails; clearing the local session is the caller's step.
    }
}

} // namespace LensBackend
