#pragma once

#include "tests/app/support/AtSpiBus.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <memory>

// Rows with a screen reader. Qt's bridge waits 100 ms for the reader's answer to each key and
// then hands the key on as if the reader had let it pass; a machine busy with other work
// misses that easily. In a row whose reader was told to keep a key (or answer one late) that
// hands on what the reader kept, so the row has tested nothing: it runs again with everything
// made afresh, and is skipped with the reason if it never ran without it. Its failures then
// count for nothing, and no later row pays for them. A row whose reader lets every key pass
// counts as it ran: the bridge hands each key on once and in order, answered or not, and the
// application has to act on them as they come.
//
// A fixture derives from ReaderTest (or ReaderTestWithParam<T>) and its rows are written with
// READER_TEST_F (READER_TEST_P) as with TEST_F (TEST_P). Each attempt is a new fixture whose
// `reader` has started; the fixture sets up what a row needs in helpers its rows call, since
// SetUp and TearDown would run once more on the framework's own, unused instance.

// One attempt of a row: a fixture of its own.
class ReaderAttempt
{
public:
    virtual ~ReaderAttempt() = default;
    virtual KeyListener &listener() = 0;
    virtual void row() = 0;
};

// Runs attempts of a row, each from `make`, until one had no bridge time-out.
void runReaderRow(const std::function<std::unique_ptr<ReaderAttempt>()> &make);

template <class Base>
class ReaderFixture : public Base
{
public:
    KeyListener reader;

protected:
    void SetUp() final {}
    void TearDown() final {}
};

using ReaderTest = ReaderFixture<::testing::Test>;
template <class T>
using ReaderTestWithParam = ReaderFixture<::testing::TestWithParam<T>>;

// A window of one text field, the simplest place for keys to go.
class FieldWindow final : public QWidget
{
public:
    FieldWindow();
    // Shows it active with the field in focus; false when it never became active.
    bool showFocused();

    QLineEdit *const field;
};

#define OPTARIUM_READER_ROW_(fixture, name, test)                                                  \
    class fixture##_##name##_Attempt final : public fixture, public ReaderAttempt                  \
    {                                                                                              \
    public:                                                                                        \
        KeyListener &listener() override { return reader; }                                        \
        void row() override;                                                                       \
                                                                                                   \
    private:                                                                                       \
        void TestBody() override {}                                                                \
    };                                                                                             \
    test(fixture, name)                                                                            \
    {                                                                                              \
        runReaderRow([] { return std::make_unique<fixture##_##name##_Attempt>(); });               \
    }                                                                                              \
    void fixture##_##name##_Attempt::row()

#define READER_TEST_F(fixture, name) OPTARIUM_READER_ROW_(fixture, name, TEST_F)
#define READER_TEST_P(fixture, name) OPTARIUM_READER_ROW_(fixture, name, TEST_P)
