/*
 * Tests the security check section from its pure rules up to a real web page served by a test
 * backend. The table tests cover which page messages count as tokens, where the page may navigate,
 * how origins are written and how the channel secret is made. The flow tests activate a section,
 * wait for the page to deliver a token, and then end its sleeps by hand through ManualClock to
 * make it fold or expire. Later fixtures reuse that setup for pages that cannot load and for a
 * missing web module.
 */
#include "Optarium/Account/TurnstileSection.h"
#include "Optarium/Account/AuthForm.h"
#include "Optarium/Account/TurnstileView.h"
#include "Optarium/Kit/Keyboard.h"
#include "Optarium/Kit/Motion.h"
#include "Optarium/Platform/WebViews.h"
#include "tests/app/account/WebFlowFixture.h"
#include "tests/app/platform/RecordingAnnouncer.h"
#include "tests/app/support/Screenshots.h"
#include "tests/support/QtPrinters.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <stdexcept>

using namespace Optarium::Account;
using namespace Qt::Literals::StringLiterals;
using WebFlowTest::control;

namespace {

// Table of the message rule: absent = ignored, else the token (none = withdrawn).
struct MessageCase
{
    const char *name;
    QJsonValue body;
    // The outer optional says whether the message counts at all, the inner one whether it carries
    // a token. An object without usable text therefore differs from a body that is no object: the
    // first withdraws a token, the second changes nothing.
    std::optional<std::optional<QString>> expected;
};

class TurnstileMessageRule : public testing::TestWithParam<MessageCase>
{
};

TEST_P(TurnstileMessageRule, TakesTokenOnlyFromAnObjectWithNonEmptyText)
{
    EXPECT_EQ(TurnstileView::tokenFromMessage(GetParam().body), GetParam().expected);
}

// An engaged outer optional around an empty inner one. std::optional(none) alone deduces to a
// plain copy; the conversion to the type of MessageCase::expected adds the outer layer.
const std::optional<QString> none;

// Objects with an empty, missing, numeric or null token give none, while a bare string, an array
// and a bare null are ignored, even when the string looks like a token.
INSTANTIATE_TEST_SUITE_P(
    Bodies, TurnstileMessageRule,
    testing::Values(
        MessageCase{"token", QJsonObject{{u"token"_s, u"abc"_s}}, std::optional(std::optional(u"abc"_s))},
        MessageCase{"emptyToken", QJsonObject{{u"token"_s, u""_s}}, std::optional(none)},
        MessageCase{"missingToken", QJsonObject{{u"other"_s, u"abc"_s}}, std::optional(none)},
        MessageCase{"numberToken", QJsonObject{{u"token"_s, 42}}, std::optional(none)},
        MessageCase{"nullToken", QJsonObject{{u"token"_s, QJsonValue::Null}}, std::optional(none)},
        MessageCase{"plainString", QJsonValue(u"abc"_s), std::nullopt},
        MessageCase{"array", QJsonArray{u"abc"_s}, std::nullopt},
        MessageCase{"null", QJsonValue(QJsonValue::Null), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

struct NavigationCase
{
    const char *name;
    const char *url;
    // False for a frame inside the page, which may go to any of the addresses listed, even
    // about:blank.
    bool mainFrame;
    bool allowed;
};

class TurnstileNavigationRule : public testing::TestWithParam<NavigationCase>
{
};

TEST_P(TurnstileNavigationRule, KeepsTheMainFrameOnTheBackendOrigin)
{
    const NavigationCase &c = GetParam();
    EXPECT_EQ(TurnstileView::navigationAllowed(QUrl(QString::fromUtf8(c.url)), c.mainFrame,
                                               u"https://api.vantrel.test"_s),
              c.allowed);
}

// Scheme, host and port all have to match in the main frame. The host is compared whole and
// without regard to case, so one that merely begins with the backend's name is refused.
INSTANTIATE_TEST_SUITE_P(
    Addresses, TurnstileNavigationRule,
    testing::Values(
        NavigationCase{"sameOrigin", "https://api.vantrel.test/api/lens-app/turnstile?action=signin", true, true},
        NavigationCase{"upperCaseHost", "https://API.vantrel.test/x", true, true},
        NavigationCase{"otherHost", "https://evil.test/x", true, false},
        NavigationCase{"suffixHost", "https://api.vantrel.test.evil.test/x", true, false},
        NavigationCase{"otherScheme", "http://api.vantrel.test/x", true, false},
        NavigationCase{"explicitPort", "https://api.vantrel.test:8443/x", true, false},
        NavigationCase{"noHost", "about:blank", true, false},
        NavigationCase{"dataUrl", "data:text/html,hi", true, false},
        NavigationCase{"empty", "", true, false},
        NavigationCase{"subframeElsewhere", "https://challenges.example/frame", false, true},
        NavigationCase{"subframeBlank", "about:blank", false, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TurnstileOrigin, WritesPortOnlyWhenNamedAndBracketsIPv6)
{
    // A port in the address is kept even if it is the scheme's default, as the 80 below shows. The
    // host is lowered to small letters, and path and query are dropped.
    EXPECT_EQ(TurnstileView::originOf(QUrl(u"http://127.0.0.1:8787/a?b"_s)), u"http://127.0.0.1:8787"_s);
    EXPECT_EQ(TurnstileView::originOf(QUrl(u"https://Host.Test/"_s)), u"https://host.test"_s);
    EXPECT_EQ(TurnstileView::originOf(QUrl(u"http://[::1]:80/"_s)), u"http://[::1]:80"_s);
    // An address without a host has no origin.
    EXPECT_EQ(TurnstileView::originOf(QUrl(u"mailto:a@b"_s)), std::nullopt);
}

TEST(TurnstileChannelSecret, AllEighteenBytesComeFromTheGenerator)
{
    // The same seed gives the same secret (nothing comes from memory), and across seeds every
    // byte takes many values.
    std::array<std::set<char>, 18> seen;
    for (quint32 seed = 1; seed <= 64; ++seed) {
        // Two generators with equal seeds, since making a secret advances the one it is given.
        QRandomGenerator first(seed), second(seed);
        const QString secret = TurnstileView::channelSecret(first);
        ASSERT_EQ(secret, TurnstileView::channelSecret(second));
        const QByteArray bytes =
            QByteArray::fromBase64(secret.toLatin1(), QByteArray::Base64UrlEncoding);
        // 18 bytes make 24 base64 characters with no padding.
        ASSERT_EQ(bytes.size(), 18);
        for (size_t i = 0; i < seen.size(); ++i)
            seen[i].insert(bytes[qsizetype(i)]);
    }
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_GT(seen[i].size(), 32u) << "byte " << i;
}

// Sleeps that end only when the test releases their duration.
class ManualClock final : public QObject
{
    Q_OBJECT

public:
    // Releases are not stored: one sent before the matching sleep has begun is lost, so tests
    // first wait for the state that starts the sleep.
    void release(std::chrono::milliseconds duration) { Q_EMIT released(duration.count()); }

Q_SIGNALS:
    void released(qint64 milliseconds);
};

QCoro::Task<> manualSleep(QPointer<ManualClock> clock, std::chrono::milliseconds duration)
{
    // Each release wakes every sleeper, and those with another duration go back to waiting. The
    // pointer is looked at again before each wait, because the clock may have gone in the
    // meantime.
    while (clock) {
        const qint64 released = co_await qCoro(clock.data(), &ManualClock::released);
        if (released == duration.count())
            co_return;
    }
    throw std::runtime_error("the clock is gone");
}

class TurnstileSectionFlow : public testing::Test
{
protected:
    TurnstileSectionFlow()
    {
        // The backend is told to ask for checks before the section exists; the section itself
        // stays inactive until a test activates it.
        control(backend, u"configure"_s, {{u"turnstileActive"_s, true}});
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(24, 24, 24, 24);
        // Made without a parent; adding it to the layout below hands it to the window.
        section = new TurnstileSection(&app.coordinator, LensBackend::TurnstileAction::signin);
        section->setIdentifier(u"signIn.turnstile"_s);
        section->setAnnouncer(&announcer);
        QPointer<ManualClock> c(&clock);
        // Set before any activation, so that every sleep of this section waits for the test's
        // clock.
        section->setTiming(LensBackend::TurnstileTiming(
            [c](std::chrono::milliseconds d) { return manualSleep(c, d); }));
        layout->addWidget(section);
        layout->addStretch();
        window.resize(420, 140);
        window.show();
    }

    // Null while no page is shown: before activation, after deactivation, and once the passed
    // check has folded.
    TurnstileView *view() const { return section->findChild<TurnstileView *>(u"signIn.turnstile"_s); }
    QWidget *passedLine() const { return section->findChild<QWidget *>(u"signIn.turnstile.passed"_s); }
    // Waits for a token that differs from other; without an argument any token will do. After a
    // reset, passing the old token makes sure that a new one has come.
    bool waitForToken(const std::optional<QString> &other = std::nullopt)
    {
        return QTest::qWaitFor([&] { return section->token() && section->token() != other; }, 30000);
    }
    // The backend takes the token for a sign-in exactly once.
    bool backendAccepts(const QString &token)
    {
        // A new account for each call (t1, t2 and so on) with the right password, so the token is
        // what decides whether the sign-in works.
        const QString email = u"t%1@optarium.test"_s.arg(++accounts);
        control(backend, u"createAccount"_s, {{u"email"_s, email}, {u"password"_s, u"pass-word-1"_s}});
        try {
            QCoro::waitFor(app.coordinator.auth().signIn(email, u"pass-word-1"_s, token));
            return true;
        } catch (...) {
            return false;
        }
    }

    TestBackendProcess backend;
    WebFlowTest::App app{backend.url()};
    OptariumTest::RecordingAnnouncer announcer;
    ManualClock clock;
    // Owns the section. Declared after the backend, the app, the announcer and the clock, so it is
    // destroyed, and the section with it, while those still exist.
    QWidget window;
    TurnstileSection *section = nullptr;
    int accounts = 0;
};

TEST_F(TurnstileSectionFlow, InactiveSectionTakesNoSpaceAndLoadsNothing)
{
    EXPECT_FALSE(section->isVisible());
    EXPECT_EQ(view(), nullptr);
    section->setActive(true);
    EXPECT_TRUE(section->isVisible());
    EXPECT_EQ(section->height(), 65);
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(view()->accessibleName(), u"Security check"_s);
    section->setActive(false);
    EXPECT_FALSE(section->isVisible());
    // The view does not have to be gone on return from setActive(), so its removal is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view() == nullptr; }));
}

TEST_F(TurnstileSectionFlow, PageTokenSettlesFoldsAndExpires)
{
    // Watches from before the activation, so that the first token is counted too.
    QSignalSpy changes(section, &TurnstileSection::tokenChanged);
    section->setActive(true);
    ASSERT_TRUE(waitForToken());
    const QString first = *section->token();
    EXPECT_EQ(view()->loadCount(), 1);
    EXPECT_FALSE(section->isPassed());
    OptariumTest::shoot(&window, u"turnstile-check"_s);

    // Another sleep's length does not settle it; the settle pause does.
    clock.release(std::chrono::milliseconds(899));
    // Gives the event loop time to deliver the release, so that a wrong settling would show up.
    QTest::qWait(50);
    EXPECT_FALSE(section->isPassed());
    clock.release(LensBackend::TurnstileTiming::successPause);
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->isPassed(); }));
    ASSERT_NE(passedLine(), nullptr);
    EXPECT_EQ(passedLine()->accessibleName(), u"Security check passed"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view() == nullptr; }));
    EXPECT_EQ(announcer.messages, QStringList{u"Security check passed"_s});
    OptariumTest::shoot(&window, u"turnstile-passed"_s);

    // After its lifetime the token goes, and a fresh check loads.
    clock.release(LensBackend::TurnstileTiming::tokenLifetime);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !section->token(); }));
    EXPECT_EQ(passedLine(), nullptr);
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(announcer.messages,
              (QStringList{u"Security check passed"_s, u"Security check needed again"_s}));
    ASSERT_TRUE(waitForToken(first));
    // The three changes are the first token, its withdrawal at the end of its lifetime, and the
    // second token.
    EXPECT_EQ(changes.count(), 3);
    EXPECT_TRUE(backendAccepts(*section->token()));
    // Expiry happens in the section alone: the backend still takes the first token, because no
    // sign-in has spent it.
    EXPECT_TRUE(backendAccepts(first)) << "the first token was never used";
}

TEST_F(TurnstileSectionFlow, FailedStepLoadsAFreshCheck)
{
    section->setActive(true);
    ASSERT_TRUE(waitForToken());
    const QString first = *section->token();

    // While the page shows: reload, no announcement.
    section->reset();
    EXPECT_EQ(section->token(), std::nullopt);
    // The same view has loaded a second time. The reset after folding below finds no view, so it
    // makes a new one whose count starts at 1.
    EXPECT_EQ(view()->loadCount(), 2);
    ASSERT_TRUE(waitForToken(first));
    const QString second = *section->token();
    // The check was still on screen and had not been reported as passed, so there is nothing to
    // take back.
    EXPECT_TRUE(announcer.messages.isEmpty());

    // While passed: a new page, loaded once, and the announcement.
    clock.release(LensBackend::TurnstileTiming::successPause);
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->isPassed(); }));
    section->reset();
    EXPECT_FALSE(section->isPassed());
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(view()->loadCount(), 1);
    EXPECT_EQ(announcer.messages,
              (QStringList{u"Security check passed"_s, u"Security check needed again"_s}));
    ASSERT_TRUE(waitForToken(second));
    EXPECT_NE(*section->token(), first);

    // The expiry of the folded token leaves the new one alone.
    clock.release(LensBackend::TurnstileTiming::tokenLifetime);
    QTest::qWait(100);
    EXPECT_TRUE(section->token().has_value());
}

TEST_F(TurnstileSectionFlow, TokenComesOnlyFromTheBackendsMainFrame)
{
    // The same server under another host name is another origin.
    const QString foreign = QString(backend.url()).replace(u"127.0.0.1"_s, u"localhost"_s);
    // Set before the activation, because the page is to carry the frame from its first load.
    control(backend, u"configure"_s, {{u"turnstileFrame"_s, foreign + u"/__test/turnstile-frame"_s}});
    QStringList seen;
    QObject::connect(section, &TurnstileSection::tokenChanged,
                     [&](const std::optional<QString> &t) { seen.append(t.value_or(u"<none>"_s)); });
    section->setActive(true);
    ASSERT_TRUE(waitForToken());
    // The backend must have served the frame first; otherwise the absence of its token would prove
    // nothing.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return !control(backend, u"requests"_s, {{u"path"_s, u"/__test/turnstile-frame"_s}})
                    .value(u"requests"_s).toArray().isEmpty();
    }, 15000));
    QTest::qWait(1500); // the frame keeps trying every 200 ms
    // One change in all: the page's own token, with nothing from the frame before or after it.
    EXPECT_EQ(seen.size(), 1);
    EXPECT_FALSE(seen.contains(u"forged-by-frame"_s));

    // A top-level move to another origin is refused; one on the backend's origin is not.
    QWebEnginePage *page = WebFlowTest::enginePage(view()->webView()->page());
    ASSERT_NE(page, nullptr);
    const QUrl start = page->url();
    page->runJavaScript(u"location.href = '%1/legal/terms'"_s.arg(foreign));
    // A refused move gives no signal to wait for, so the test allows a second and then checks that
    // the address is unchanged.
    QTest::qWait(1000);
    EXPECT_EQ(page->url(), start);
    page->runJavaScript(u"location.href = '%1/legal/terms'"_s.arg(backend.url()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->url().path() == u"/legal/terms"_s; }, 10000));
    // Leaving the check's page for another on the same origin neither adds a token nor withdraws
    // the one held.
    EXPECT_EQ(seen.size(), 1);
}

TEST_F(TurnstileSectionFlow, CheckAndPassedLineFadeIntoEachOther)
{
    section->setActive(true);
    ASSERT_TRUE(waitForToken());
    // Switched on only after the token has come, so the fold is the first change that runs with
    // animations.
    Optarium::Kit::setAnimationsEnabled(true);
    // A destructor does the switching back, because a failed ASSERT returns early and would leave
    // animations on for later tests.
    struct Restore
    {
        ~Restore() { Optarium::Kit::setAnimationsEnabled(false); }
    } restore;
    clock.release(LensBackend::TurnstileTiming::successPause);
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->isPassed(); }));
    // The line is there at once and the page goes, yet both show part-way for a moment.
    ASSERT_NE(passedLine(), nullptr);
    // Read without going back to the event loop, to catch the fade before its end.
    const qreal first = section->fadeProgress();
    EXPECT_LT(first, 1.0);
    // It runs on the wall clock, so a busy machine may skip to its end: it moves, and ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return section->fadeProgress() > first; }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return section->fadeProgress() == 1.0; }, 3000));
    OptariumTest::shoot(&window, u"turnstile-passed-faded"_s);

    // And back when the token expires.
    clock.release(LensBackend::TurnstileTiming::tokenLifetime);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view() != nullptr; }));
    EXPECT_LT(section->fadeProgress(), 1.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return section->fadeProgress() == 1.0; }, 3000));
}

TEST_F(TurnstileSectionFlow, PageStandsInTheTabChainWhereTheCheckIsDrawn)
{
    // A screen's column: a field, the check, a button. The engine makes the page's own
    // widget once it renders, after all of them.
    AuthForm form;
    auto *field = new QLineEdit(&form);
    form.addWidget(field);
    auto *check =
        new TurnstileSection(&app.coordinator, LensBackend::TurnstileAction::signin, &form);
    // This section needs its own timing, but shares the fixture's clock, so the same releases
    // drive it.
    QPointer<ManualClock> c(&clock);
    check->setTiming(LensBackend::TurnstileTiming(
        [c](std::chrono::milliseconds d) { return manualSleep(c, d); }));
    form.addWidget(check);
    auto *button = new QPushButton(u"After"_s, &form);
    form.addWidget(button);
    form.resize(468, 320);
    form.show();
    const auto expectChainAsDrawn = [&] {
        const QList<QWidget *> stops = Optarium::Kit::tabStops(&form);
        ASSERT_EQ(stops.size(), 3);
        EXPECT_EQ(stops.first(), field);
        // The middle stop is a widget made by the engine, so it is recognised by its place inside
        // the check and not by its name.
        EXPECT_TRUE(check->isAncestorOf(stops.at(1)));
        EXPECT_EQ(stops.last(), button);
        // Walks the ring of focus once round from the form and keeps the stops, which gives their
        // order in the chain to compare with the drawn one.
        QList<QWidget *> chained;
        for (QWidget *w = form.nextInFocusChain(); w != &form; w = w->nextInFocusChain())
            if (stops.contains(w))
                chained.append(w);
        EXPECT_EQ(chained, stops);
    };

    check->setActive(true);
    // waitForToken() looks at the fixture's section, so this check is asked directly. A token
    // shows that the page has loaded and run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return check->token().has_value(); }, 30000));
    ASSERT_NO_FATAL_FAILURE(expectChainAsDrawn());

    // Passed, then needed again: a new page, in the same place.
    clock.release(LensBackend::TurnstileTiming::successPause);
    ASSERT_TRUE(QTest::qWaitFor([&] { return check->isPassed(); }));
    check->reset();
    // The reset has dropped the old token, so this waits for the one from the new page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return check->token().has_value(); }, 30000));
    ASSERT_NO_FATAL_FAILURE(expectChainAsDrawn());
}

// The page cannot load: the card stays empty (no engine error page) and no token comes.
struct LoadFailureCase
{
    const char *name;
    // Fields for the backend's fault control; the test adds the path of the check's page.
    QJsonObject fault; // empty: the backend is not there at all
};

class TurnstileLoadFailure : public TurnstileSectionFlow,
                             public testing::WithParamInterface<LoadFailureCase>
{
};

TEST_P(TurnstileLoadFailure, ShowsNoCheckAndNoEngineErrorPage)
{
    std::unique_ptr<WebFlowTest::App> offline;
    TurnstileSection *failing = section;
    if (GetParam().fault.isEmpty()) {
        // Listening once makes the system pick a free port. After closing, nothing answers there,
        // so the connection fails.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        offline = std::make_unique<WebFlowTest::App>(u"http://127.0.0.1:%1"_s.arg(port));
        // A section is tied to the coordinator it was made with, so the fixture's one is replaced.
        // It gets the same identifier and is stored in section, because view() depends on both.
        failing = new TurnstileSection(&offline->coordinator, LensBackend::TurnstileAction::signin);
        failing->setIdentifier(u"signIn.turnstile"_s);
        delete section;
        section = failing;
        window.layout()->addWidget(failing);
    } else {
        QJsonObject fault = GetParam().fault;
        fault.insert(u"path"_s, u"/api/lens-app/turnstile"_s);
        control(backend, u"fault"_s, fault);
    }
    failing->setActive(true);
    ASSERT_NE(view(), nullptr);
    // Failure comes from the engine some time after the load starts, unlike the case without a web
    // module, where it is known at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->hasFailed(); }, 30000));
    ASSERT_NE(view()->webView(), nullptr);
    // The web view exists but is hidden, so whatever the engine put into it is not seen.
    EXPECT_FALSE(view()->webView()->widget()->isVisible());
    QString html;
    bool read = false;
    // toHtml() answers later through the callback, which writes to these locals; the test waits
    // for read before it looks at the text.
    WebFlowTest::enginePage(view()->webView()->page())->toHtml([&](const QString &text) {
        html = text;
        read = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return read; }, 10000));
    // Text typical of Chromium's own error pages; the start of the page is printed when one is
    // found.
    EXPECT_FALSE(html.contains(u"ERR_"_s)) << html.left(200).toStdString();
    EXPECT_FALSE(html.contains(u"HTTP ERROR"_s)) << html.left(200).toStdString();
    QTest::qWait(300);
    EXPECT_EQ(failing->token(), std::nullopt);
    OptariumTest::shoot(&window, u"turnstile-failed-%1"_s.arg(QString::fromLatin1(GetParam().name)));
    // The section uses the coordinator of offline, which ends with this function, while the window
    // would delete the section only later. It is deleted first, and the fixture's pointer cleared.
    if (offline) {
        delete failing;
        section = nullptr;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Loads, TurnstileLoadFailure,
    testing::Values(LoadFailureCase{"offline", {}},
                    LoadFailureCase{"dropped", {{u"drop"_s, true}}},
                    LoadFailureCase{"notFound", {{u"status"_s, 404}}}),
    [](const auto &info) { return std::string(info.param.name); });

// Without the web module the check counts as failed: no page, no token, no crash, and the
// reason is logged once however often a check is shown.
class WithoutWebModule : public TurnstileSectionFlow
{
protected:
    WithoutWebModule()
    {
        // The base fixture has built its section by now but not activated it, so no page has been
        // asked for before the folder changes. An empty directory has no module to find.
        Optarium::Platform::WebModule::setFolderForTesting(empty.path());
        // Static members keep their values between tests, so the count starts afresh here.
        s_warnings = 0;
        s_previous = qInstallMessageHandler(&WithoutWebModule::count);
    }
    ~WithoutWebModule() override
    {
        // Undone in reverse, before the base fixture and the temporary directory go, so later
        // tests find the usual handler and folder.
        qInstallMessageHandler(s_previous);
        Optarium::Platform::WebModule::setFolderForTesting(QString());
    }

    // A message handler is a plain function pointer, so this function and the data it uses are
    // static. It counts warnings of the web category and passes each message on, so the log stays
    // complete.
    static void count(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type == QtWarningMsg && context.category &&
            QByteArray(context.category) == "app.optarium.Optarium.web")
            ++s_warnings;
        s_previous(type, context, text);
    }

    QTemporaryDir empty;
    static inline int s_warnings = 0;
    static inline QtMessageHandler s_previous = nullptr;
};

TEST_F(WithoutWebModule, TheCheckCountsAsFailed)
{
    section->setActive(true);
    ASSERT_NE(view(), nullptr);
    // Known as soon as setActive() returns, with no wait, and no web view is made.
    EXPECT_TRUE(view()->hasFailed());
    EXPECT_EQ(view()->webView(), nullptr);
    // Shows the check again after a reset and after a new activation; the single warning below
    // must cover all of these.
    section->reset();
    section->setActive(false);
    section->setActive(true);
    QTest::qWait(300);
    EXPECT_EQ(section->token(), std::nullopt);
    EXPECT_FALSE(Optarium::Platform::WebModule::failure().isEmpty());
    EXPECT_EQ(s_warnings, 1);
    OptariumTest::shoot(&window, u"turnstile-no-module"_s);
}

} // namespace

#include "TurnstileSectionTest.moc"
