#pragma once

// For window tests only (needs QtWidgets): the windows of a run, shown as the program shows them.
#include "app/Windows.h"
#include "viewer/EarlyStart.h"
#include "viewer/Main.h"
#include "viewer/MainMenu.h"

#include <QtTest>

#include <memory>

namespace testsupport {

// The windows of the run on `location`, made as the program makes them (taking over `early`); the main window shown
// and active, so that its keys work. The main window owns the others.
inline std::unique_ptr<TMainForm> OpenMainWindow(const QString& location,
                                                 std::shared_ptr<viewer::TEarlyStart> early = nullptr)
{
    std::unique_ptr<TMainForm> form = CreateWindows(location, std::move(early)).Owner();
    form->show();
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get()))
        qWarning("main window did not become active");
    return form;
}

}  // namespace testsupport
