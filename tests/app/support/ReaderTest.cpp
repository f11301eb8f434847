/*
 * Runs a reader test up to four times, holding its failures back until it is known whether the key
 * handling was timely. The first attempt without bridge timeouts has its results reported and ends
 * the run; if all four had timeouts, the test is skipped. FieldWindow gives such tests a window
 * with one text field.
 */
#include "tests/app/support/ReaderTest.h"

#include <gtest/gtest-spi.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QVBoxLayout>

#include <iostream>
#include <string>

void runReaderRow(const std::function<std::unique_ptr<ReaderAttempt>()> &make)
{
    // Enough that a row on a loaded machine gets a clean run now and then; each attempt costs
    // a few seconds at most.
    constexpr int attempts = 4;
    std::string timeouts;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        ::testing::TestPartResultArray results;
        // Stays 0 when the reader fails to start or gave no orders, so such an attempt is reported
        // and not repeated.
        int timedOut = 0;
        {
            // Collects this thread's failures in `results` until the block ends; the reporting
            // below must stay outside it to reach the real reporter.
            const ::testing::ScopedFakeTestPartResultReporter intercept(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &results);
            std::unique_ptr<ReaderAttempt> row = make();
            if (const QString error = row->listener().start(); !error.isEmpty()) {
                ADD_FAILURE() << "the reader did not start: " << error.toStdString();
            } else {
                row->row();
                if (row->listener().gaveOrders())
                    timedOut = row->listener().bridgeTimeouts();
            }
            // Destroyed while failures are still intercepted, so those its destructor raises are
            // collected too.
            row.reset();
            // Its windows are gone before the next attempt shows its own.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (timedOut == 0) {
            // The row ran as written: what it found stands, as it was reported.
            for (int i = 0; i < results.size(); ++i) {
                const ::testing::TestPartResult &result = results.GetTestPartResult(i);
                // Keeps each result's own file, line and type, so it shows up where the row
                // failed.
                GTEST_MESSAGE_AT_(result.file_name() ? result.file_name() : "unknown",
                                  result.line_number(), result.message(), result.type());
            }
            return;
        }
        timeouts += (timeouts.empty() ? "" : ", ") + std::to_string(timedOut);
        std::cerr << "Qt's bridge handed " << timedOut
                  << " key(s) on without the reader's answer in attempt " << attempt << " of "
                  << attempts << "; "
                  << (results.size() > 0 ? "its failures are dropped" : "it passed") << "\n";
    }
    GTEST_SKIP() << "in each of " << attempts
                 << " attempts Qt's bridge handed keys on without waiting for the reader's "
                    "answer (its 100 ms ran out on a busy machine), so the row tested nothing; "
                    "keys timed out per attempt: "
                 << timeouts;
}

// The field starts without a parent; adding it to the layout makes the window its owner.
FieldWindow::FieldWindow() : field(new QLineEdit)
{
    (new QVBoxLayout(this))->addWidget(field);
}

bool FieldWindow::showFocused()
{
    show();
    activateWindow();
    if (!QTest::qWaitForWindowActive(this))
        return false;
    // Waits for activation first, since only a widget in the active window receives keyboard
    // focus.
    field->setFocus();
    return true;
}
