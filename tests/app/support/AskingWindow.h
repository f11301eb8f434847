/*
 * Shows a real window and counts how often its question is put and cancelled. A click on the
 * button fills `question` and returns while the box is still open, so the test can drive both from
 * outside.
 */
#pragma once

#include "Optarium/Kit/QVButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

// A window whose "Sign out…" asks first, in a window-modal question whose default button is
// Cancel, as the settings window does.
struct AskingWindow
{
    AskingWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        signOut = new Optarium::Kit::QVButton(QStringLiteral("Sign out…"));
        layout->addWidget(signOut);
        QObject::connect(signOut, &QAbstractButton::clicked, [this] {
            auto *box = new QMessageBox(&window);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::WindowModal);
            box->setText(QStringLiteral("Sign out of Optarium?"));
            box->addButton(QStringLiteral("Sign out"), QMessageBox::DestructiveRole);
            QPushButton *cancel = box->addButton(QMessageBox::Cancel);
            box->setDefaultButton(cancel);
            QObject::connect(cancel, &QAbstractButton::clicked, [this] { ++cancelled; });
            // Stored and counted before the box opens. The box deletes itself when closed, and the
            // QPointer then reads null.
            question = box;
            ++asked;
            box->open();
        });
        window.resize(320, 120);
    }

    bool showActive()
    {
        // Activation is requested only after the window is exposed; false means that one of the
        // two waits ran out.
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    }

    QWidget window;
    QAbstractButton *signOut = nullptr;
    QPointer<QMessageBox> question;
    int asked = 0;
    int cancelled = 0;
};
